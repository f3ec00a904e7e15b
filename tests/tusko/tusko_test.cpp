// TUSKO: the split nesting count against the literal rules, the table's columns, and whole runs
// with reports worked out by hand.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "programs/golven/nesting_count.h"
#include "programs/tusko/split_nesting.h"
#include "programs/tusko/tusko_report.h"
#include "tests/golven/literal_nesting.h"
#include "tests/support/program_run.h"

namespace kelm::tusko {
namespace {

using namespace kelm::testing;

// Split and character nested, taxon by taxon.
std::int32_t literalCount(const NestingMatrix& m, const std::string& split) {
    std::int32_t nested = 0;
    for (int c = 0; c < m.characterCount; ++c) {
        if (!m.eligible[static_cast<std::size_t>(c)]) continue;
        // Here a counts taxa with "1" in the character only, and b those with "1" in the split
        // only. Nesting needs one of them to be zero: split 0110 nests with 0100 (a = 0, b = 1)
        // but not with 1100 (a = 1, b = 1). A taxon with any other symbol on either side counts
        // for neither, so a pair without comparable taxa counts as nested.
        int a = 0, b = 0;
        for (int t = 0; t < m.taxonCount; ++t) {
            const char s = split[static_cast<std::size_t>(t)], e = m.entry(t, c);
            if (s == '0' && e == '1') ++a;
            if (s == '1' && e == '0') ++b;
        }
        nested += a == 0 || b == 0;
    }
    return nested;
}

TEST(SplitNesting, TrialsMatchTheLiteralRules) {
    std::mt19937 gen(50);
    std::uniform_real_distribution<> unit(0.0, 1.0);
    for (int round = 0; round < 12; ++round) {
        NestingMatrix m;
        m.taxonCount = 2 + round * 4;  // up to 46 taxa
        m.characterCount = 5 + round * 3;
        for (int i = 0; i < m.taxonCount * m.characterCount; ++i) {
            const double u = unit(gen);
            m.entries.push_back(u < 0.1 ? '?' : u < 0.5 ? '1' : '0');
        }
        for (int t = 0; t < m.taxonCount; ++t) m.held.push_back(unit(gen) < 0.2);
        // Set by hand because the matrix is assembled field by field; it has to agree with the
        // held flags.
        m.anyHeld = std::find(m.held.begin(), m.held.end(), true) != m.held.end();
        for (int c = 0; c < m.characterCount; ++c) m.codes.push_back(1 + c / 2);  // complexes of two
        m.partitions.assign(static_cast<std::size_t>(m.characterCount), golven::noPartition);
        // Comes after the entries, held flags, codes and partitions are filled in, and before any
        // count, because literalCount skips characters by their eligible flag.
        golven::markEligible(m);
        std::vector<std::string> splits;
        for (int s = 0; s < 7; ++s) {
            std::string row;
            for (int t = 0; t < m.taxonCount; ++t) {
                const double u = unit(gen);
                row += u < 0.1 ? '?' : u < 0.15 ? ' ' : u < 0.6 ? '1' : '0';
            }
            splits.push_back(row);
        }
        const bool holdMissing = round % 2 == 1;
        const std::int32_t trials = round == 3 ? 150 : 10;

        // The reference shuffles this copy in place, and each trial starts from the result of the
        // one before. The original m must stay as the data, since analyseSplits starts from it
        // below.
        NestingMatrix literalMatrix = m;
        RandomSource literalRandom(static_cast<std::uint64_t>(round));
        std::vector<std::vector<std::int32_t>> expected;
        const auto countAll = [&](const NestingMatrix& matrix) {
            std::vector<std::int32_t> line;
            for (const auto& split : splits) line.push_back(literalCount(matrix, split));
            return line;
        };
        expected.push_back(countAll(m));
        for (std::int32_t t = 0; t < trials; ++t) {
            golven::literal::permute(literalMatrix, golven::noPartition, holdMissing, literalRandom);
            expected.push_back(countAll(literalMatrix));
        }

        RandomSource random(static_cast<std::uint64_t>(round));
        std::vector<std::vector<std::int32_t>> lines;
        // Every third round forces the portable kernels and the others take what kernelSet()
        // returns; the counts must not depend on the choice.
        const KernelSet kernels = round % 3 == 0 ? KernelSet::portable : kernelSet();
        const auto results = analyseSplits(m, splits, holdMissing, trials, random,
                                           [&](std::int64_t, const std::vector<std::int32_t>& c) { lines.push_back(c); },
                                           kernels);
        // Stops the test on a mismatch, before the per-split totals are judged against these
        // lines.
        ASSERT_EQ(lines, expected) << "round " << round;
        for (std::size_t s = 0; s < splits.size(); ++s) {
            // Starts at 1 for the data itself, then adds the trials whose count reaches the
            // observed one. An observed 4 with trial counts 3, 4 and 6 gives 1 + 2 = 3.
            std::int64_t extreme = 1;
            for (std::size_t k = 1; k < expected.size(); ++k) extreme += expected[k][s] >= expected[0][s];
            EXPECT_EQ(results[s].extremeCount, extreme);
        }
    }
}

TEST(SplitTable, CountsEndInOneColumn) {
    std::vector<std::size_t> ends;
    for (const std::int32_t count : {5, 50, 500, 5000}) {
        SplitResult result;
        result.observed = count;
        const std::string row = splitRow("0110", 6, result, 9);
        // The trailing space in the search ties the match to the end of the number, so this is the
        // column just after its last digit. Counts of one to four digits must all give the same
        // value, which holds only if the field is right-aligned.
        ends.push_back(row.find(std::to_string(count) + " ") + std::to_string(count).size());
    }
    EXPECT_EQ(ends, std::vector<std::size_t>(4, ends[0]));
    SplitResult result;
    result.observed = 7;
    result.extremeCount = 3;
    result.mean = 2.5;
    EXPECT_EQ(splitRow("0110", 6, result, 9), "0110        6        7         0.3    2.500");
}

class TuskoRun : public ::testing::Test {
protected:
    // The fixed seed makes runs repeatable. GoogleTest builds a new fixture for each test, so the
    // scratch directory is shared only by runs within one test.
    ProgramRun run(const std::string& answers) { return runInDirectory(scratch_.path(), "tusko", answers, "KELM_SEED=3"); }
    ScratchDirectory scratch_{"kelm-tusko"};
};

TEST_F(TuskoRun, HandWorkedReports) {
    // Every taxon held, so every trial counts as the data: SNPTP 1. Splits: a single taxon, all
    // '1', partial by '?' and by a blank (index 0), complete; characters 3 and 4 are not eligible.
    scratch_.copyTestData("held.dat");
    scratch_.copyTestData("held.spl");
    struct Case {
        const char* answers;
        const char* expected;
    };
    for (const Case& c : {Case{"held.dat\nheld.spl\nout.txt\n9\ny\n", "held9.expected"},
                          Case{"held.dat\nheld.spl\nout.txt\n10\nn\n", "held10.expected"}}) {
        // Both cases write out.txt in the same directory; removing it keeps the first report from
        // being taken for the second one's output.
        fs::remove(scratch_ / "out.txt");
        const ProgramRun r = run(c.answers);
        ASSERT_EQ(r.status, 0) << r.console << r.errors;
        expectReport(readFile(scratch_ / "out.txt"), c.expected);
        EXPECT_FALSE(fs::exists(scratch_ / "temp.del"));
        const auto console = lines(r.console);
        // The sizes are unsigned, so with fewer than three lines the index size() - 3 would wrap
        // around.
        ASSERT_GE(console.size(), 3u);
        EXPECT_EQ(console[console.size() - 3].rfind("Running iteration ", 0), 0u);
        EXPECT_EQ(console[console.size() - 2], " Output written to out.txt");
        EXPECT_EQ(console.back(), " KELM 4.0 - TUSKO Analysis Complete");
    }
}

TEST_F(TuskoRun, RefusalsAndTheLimitStop) {
    scratch_.copyTestData("held.dat");
    scratch_.copyTestData("held.spl");
    writeFile(scratch_ / "big.dat", "51 3 too many\n");
    // Enter at the limit stop returns to the data-file prompt; the split file and temp.del are
    // no report.
    const ProgramRun r = run("big.dat\n\nheld.dat\nheld.spl\nheld.spl\ntemp.del\nout.txt\n3\nn\n");
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    // The first text runs on into the next prompt, which shows that the program went back to
    // asking for the data file and did not end.
    for (const char* text : {"Number of taxa exceed program limit of 50 - Press Control-Break\nEnter DATA file name: ",
                             "File held.spl cannot be created, try again", "File temp.del cannot be created, try again"}) {
        EXPECT_NE(r.console.find(text), std::string::npos) << text << "\n" << r.console;
    }
    // End of input at the stop ends the run.
    EXPECT_EQ(run("big.dat\n").status, 255);
}

}  // namespace
}  // namespace kelm::tusko
