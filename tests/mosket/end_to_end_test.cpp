// MOSKET run as a user runs it: answers on standard input, in a fresh directory, the report and
// the new data set compared with files worked out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/program_run.h"

namespace {

using namespace kelm::testing;

struct MosketRun {
    std::unique_ptr<ScratchDirectory> scratch;
    fs::path dir;
    int status = -1;
    std::string console;
};

// Runs mosket in a new directory holding `dataFile`, with `answers` typed.
MosketRun runMosket(const std::string& dataFile, const std::string& answers,
                    const std::string& threads = "1") {
    MosketRun run;
    run.scratch = std::make_unique<ScratchDirectory>("kelm-mosket");
    run.dir = run.scratch->path();
    if (!dataFile.empty()) run.scratch->copyTestData(dataFile);
    const ProgramRun result =
        runInDirectory(run.dir, "mosket", answers, "KELM_SEED=42 KELM_THREADS=" + threads);
    run.status = result.status;
    run.console = result.console + result.errors;
    return run;
}

std::string expected(const std::string& name) { return testData(name); }

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Default symbols, a '.', blank lines between rows, an equivalent and an uninformative
// character, unselected characters that still count, report threshold 0 after two refused
// entries, and a new data set with the passing character and its equivalent. With seed 42 the
// single trial permutes the four taxa as 1 3 4 2.
TEST(MosketEndToEnd, RandomTrialReportAndNewDataSet) {
    for (const std::string threads : {"1", "3"}) {
        const MosketRun run = runMosket("random.dat", expected("random.answers"), threads);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(afterFirstLine(readFile(run.dir / "random.txt")),
                  afterFirstLine(expected("random.expected")));
        EXPECT_EQ(readFile(run.dir / "random.new"), expected("random.new.expected"));
        EXPECT_EQ(occurrences(run.console, "You must enter a number between 0 and 1"), 2);
        EXPECT_NE(run.console.find(" Output written to random.txt\n KELM 4.0 - MOSKET Analysis Complete"),
                  std::string::npos);
    }
}

// Declared symbols with '&' as a state, held taxa, held missing entries, codes, report threshold
// 0.05 (equivalent and uninformative characters left out) and a new data set that no character
// passes. Every free taxon of a tested character has the same state, so every trial repeats the
// data.
TEST(MosketEndToEnd, HeldTaxaAndMissingEntriesNoPassingCharacter) {
    const MosketRun run = runMosket("held.dat", expected("held.answers"));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(afterFirstLine(readFile(run.dir / "held.txt")),
              afterFirstLine(expected("held.expected")));
    EXPECT_EQ(readFile(run.dir / "held.new"), expected("held.new.expected"));
    EXPECT_EQ(occurrences(run.console, "Maintain original positions of missing entries? (y/n) "), 2);
    EXPECT_EQ(occurrences(run.console, "You must enter (y)es or (n)o - use lower case"), 1);
}

// CR LF line ends, three declared symbols (so 'T' is a missing entry), a name alone on its line,
// a tab inside a row and after a name, a row over two lines; a missing entry that moves with
// the permutations (answer n) beside a held taxon; 100 trials, so three decimals; an unselected
// character that still counts, and in character 1 a four-cycle of four cells that the distinct
// counts (2 + 3) leave to the pruning test. Each tested character's count was worked out for
// every arrangement of its free states; seed 42 gives how often each arrangement occurs.
TEST(MosketEndToEnd, MovingMissingEntryOverManyTrials) {
    for (const std::string threads : {"1", "4"}) {
        const MosketRun run =
            runMosket("missing_moves.dat", expected("missing_moves.answers"), threads);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(afterFirstLine(readFile(run.dir / "missing_moves.txt")),
                  afterFirstLine(expected("missing_moves.expected")));
        EXPECT_EQ(readFile(run.dir / "missing_moves.new"), expected("missing_moves.new.expected"));
        EXPECT_NE(run.console.find("File nosuch.dat does not exist, try again\n"
                                   "Enter DATA file name: missing_moves.dat"),
                  std::string::npos);
        EXPECT_EQ(occurrences(run.console, "You must enter a positive integer"), 1);
        // "5 5" is asked again without a message.
        EXPECT_EQ(occurrences(run.console, "Enter first and last character numbers: "), 2);
        EXPECT_EQ(occurrences(run.console, "You must enter two integers"), 0);
        EXPECT_EQ(occurrences(run.console, "Maintain original positions of missing entries? (y/n) "), 1);
    }
}

// Neither output may be the data file, nor the new data set the report: one would overwrite
// the other.
TEST(MosketEndToEnd, NeitherOutputCanBeNamedAfterTheDataFileOrTheOther) {
    std::string answers = expected("held.answers");
    answers.replace(answers.find("held.txt\n"), 9, "held.dat\n./held.dat\nheld.txt\n");
    answers.replace(answers.find("held.new\n"), 9, "held.dat\n./held.dat\nheld.txt\nheld.new\n");
    const MosketRun run = runMosket("held.dat", answers);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Enter OUTPUT file name: held.dat\n"
                               "File held.dat cannot be created, try again\n"
                               "Enter OUTPUT file name: ./held.dat\n"
                               "File ./held.dat cannot be created, try again\n"
                               "Enter OUTPUT file name: held.txt\n"),
              std::string::npos);
    EXPECT_NE(run.console.find("Enter new data file name: held.dat\n"
                               "File held.dat cannot be created, try again\n"
                               "Enter new data file name: ./held.dat\n"
                               "File ./held.dat cannot be created, try again\n"
                               "Enter new data file name: held.txt\n"
                               "File held.txt cannot be created, try again\n"
                               "Enter new data file name: held.new\n"),
              std::string::npos);
    EXPECT_EQ(readFile(run.dir / "held.dat"), testData("held.dat"));
    EXPECT_EQ(afterFirstLine(readFile(run.dir / "held.txt")),
              afterFirstLine(expected("held.expected")));
    EXPECT_EQ(readFile(run.dir / "held.new"), expected("held.new.expected"));
}

TEST(MosketEndToEnd, ClosedInputAtAPromptEndsWithStatus255) {
    const std::string held = expected("held.answers");
    const struct {
        const char* where;
        std::string answers;
    } cases[] = {
        {"data file prompt", ""},
        {"default symbols wait", "random.dat\n"},
        {"threshold", "held.dat\nheld.txt\n10\nn\n"},
        {"missing entries question", held.substr(0, held.find("Y\n"))},
    };
    for (const auto& c : cases) {
        const MosketRun run = runMosket(c.answers.rfind("random", 0) == 0 ? "random.dat" : "held.dat",
                                  c.answers);
        EXPECT_EQ(run.status, 255) << c.where << "\n" << run.console;
        EXPECT_EQ(run.console.find("Analysis Complete"), std::string::npos) << c.where;
    }
}

}  // namespace
