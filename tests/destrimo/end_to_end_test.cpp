// DESTRIMO run as a user runs it: answers on standard input, in a fresh directory, the report
// compared with one worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"

namespace {

using namespace kelm::testing;

struct DestrimoRun {
    ScratchDirectory scratch{"kelm-destrimo"};
    ProgramRun result;
};

void runDestrimo(DestrimoRun& run, const std::string& dataFile, const std::string& answers,
                 const std::string& threads = "1") {
    run.scratch.copyTestData(dataFile);
    run.result = runInDirectory(run.scratch.path(), "destrimo", answers,
                                "KELM_SEED=42 KELM_THREADS=" + threads);
}

struct ReportCase {
    const char* name;
    const char* data;
    const char* report;
    const char* trials;  // the last counter shown
};

// two.dat: default symbols (the run waits for Enter), a '.' for the first taxon's state, a marked
// taxon (the mark means nothing here), an uninformative character, labels 1 and 2: K = 2. Seed 42
// permutes the labels 12122 into 11222, 22211 and back to 12122; 0.75 prints as 0.8.
// five.dat: labels 1, 2 and 5 wrapped over three lines with a blank among them, so K = 5 and
// partitions 3 and 4 are reported with counts 0; partition 5 holds one character (WCPPTP 1); the
// label x puts a character into no partition and moves like the others; characters 2 and 3 share
// a code and are never counted (M = 15, not 16). Seed 42 gives the labels 11x1252 and 52x1121.
TEST(DestrimoEndToEnd, HandWorkedReports) {
    for (const ReportCase c : {ReportCase{"two", "two.dat", "two.txt", "3"},
                               ReportCase{"five", "five.dat", "five.txt", "2"}}) {
        for (const std::string threads : {"1", "3"}) {
            DestrimoRun run;
            runDestrimo(run, c.data, testData(std::string(c.name) + ".answers"), threads);
            ASSERT_EQ(run.result.status, 0) << c.name << "\n" << run.result.console << run.result.errors;
            EXPECT_EQ(afterFirstLine(readFile(run.scratch / c.report)),
                      afterFirstLine(testData(std::string(c.name) + ".expected")))
                << c.name << " on " << threads << " threads";
            EXPECT_NE(run.result.console.find(std::string("Running Iteration:") + c.trials +
                                              "\n Output written to " + c.report +
                                              "\n KELM 4.0 - DESTRIMO Analysis Complete\n"),
                      std::string::npos)
                << run.result.console;
        }
    }
}

// Without a parts statement (the keyword on the last line introduces none) there is nothing to
// test: the two lines, then Enter or the end of input ends the run with 255 and the report stays
// as the output-file dialogue made it, empty.
TEST(DestrimoEndToEnd, NoPartsStatementStopsBeforeTheReport) {
    for (const std::string ending : {"\n", ""}) {
        DestrimoRun run;
        runDestrimo(run, "noparts.dat", "noparts.dat\n\nnoparts.txt\n10\n" + ending);
        EXPECT_EQ(run.result.status, 255) << run.result.console;
        EXPECT_NE(run.result.console.find("Input file error - parts command expected\n"
                                          "Press Control-Break to abort\n"),
                  std::string::npos)
            << run.result.console;
        EXPECT_EQ(run.result.console.find("Running Iteration"), std::string::npos);
        ASSERT_TRUE(fs::exists(run.scratch / "noparts.txt"));
        EXPECT_EQ(readFile(run.scratch / "noparts.txt"), "");
    }
}

}  // namespace
