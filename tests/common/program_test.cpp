#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/dialogue.h"
#include "common/errors.h"
#include "common/program.h"
#include "tests/support/program_run.h"

namespace kelm {
namespace {

// Each case runs a whole program frame in a child process, its standard input from `input`
// and its standard output into `outputPath`.
[[noreturn]] void runFramed(const char* input, const std::string& outputPath,
                            const std::function<void(Console&)>& body) {
    const std::string inputPath = outputPath + ".in";
    std::ofstream(inputPath) << input;
    if (!std::freopen(inputPath.c_str(), "r", stdin)) std::exit(90);
    if (!std::freopen(outputPath.c_str(), "w", stdout)) std::exit(91);
    std::exit(runProgram(tarvenVariant(), body));
}

std::string readText(const std::string& path) { return kelm::testing::readFile(path); }

class ProgramFrame : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Named after the build tree too: runs of the suite from other build trees share the
        // temporary directory. The name must not vary otherwise, for the death test's child
        // process, a new run of this binary, writes where the parent reads.
        output_ = ::testing::TempDir() + "kelm_program_test_" +
                  std::to_string(std::hash<std::string>{}(KELM_BIN_DIR)) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".out";
    }
    void TearDown() override {
        std::remove(output_.c_str());
        std::remove((output_ + ".in").c_str());
    }
    std::string output_;
};

const auto askDataFile = [](Console& console) { dataFileDialogue(console, tarvenVariant()); };

TEST_F(ProgramFrame, EndOfInputAtAPromptEndsWith255AndAMessage) {
    EXPECT_EXIT(runFramed("missing.dat\n", output_, askDataFile),
                ::testing::ExitedWithCode(255), "tarven: input ended");
    const std::string screen = readText(output_);
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << "escape sequence in plain text";
    EXPECT_EQ(screen.rfind(bannerLines(tarvenVariant()).front() + "\n", 0), 0u);
    const std::string end = "\nEnter DATA file name: missing.dat\n"
                            "File missing.dat does not exist, try again\n"
                            "Enter DATA file name: \n";
    EXPECT_EQ(screen.substr(screen.size() - end.size()), end);
}

TEST_F(ProgramFrame, FatalErrorEndsWithItsNumberAndLine) {
    EXPECT_EXIT(runFramed("", output_,
                          [](Console&) { throw FatalError(invalidNumber, "data row 3"); }),
                ::testing::ExitedWithCode(106), "");
    const std::string screen = readText(output_);
    const std::string end = "\n\nRuntime error 106 at data row 3.\n";
    EXPECT_EQ(screen.substr(screen.size() - end.size()), end);
}

TEST_F(ProgramFrame, ANormalEndIsStatus0) {
    EXPECT_EXIT(runFramed("", output_, [](Console& c) { c.writeLine("done"); }),
                ::testing::ExitedWithCode(0), "");
    const std::string screen = readText(output_);
    EXPECT_EQ(screen.substr(screen.size() - 6), "\ndone\n");
}

TEST_F(ProgramFrame, RefusesABadSeedBeforeTheBanner) {
    EXPECT_EXIT(
        {
            setenv("KELM_SEED", "12abc", 1);
            runFramed("", output_, askDataFile);
        },
        ::testing::ExitedWithCode(2), "KELM_SEED must be a whole number");
    EXPECT_EQ(readText(output_), "");
}

}  // namespace
}  // namespace kelm
