// brellan and strumvel run as a user runs them: in one fresh directory, answers on standard
// input, the matrices file and the report compared with files worked out by hand.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>

#include "tests/support/program_run.h"

namespace {

using namespace kelm::testing;

std::string expected(const std::string& name) { return testData(name); }

class Workspace : public ::testing::Test {
protected:
    void copyIn(const std::string& dataName, const std::string& as) {
        fs::copy_file(fs::path(KELM_TEST_DATA_DIR) / dataName, dir_ / as);
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const { return readFile(dir_ / name); }
    bool exists(const std::string& name) const { return fs::exists(dir_ / name); }

    ProgramRun run(const std::string& program, const std::string& answers) {
        ProgramRun result = runInDirectory(dir_, program, answers, "KELM_SEED=1");
        result.console += result.errors;
        return result;
    }

    // The report with its date line checked and set aside.
    std::string reportWithoutDate(const std::string& name) const {
        std::string text = read(name);
        const std::size_t end = text.find('\n');
        EXPECT_TRUE(std::regex_match(text.substr(0, end),
                                     std::regex(R"(KELM 4\.0 - \d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{1,2})")));
        return "KELM 4.0 - date" + text.substr(end);
    }

    ScratchDirectory scratch_{"kelm-ranking"};
    fs::path dir_ = scratch_.path();
};

struct RankingCase {
    const char* name;
    const char* data;
    const char* criterion;
    const char* matrices;
    const char* report;
    const char* firstIteration;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const RankingCase& c, std::ostream* out) { *out << c.name; }

class BrellanThenStrumvel : public Workspace, public ::testing::WithParamInterface<RankingCase> {};

TEST_P(BrellanThenStrumvel, WritesTheMatricesAndTheRanking) {
    const RankingCase& c = GetParam();
    copyIn(c.data, "data.dat");

    const ProgramRun brellan = run("brellan", "data.dat\nranking.txt\n");
    ASSERT_EQ(brellan.status, 0) << brellan.console;
    EXPECT_NE(brellan.console.find("\nPairwise Character Compatibility and Probability Matrices Computed\n"),
              std::string::npos);
    EXPECT_EQ(read("kelm.tmp"), expected(c.matrices));
    EXPECT_EQ(read("ranking.txt"), "");

    const ProgramRun strumvel = run("strumvel", std::string(c.criterion) + "\n");
    ASSERT_EQ(strumvel.status, 0) << strumvel.console;
    EXPECT_EQ(reportWithoutDate("ranking.txt"), expected(c.report));
    EXPECT_NE(strumvel.console.find(c.firstIteration), std::string::npos) << strumvel.console;
    EXPECT_NE(strumvel.console.find("KELM 4.0 - STRUMVEL Execution Complete\n"), std::string::npos);
    EXPECT_FALSE(exists("kelm.tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Data, BrellanThenStrumvel,
    ::testing::Values(
        RankingCase{"NonPolarCodesByCcsr", "codes.dat", "1", "codes_kelm.tmp", "codes_report.txt",
                    "Iteration 1 Deleting Character(s) 2 \n"},
        RankingCase{"PolarConstraintByNormalDeviate", "polar.dat", "2", "polar_kelm.tmp",
                    "polar_report.txt", "Iteration 2 Deleting Character(s) 3 \n"},
        // CR LF and tabs; ancestor states 1 reorient the counts (the drawn character is j when
        // it has more derived taxa); a "?" taxon drops out of its pairs; a constraint number
        // beyond the matrix; the last deletion leaves no pair for the reduced statistics.
        RankingCase{"PolarDerivedOneByNormalDeviate", "review.dat", "2", "review_kelm.tmp",
                    "review_report.txt", "Iteration 3 Deleting Character(s) 1 \n"},
        // Two characters tie for the largest CCSR: both go at once, with both weights, and
        // the reduced matrix left has no pair.
        RankingCase{"NonPolarTieByCcsr", "tie.dat", "1", "tie_kelm.tmp", "tie_report.txt",
                    "Iteration 1 Deleting Character(s) 1 2 \n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Workspace, StrumvelRanksTiesAndConstraintsWithTheWeightReset) {
    copyIn("weights_kelm.tmp", "kelm.tmp");
    const ProgramRun strumvel = run("strumvel", "3\nx\n");
    // A number other than 1 or 2 is refused; text where the number belongs is fatal.
    EXPECT_NE(strumvel.console.find("3 is an invalid choice, try again"), std::string::npos);
    EXPECT_EQ(strumvel.status, 106);
    EXPECT_TRUE(exists("kelm.tmp"));

    const ProgramRun second = run("strumvel", "1\n");
    ASSERT_EQ(second.status, 0) << second.console;
    EXPECT_EQ(reportWithoutDate("ranking.txt"), expected("weights_report.txt"));
    EXPECT_NE(second.console.find("Iteration 3 Deleting Character(s) 3 4 \n"), std::string::npos);
}

TEST_F(Workspace, StrumvelWithoutMatricesShowsItsMessageAndStops) {
    const ProgramRun strumvel = run("strumvel", "1\n\n");
    EXPECT_EQ(strumvel.status, 255);
    EXPECT_NE(strumvel.console.find("Input file not found. Run BRELLAN first. Press Control-Break"),
              std::string::npos);
}

// Not the data file, and not kelm.tmp, which strumvel deletes with the report in it.
TEST_F(Workspace, TheReportCannotBeNamedAfterTheDataOrTheMatricesFile) {
    copyIn("codes.dat", "data.dat");
    fs::create_symlink("data.dat", dir_ / "link.dat");
    const ProgramRun brellan =
        run("brellan", "data.dat\ndata.dat\nlink.dat\n./kelm.tmp\nranking.txt\n");
    ASSERT_EQ(brellan.status, 0) << brellan.console;
    for (const char* name : {"data.dat", "link.dat", "./kelm.tmp"}) {
        EXPECT_NE(brellan.console.find("Enter OUTPUT file name: " + std::string(name) + "\nFile " +
                                       name + " cannot be created, try again\n"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(read("data.dat"), expected("codes.dat"));
    ASSERT_EQ(run("strumvel", "1\n").status, 0);
    EXPECT_FALSE(exists("kelm.tmp"));
    EXPECT_NE(read("ranking.txt").find("Core Set of "), std::string::npos);
}

// kelm.tmp is read whole before the report is created: a refused file leaves no report, and an
// earlier report of that name as it was.
TEST_F(Workspace, AFatalReadErrorLeavesTheMatricesFileAndNoReport) {
    struct Damage {
        const char* matrices;
        const char* good;
        const char* bad;
    };
    const Damage damages[] = {
        {"polar_kelm.tmp", " H I C 1 1\n", " H I C 1 x\n"},  // the flags line
        {"codes_kelm.tmp", "%\n2 2", "%\n2 x"},               // the minority-state counts
        {"codes_kelm.tmp", "4.0000000000E-01", "4.0000000000X-01"},  // a matrix
    };
    for (const Damage& d : damages) {
        std::string matrices = expected(d.matrices);
        matrices.replace(matrices.find(d.good), std::string(d.good).size(), d.bad);
        for (const bool earlierReport : {false, true}) {
            SCOPED_TRACE(std::string(d.bad) + (earlierReport ? " over an earlier report" : ""));
            write("kelm.tmp", matrices);
            fs::remove(dir_ / "ranking.txt");
            if (earlierReport) write("ranking.txt", "an earlier report");
            const ProgramRun strumvel = run("strumvel", "1\n");
            EXPECT_EQ(strumvel.status, 106);
            EXPECT_NE(strumvel.console.find("Runtime error 106 at "), std::string::npos);
            EXPECT_EQ(read("kelm.tmp"), matrices);
            EXPECT_EQ(exists("ranking.txt"), earlierReport);
            if (earlierReport) {
                EXPECT_EQ(read("ranking.txt"), "an earlier report");
            }
        }
    }
}

TEST_F(Workspace, FailedWritesAreFatal) {
    copyIn("codes.dat", "data.dat");
    fs::create_directory(dir_ / "kelm.tmp");
    EXPECT_EQ(run("brellan", "data.dat\nranking.txt\n").status, 101);

    fs::remove(dir_ / "kelm.tmp");
    std::string matrices = expected("codes_kelm.tmp");
    matrices.replace(matrices.find("ranking.txt"), 11, "reports");
    write("kelm.tmp", matrices);
    fs::create_directory(dir_ / "reports");
    EXPECT_EQ(run("strumvel", "1\n").status, 101);
    EXPECT_TRUE(exists("kelm.tmp"));
}

TEST_F(Workspace, BrellanRefusesMoreConstraintsThanTheFileCanCarry) {
    std::string data = "4 2\na 01\nb 10\nc 11\nd 00\nconst\n256\n";
    for (int k = 0; k < 256; ++k) data += "1 ";
    write("data.dat", data + "\n");
    const ProgramRun brellan = run("brellan", "data.dat\nranking.txt\n\n");
    EXPECT_EQ(brellan.status, 255);
    EXPECT_NE(brellan.console.find("Constraint list of 256 characters exceeds program limit of 255"),
              std::string::npos);
    EXPECT_FALSE(exists("kelm.tmp"));
}

// 120 identical characters over 4 taxa: every pair has P = (2/4)(1/3) + (2/4)(1/3) and is
// compatible, so brellan stops on the missing incompatibility before its statistics.
std::string layout120() {
    std::string text = "KELM 4.0 -  BRELLAN Compatibility and Probability Matrices\n4 120  layout\n"
                       "ranking.txt\n N I N\n*\n";
    const auto lineEnd = [&text](int entry, int perLine) {
        if (entry % perLine == 0 || entry == 120) text += "\n";
    };
    for (int c = 1; c <= 120; ++c) {
        text += ' ';
        text += std::to_string(c);
        lineEnd(c, 36);
    }
    text += "\n";
    for (int i = 1; i <= 120; ++i) {
        text += '\n';
        text += std::to_string(i);
        text += "*\n";
        for (int j = 1; j <= 120; ++j) {
            text += i == j ? " 1.0000000000E+00 " : " 3.3333333333E-01 ";
            lineEnd(j, 10);
        }
    }
    for (int i = 1; i <= 120; ++i) {
        text += '\n';
        text += std::to_string(i);
        text += "*\n";
        for (int j = 1; j <= 120; ++j) {
            text += " 1";
            lineEnd(j, 50);
        }
    }
    // S = 7140 * 2/3, K = 7140, I = 0: Z = (S - 0.5) / sqrt((K - S) S / K).
    text += "\n#\nMatrix CCSR =   0.0000\nMatrix Normal Deviate = 119.4864\n\n%\n";
    for (int c = 1; c <= 120; ++c) {
        text += "2 ";
        if (c % 25 == 0) text += "\n";
    }
    return text;
}

TEST_F(Workspace, BrellanLaysOut120CharactersAfterTheNoIncompatibilityStop) {
    std::string data = "4 120 layout\n";
    for (const char* row : {"a 0", "b 0", "c 1", "d 1"}) {
        data += std::string(row) + std::string(119, row[2]) + "\n";
    }
    write("data.dat", data);
    const ProgramRun brellan = run("brellan", "data.dat\nranking.txt\n\n");
    ASSERT_EQ(brellan.status, 0) << brellan.console;
    EXPECT_NE(brellan.console.find("THIS DATA SHOWS NO INCOMPATIBILITY\n - YOU DONT NEED KELM\n"
                                   "Press Control-Break to Abort or Enter to continue anyway"),
              std::string::npos)
        << brellan.console;
    EXPECT_EQ(read("kelm.tmp"), layout120());
}

TEST_F(Workspace, ControlBreakAtTheNoIncompatibilityStopLeavesTheSectionsWritten) {
    write("data.dat", "3 2\na 01\nb 10\nc 11\n");
    const std::string sections =
        "KELM 4.0 -  BRELLAN Compatibility and Probability Matrices\n3 2 \nranking.txt\n N I N\n*\n"
        " 1 2\n\n\n1*\n 1.0000000000E+00  1.0000000000E+00 \n\n2*\n"
        " 1.0000000000E+00  1.0000000000E+00 \n\n1*\n 1 1\n\n2*\n 1 1\n";
    int answers[2];
    ASSERT_EQ(::pipe(answers), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(answers[0], STDIN_FILENO);
        ::close(answers[1]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        if (::chdir(dir_.c_str()) != 0) ::_exit(127);
        const std::string program = std::string(KELM_BIN_DIR) + "/brellan";
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(answers[0]);
    const std::string typed = "data.dat\nranking.txt\n";
    ASSERT_EQ(::write(answers[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // The input stays open: brellan waits at its stop until it is broken off.
    for (int wait = 0; wait < 500 && read("kelm.tmp") != sections; ++wait) ::usleep(10000);
    ::kill(child, SIGINT);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(answers[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255);
    EXPECT_EQ(read("kelm.tmp"), sections);

    // STRUMVEL takes the unfinished file for no ranking, and keeps it.
    const ProgramRun strumvel = run("strumvel", "1\n");
    EXPECT_EQ(strumvel.status, 106);
    EXPECT_NE(strumvel.console.find("Runtime error 106 at kelm.tmp, which ends before its statistics."),
              std::string::npos) << strumvel.console;
    EXPECT_EQ(read("kelm.tmp"), sections);
}

TEST_F(Workspace, BrellanSaysWhenNoCharacterIsInformative) {
    write("data.dat", "3 2\na 01\nb 10\nc 11\n");
    const ProgramRun brellan = run("brellan", "data.dat\nranking.txt\n");
    // End of input at the stop ends the run.
    EXPECT_EQ(brellan.status, 255);
    EXPECT_NE(brellan.console.find("THIS DATA SHOWS NO INCOMPATIBILITY\n"
                                   "Further - No Characters are informative!\n"),
              std::string::npos);
}

}  // namespace
