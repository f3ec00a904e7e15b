#pragma once
// Running a program of build/bin as a user runs it, for the end-to-end tests: in a fresh
// directory, with typed answers on standard input, the console and error output kept.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kelm::testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Everything after the first line (a report's date line).
inline std::string afterFirstLine(const std::string& text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

// A file of the test's data folder.
inline std::string testData(const std::string& name) {
    return readFile(fs::path(KELM_TEST_DATA_DIR) / name);
}

// A report against its expected file in the test's data folder, line by line; the first (date)
// line only by its form, as the time of the run writes it.
inline void expectReport(const std::string& report, const std::string& expectedName) {
    const auto actual = lines(report);
    const auto expected = lines(testData(expectedName));
    ASSERT_FALSE(actual.empty());
    EXPECT_TRUE(std::regex_match(actual[0], std::regex(R"(KELM 4\.0 - [1-9]\d?/[1-9]\d?/\d{4} [1-9]?\d:[1-5]?\d)")))
        << actual[0];
    ASSERT_EQ(actual.size(), expected.size()) << report;
    for (std::size_t i = 1; i < actual.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(report.back(), '\n');
}

// A new empty directory under the temporary directory, removed with its contents at the end.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix) {
        std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch directory");
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Copies a file of the test's data folder in, under the same name.
    void copyTestData(const std::string& name) const {
        fs::copy_file(fs::path(KELM_TEST_DATA_DIR) / name, path_ / name,
                      fs::copy_options::overwrite_existing);
    }

private:
    fs::path path_;
};

struct ProgramRun {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string console;
    std::string errors;
};

// Runs build/bin/<program> in `directory` with `answers` typed on standard input;
// `environment` holds assignments put before the command, such as "KELM_SEED=1".
inline ProgramRun runInDirectory(const fs::path& directory, const std::string& program,
                                 const std::string& answers, const std::string& environment = {}) {
    writeFile(directory / "answers.txt", answers);
    const std::string command = "cd '" + directory.string() + "' && " + environment + " '" +
                                KELM_BIN_DIR + "/" + program +
                                "' < answers.txt > console.txt 2> errors.txt";
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.console = readFile(directory / "console.txt");
    run.errors = readFile(directory / "errors.txt");
    return run;
}

}  // namespace kelm::testing
