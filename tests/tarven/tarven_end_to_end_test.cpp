// TARVEN run as a user runs it: answers on standard input, in a fresh directory, the whole
// report compared with a file worked out by hand (the date line aside, checked for its form).

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/program_run.h"

namespace {

using namespace kelm::testing;

struct RunResult : ProgramRun {
    fs::path directory;
    std::string file(const std::string& name) const { return readFile(directory / name); }
};

class TarvenRun : public ::testing::Test {
protected:
    void copyData(const std::string& name) { scratch_.copyTestData(name); }

    // Runs tarven with `answers` on standard input; `environment` is put before the command.
    RunResult run(const std::string& answers, const std::string& environment = "KELM_SEED=11") {
        RunResult result;
        static_cast<ProgramRun&>(result) = runInDirectory(directory_, "tarven", answers, environment);
        result.directory = directory_;
        return result;
    }

    ScratchDirectory scratch_{"kelm-tarven"};
    fs::path directory_ = scratch_.path();
};

TEST_F(TarvenRun, HandWorkedReports) {
    struct Case {
        const char* data;
        const char* answers;
        const char* expected;
        const char* firstProgress;  // the console's first progress line
    };
    const Case cases[] = {
        // Exact enumeration, missing entries and a foreign symbol, records over two lines.
        {"exact.dat", "exact.dat\nout.txt\nn\n100\n", "exact.expected", "Analysing character 2 of 8"},
        // CR LF throughout; polar, the ancestor's name holding its asterisk inside and one "?";
        // a `codes` statement cut short (characters 6 and 7 read code 0, one complex); a "?" and
        // an "X" held at their taxa in approximate mode; character 5, identical to the
        // uninformative 4, reported uninformative; character 7, identical to the unselected 1,
        // analysed, while 1 still counts against the others.
        {"review.dat", "review.dat\nout.txt\ny\n2 7\n12\n", "review.expected",
         "Analysing character 2 of 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        copyData(c.data);
        fs::remove(directory_ / "out.txt");
        const RunResult r = run(c.answers);
        EXPECT_EQ(r.status, 0) << r.console << r.errors;
        expectReport(r.file("out.txt"), c.expected);
        const auto console = lines(r.console);
        ASSERT_GE(console.size(), 2u);
        EXPECT_EQ(console[console.size() - 2], " Output written to out.txt");
        EXPECT_EQ(console.back(), " KELM 4.0 - TARVEN Analysis Complete");
        EXPECT_NE(r.console.find(c.firstProgress), std::string::npos);
    }
}

TEST_F(TarvenRun, ResultLineColumns) {
    copyData("exact.dat");
    const RunResult r = run("exact.dat\nout.txt\nn\n100\n");
    ASSERT_EQ(r.status, 0);
    std::string line7;
    for (const auto& line : lines(r.file("out.txt"))) {
        if (line.rfind("  7:", 0) == 0) line7 = line;
    }
    ASSERT_EQ(line7.size(), 58u) << line7;
    // Last column of each field, counted from 1: number and colon, O, expected, Le Quesne
    // probability, minimum probability, minimum, denominator.
    for (const std::size_t end : {4u, 9u, 20u, 29u, 44u, 49u, 58u}) {
        EXPECT_NE(line7[end - 1], ' ') << "column " << end << " of '" << line7 << "'";
        if (end < 58) {
            EXPECT_EQ(line7[end], ' ') << "after column " << end;
        }
    }
}

TEST_F(TarvenRun, PolarLetteredCodedRangeAndApproximation) {
    copyData("polar.dat");
    writeFile(directory_ / "out.txt", "old report");
    // Refusals on the way: 'Y' at the overwrite question, 5 5 and 7 3 at the range, 0 trials.
    const RunResult r = run("polar.dat\nout.txt\nY\ny\ny\n5 5\n7 3\n4 5\n0\n5\n");
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    expectReport(r.file("out.txt"), "polar.expected");
    EXPECT_NE(r.console.find("File out.txt already exists. Overwrite? (y/n) : "), std::string::npos);
    EXPECT_NE(r.console.find("You must enter (y)es or (n)o - use lower case"), std::string::npos);
    EXPECT_NE(r.console.find("You must enter two integers between 1 and 8 (smallest first)"),
              std::string::npos);
    EXPECT_NE(r.console.find("You must enter a positive integer"), std::string::npos);
}

TEST_F(TarvenRun, DialogueRefusalsAskAgain) {
    copyData("exact.dat");
    writeFile(directory_ / "zero.dat", "0 12 no taxa\n");
    writeFile(directory_ / "big.dat", "101 5 too many\n");
    const RunResult r = run("missing.dat\nzero.dat\nbig.dat\n\nexact.dat\nout.txt\nn\n3\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("File missing.dat does not exist, try again"), std::string::npos);
    EXPECT_NE(r.console.find("Input file Error - Numbers of taxa and characters expected"),
              std::string::npos);
    EXPECT_NE(r.console.find("Number of taxa exceed program limit of 100 - Press Control-Break"),
              std::string::npos);
}

TEST_F(TarvenRun, TheReportCannotBeNamedAfterTheDataFile) {
    copyData("exact.dat");
    const RunResult r = run("exact.dat\nexact.dat\n./exact.dat\nout.txt\nn\n100\n");
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_NE(r.console.find("Enter OUTPUT File Name: exact.dat\n"
                             "File exact.dat cannot be created, try again\n"
                             "Enter OUTPUT File Name: ./exact.dat\n"
                             "File ./exact.dat cannot be created, try again\n"
                             "Enter OUTPUT File Name: out.txt\n"),
              std::string::npos)
        << r.console;
    EXPECT_EQ(r.file("exact.dat"), testData("exact.dat"));
    expectReport(r.file("out.txt"), "exact.expected");
}

TEST_F(TarvenRun, EndOfInputAtAPromptEndsWith255) {
    copyData("exact.dat");
    for (const char* answers : {"", "exact.dat\n", "exact.dat\nout.txt\ny\n", "exact.dat\nout.txt\nn\n"}) {
        const RunResult r = run(answers);
        EXPECT_EQ(r.status, 255) << "answers: " << answers;
        EXPECT_FALSE(r.errors.empty()) << "answers: " << answers;
    }
}

TEST_F(TarvenRun, BadCodeIsFatalError106) {
    writeFile(directory_ / "bad.dat", "4 3 bad code\na 001\nb 011\nc 101\nd 110\ncodes\n1 2 x\n");
    const RunResult r = run("bad.dat\nout.txt\nn\n10\n");
    EXPECT_EQ(r.status, 106);
    EXPECT_NE(r.console.find("Runtime error 106 at "), std::string::npos) << r.console;
}

TEST_F(TarvenRun, FileEndingInsideTheMatrixNamesTheTaxon) {
    writeFile(directory_ / "short.dat", "4 3 cut short\na 001\nb 011\nc 1");
    const RunResult r = run("short.dat\nout.txt\nn\n10\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.console.find("Data file ends inside the record of taxon 3 - Press Control-Break"),
              std::string::npos) << r.console;
    EXPECT_EQ(r.file("out.txt"), "");
}

TEST_F(TarvenRun, SameSeedSameReportForAnyThreadCount) {
    // Exact and approximate characters with missing entries and a polar ancestor.
    std::mt19937 generator(5);
    const int taxa = 31, characters = 24;
    std::string data = std::to_string(taxa) + " " + std::to_string(characters) + " threads\n";
    for (int t = 0; t < taxa; ++t) {
        data += t == 0 ? std::string("anc*") : std::string("t").append(std::to_string(t));
        data += ' ';
        for (int c = 0; c < characters; ++c) {
            const int roll = static_cast<int>(generator() % 20);
            const int skew = c % 4 == 0 ? 18 : 10;  // some characters with few ones: exact mode
            data += roll == 0 ? '?' : (roll < skew ? '0' : '1');
        }
        data += '\n';
    }
    writeFile(directory_ / "many.dat", data);
    const std::string trials = std::getenv("KELM_SANITIZED") ? "1500" : "40000";
    const std::string answers = "many.dat\none.txt\nn\n" + trials + "\n";
    ASSERT_EQ(run(answers, "KELM_SEED=99 KELM_THREADS=1").status, 0);
    const std::string one = readFile(directory_ / "one.txt");
    const RunResult again = run("many.dat\nfour.txt\nn\n" + trials + "\n", "KELM_SEED=99 KELM_THREADS=4");
    ASSERT_EQ(again.status, 0);
    const std::string four = again.file("four.txt");
    EXPECT_EQ(one.substr(one.find('\n')), four.substr(four.find('\n')));
    EXPECT_NE(one.find(std::to_string(std::stoi(trials) + 1)), std::string::npos) << "no approximate line";
    const RunResult other = run("many.dat\nother.txt\nn\n" + trials + "\n", "KELM_SEED=100 KELM_THREADS=4");
    const std::string different = other.file("other.txt");
    EXPECT_NE(one.substr(one.find('\n')), different.substr(different.find('\n')));
}

}  // namespace
