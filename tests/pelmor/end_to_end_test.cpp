// PELMOR run as a user runs it: answers on standard input, in a fresh directory, the report
// compared with files worked out by hand.
//
// model0.dat: M = 1, from the pair of characters 1 and 2 (cells AA, AC, CA held by taxa 1, 2,
// 3 alone, CC by taxa 4 and 6). The '.' of taxon 4 is missing (as taxon 1's A it would make
// characters 1 and 3 incompatible too). Taxon 3 is excluded but holds CA: it counts in M and as
// every taxon's second-order partner. Second order, of T = 6: taxa 1 and 2 break the pair with
// any partner (5), taxa 4 and 6 with taxa 1, 2, 3 and each other (4), taxon 5 only with 1, 2, 3.
//
// model1.dat: M = 0. Without taxon 1 (or 4) the table still holds AA, AC, CA, and a random CC
// makes four pairs of 2 + 2 states: X = 1. Taxa 2 and 3 hold their cells alone and leave two,
// taxon 5 keeps its missing entry, and taxon 6, all missing, stays so: X = 0. With seed 42 taxon 1 draws CC in 7 of its 10
// trials (P = 4/11), taxon 4 in 2 (P = 9/11).
//
// model2.dat: M = 1; without taxon 1, 2 or 5 the table is a tree on all five states, so any
// new cell breaks it (taxon 1: AA or GC; 2: AC or GC; 5: CC or GC) and X never exceeds O = 1.
// Without taxon 6 the four-cycle AA AC CA CC stays. Donors are drawn among all six taxa (the
// excluded one and the tested one included), redrawn on the all-missing taxon 4; with seed 42
// taxa 1, 2 and 5 draw 2, 2 and 3 breaking cells.
//
// taxa100.dat: default symbols; taxa 98, 99, 100 hold AC, CA, CC alone, the other 97 share AA.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/program_run.h"

namespace {

using namespace kelm::testing;

struct PelmorRun {
    std::unique_ptr<ScratchDirectory> scratch;
    int status = -1;
    std::string console;
    std::string report;
};

PelmorRun runPelmor(const std::string& dataFile, const std::string& answers,
                    const std::string& threads = "1") {
    PelmorRun run;
    run.scratch = std::make_unique<ScratchDirectory>("kelm-pelmor");
    run.scratch->copyTestData(dataFile);
    const ProgramRun result = runInDirectory(run.scratch->path(), "pelmor", answers,
                                             "KELM_SEED=42 KELM_THREADS=" + threads);
    run.status = result.status;
    run.console = result.console + result.errors;
    run.report = readFile(*run.scratch / "out.txt");
    return run;
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(PelmorEndToEnd, ReportsWorkedOutByHand) {
    const struct {
        const char* data;
        const char* answers;
        const char* expected;
    } cases[] = {
        {"model0.dat", "model0.dat\nout.txt\n0\n", "model0.expected"},
        {"model1.dat", "model1.dat\nout.txt\n1\n10\n", "model1.expected"},
        {"model2.dat", "model2.dat\nout.txt\n2\n10\n", "model2.expected"},
        {"taxa100.dat", "taxa100.dat\n\nout.txt\n0\n", "taxa100.expected"},
    };
    for (const auto& c : cases) {
        for (const std::string threads : {"1", "4"}) {
            const PelmorRun run = runPelmor(c.data, c.answers, threads);
            ASSERT_EQ(run.status, 0) << c.data << "\n" << run.console;
            EXPECT_EQ(afterFirstLine(run.report), afterFirstLine(testData(c.expected)))
                << c.data << " on " << threads << " threads";
            EXPECT_NE(run.console.find(" Output written to out.txt\n KELM 4.0 - PELMOR analysis complete\n"),
                      std::string::npos) << c.data;
        }
    }
}

TEST(PelmorEndToEnd, ModelQuestionRefusesAnythingButZeroOneOrTwo) {
    const PelmorRun run = runPelmor("model0.dat", "model0.dat\nout.txt\n3\n-1\nsome\n 0 and more\n");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Select model of random taxon generation\n"
                               "     0 - No Randomization\n"
                               "     1 - Character States Equiprobable\n"
                               "     2 - Use Empirical Frequencies\n"
                               "Enter your selection : 3\n"
                               "You must enter an integer: 0, 1 or 2\n"
                               "Enter your selection : -1\n"),
              std::string::npos) << run.console;
    EXPECT_EQ(occurrences(run.console, "You must enter an integer: 0, 1 or 2"), 3);
    // Model 0 has no trials question.
    EXPECT_EQ(run.console.find("Enter number of trials"), std::string::npos);
    EXPECT_EQ(afterFirstLine(run.report), afterFirstLine(testData("model0.expected")));
}

TEST(PelmorEndToEnd, ConsoleShowsEachTestedTaxonAndItsTrials) {
    const PelmorRun run = runPelmor("model2.dat", "model2.dat\nout.txt\n2\n0\n10\n");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(occurrences(run.console, "You must enter a positive integer"), 1);
    EXPECT_NE(run.console.find("Testing taxon 2\nIteration 1\nIteration 10\nTesting taxon 4\n"),
              std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("Testing taxon 3"), std::string::npos);  // excluded
}

TEST(PelmorEndToEnd, TheReportIsNeverTheDataFile) {
    const PelmorRun run = runPelmor("model0.dat", "model0.dat\nmodel0.dat\nout.txt\n0\n");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("File model0.dat cannot be created, try again\n"), std::string::npos);
    EXPECT_EQ(readFile(*run.scratch / "model0.dat"), testData("model0.dat"));
}

TEST(PelmorEndToEnd, ClosedInputAtAPromptEndsWithStatus255) {
    for (const char* answers : {"model1.dat\nout.txt\n", "model1.dat\nout.txt\n1\n", "taxa100.dat\n"}) {
        const PelmorRun run = runPelmor(std::string(answers).rfind("taxa", 0) == 0 ? "taxa100.dat" : "model1.dat",
                                        answers);
        EXPECT_EQ(run.status, 255) << answers << run.console;
        EXPECT_EQ(run.console.find("analysis complete"), std::string::npos) << answers;
    }
}

}  // namespace
