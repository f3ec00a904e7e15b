#include "programs/brellan/pair_probability.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "common/random.h"

#include "programs/brellan/brellan.h"
#include "programs/brellan/matrices.h"

namespace kelm {
namespace {

struct ProbabilityCase {
    const char* name;
    PairCounts counts;
    bool oriented;
    double expected;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const ProbabilityCase& c, std::ostream* out) { *out << c.name; }

// A test's name from its case's words: "polar no ancestral taxon" gives polar_no_ancestral_taxon.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class PairProbabilityRule : public ::testing::TestWithParam<ProbabilityCase> {};

TEST_P(PairProbabilityRule, GivesTheDrawProbability) {
    const ProbabilityCase& c = GetParam();
    EXPECT_NEAR(pairProbability(c.counts, c.oriented), c.expected, 1e-15) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairProbabilityRule,
    ::testing::Values(
        // r = 3, s = 2, N = 5, m = 2: X = (2/5)(1/4), Y = (3/5)(2/4).
        ProbabilityCase{"non-polar tie draws from i", {2, 3, 2, 3}, false, 0.4},
        // amin 2 < bmin 3: drawn from j's 3 + 3 taxa, m = 2 (from i: 0.2).
        ProbabilityCase{"non-polar smaller minority in i", {2, 4, 3, 3}, false, 0.4},
        ProbabilityCase{"single minority taxon", {2, 3, 1, 4}, false, 1.0},
        ProbabilityCase{"single minority taxon in i", {4, 1, 2, 3}, false, 1.0},
        // m = b1 = 3 > s = 2: X is 0, Y = (3/5)(2/4)(1/3).
        ProbabilityCase{"polar tie of derived counts", {2, 3, 2, 3}, true, 0.1},
        // b1 4 > a1 3: drawn from j, r = 4, s = 1, m = 3.
        ProbabilityCase{"polar more derived in j", {2, 3, 1, 4}, true, 0.4},
        ProbabilityCase{"polar one ancestral taxon is enough", {1, 3, 1, 3}, true, 0.25},
        ProbabilityCase{"polar no ancestral taxon", {0, 5, 2, 3}, true, 1.0},
        ProbabilityCase{"polar single derived taxon", {3, 1, 2, 3}, true, 1.0}),
    caseName<ProbabilityCase>);

TEST(PairProbability, ProductStaysZeroOnceTheStateIsExhausted) {
    // s = 1 with m = 3: the factors 0/4 and -1/3 must not turn X negative.
    EXPECT_DOUBLE_EQ(drawProbability(4, 1, 5, 3), 0.4);
    EXPECT_FALSE(std::signbit(drawProbability(0, 1, 5, 3)));
}

struct StatisticsCase {
    const char* name;
    double expected;
    double informative;
    std::int64_t incompatible;
    double ccsr;
    double deviate;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const StatisticsCase& c, std::ostream* out) { *out << c.name; }

class MatrixStatisticsRule : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(MatrixStatisticsRule, CorrectsTowardsZeroAndNeverFails) {
    const StatisticsCase& c = GetParam();
    MatrixStatistics s;
    s.expected = c.expected;
    s.informativePairs = c.informative;
    s.incompatiblePairs = c.incompatible;
    completeStatistics(s);
    EXPECT_NEAR(s.ccsr, c.ccsr, 1e-12) << c.name;
    EXPECT_NEAR(s.normalDeviate, c.deviate, 1e-12) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixStatisticsRule,
    ::testing::Values(
        // I <= S: D = 3.3 - 3 - 0.5; sigma^2 = (5 - 3.3) 3.3 / 5.
        StatisticsCase{"fewer than expected", 3.3, 5, 3, 3 / 3.3, -0.2 / std::sqrt(1.122)},
        // I > S: D = 1.2 - 2 + 0.5 (not - 0.4); sigma^2 = 0.8 * 1.2 / 2.
        StatisticsCase{"more than expected", 1.2, 2, 2, 2 / 1.2, -0.3 / std::sqrt(0.48)},
        StatisticsCase{"nothing informative", 0, 0, 0, 0, 0},
        StatisticsCase{"incompatible but nothing expected", 0, 0, 2, 0, 0},
        StatisticsCase{"no spread", 1, 1, 0, 0, 0}),
    caseName<StatisticsCase>);

// A data set as BRELLAN reads it, from the line after the header.
BinaryMatrix readData(const std::string& body, int taxa, int characters) {
    TextReader reader("header\n" + body);
    reader.skipLine();
    return readBrellanMatrix(reader, taxa, characters);
}

TEST(PairProbabilityOnData, CountsOnlyTaxaKnownInBothCharacters) {
    // The file ends inside taxon 5's record: its state for character 2 is the end-of-file
    // character. Over taxa 1 to 4 alone: r = s = 2, N = 4, m = 2, P = 1/3 in both orders.
    const BinaryMatrix data = readData("t1 00\nt2 01\nt3 10\nt4 11\nt5 1", 5, 2);
    const PairCounts counts = pairCounts(data, 0, 1);
    EXPECT_EQ(counts.a0 + counts.a1, 4);
    EXPECT_EQ(counts.b0 + counts.b1, 4);
    EXPECT_NEAR(pairProbability(data, 0, 1), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(pairProbability(data, 1, 0), 1.0 / 3.0, 1e-15);
}

TEST(PairProbabilityOnData, PolarCountsAreOrientedToAKnownAncestor) {
    // Character 1's ancestor is 1, so its ancestral state counts 2 taxa and its derived 3:
    // oriented (2, 3, 2, 3) gives 0.1. An unknown ancestor leaves the non-polar rule: 0.4.
    const std::string taxa = "t2 10\nt3 10\nt4 01\nt5 01\nt6 01\n";
    const BinaryMatrix known = readData("anc* 10\n" + taxa, 6, 2);
    const BinaryMatrix unknown = readData("anc* ?0\n" + taxa, 6, 2);
    EXPECT_NEAR(pairProbability(known, 0, 1), 0.1, 1e-15);
    EXPECT_NEAR(pairProbability(unknown, 0, 1), 0.4, 1e-15);
}

TEST(BrellanMatrices, EqualCodesGiveOneButStillCountIncompatibility) {
    // Characters 1 and 2 form one complex and are incompatible; 3 is compatible with both.
    const BinaryMatrix data =
        readData("a 000\nb 011\nc 101\nd 111\ncodes\n7 7 2\n", 4, 3);
    const BrellanMatrices m = computeMatrices(data);
    EXPECT_EQ(m.probabilities[0 * 3 + 1], 1.0);
    EXPECT_EQ(m.probabilities[1 * 3 + 0], 1.0);
    EXPECT_EQ(m.compatible[0 * 3 + 1], 0);
    EXPECT_EQ(m.statistics.incompatiblePairs, 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.probabilities[static_cast<std::size_t>(c * 4)], 1.0);
    EXPECT_EQ(m.minorityCounts, (std::vector<int>{2, 2, 1}));
}

TEST(BrellanMatrices, WithoutCodesEveryPairIsIndependentBeyondCharacter256) {
    // 300 characters: 1 and 257 would share an 8-bit code; without a codes statement they
    // are different characters and get a probability below 1.
    std::string body;
    for (const char* row : {"0011", "0101", "1010", "1100"}) {
        body += "t ";
        for (int c = 0; c < 300; ++c) body += row[c % 4 == 0 ? 0 : 1];
        body += "\n";
    }
    const BinaryMatrix data = readData(body, 4, 300);
    EXPECT_FALSE(data.codesGiven);
    EXPECT_LT(pairProbability(data, 0, 256), 1.0);
}

TEST(BrellanReading, KeepsTheConstraintCountAsGiven) {
    const BinaryMatrix listed = readData("a 01\nb 10\nconst\n2\n1 2\n", 2, 2);
    EXPECT_TRUE(listed.constraintsGiven);
    EXPECT_EQ(listed.constraints, (std::vector<std::int64_t>{1, 2}));

    const BinaryMatrix none = readData("a 01\nb 10\n", 2, 2);
    EXPECT_FALSE(none.constraintsGiven);

    const BinaryMatrix tooMany = readData("a 01\nb 10\nconst\n300\n1 2\n", 2, 2);
    EXPECT_EQ(tooMany.constraintCount, 300);
}


// The counts as the rule states them, symbol by symbol over the ordinary taxa.
PairCounts literalCounts(const BinaryMatrix& m, int i, int j) {
    PairCounts c;
    for (int t = m.firstOrdinaryTaxon(); t < m.taxonCount; ++t) {
        const char x = m.entry(t, i);
        const char y = m.entry(t, j);
        if (!isBinaryState(x) || !isBinaryState(y)) continue;
        (x == '0' ? c.a0 : c.a1) += 1;
        (y == '0' ? c.b0 : c.b1) += 1;
    }
    if (m.polar && isBinaryState(m.entry(0, i)) && isBinaryState(m.entry(0, j))) {
        if (m.entry(0, i) == '1') std::swap(c.a0, c.a1);
        if (m.entry(0, j) == '1') std::swap(c.b0, c.b1);
    }
    return c;
}

TEST(BrellanMatrices, AgreeWithTheLiteralCountsOnRandomMatrices) {
    RandomSource random(77);
    const char symbols[] = {'0', '1', '0', '1', '0', '1', '?', 'x'};
    for (int trial = 0; trial < 40; ++trial) {
        const int taxa = 4 + static_cast<int>(random.randomPosition(96));
        const int characters = 2 + static_cast<int>(random.randomPosition(8));
        std::string body;
        for (int t = 0; t < taxa; ++t) {
            body += t == 0 && trial % 2 == 0 ? "anc* " : "t ";
            for (int c = 0; c < characters; ++c) body += symbols[random.randomPosition(8) - 1];
            body += "\n";
        }
        const BinaryMatrix m = readData(body, taxa, characters);
        const BrellanMatrices result = computeMatrices(m);
        for (int i = 0; i < characters; ++i) {
            for (int j = 0; j < characters; ++j) {
                const bool oriented = m.polar && isBinaryState(m.entry(0, i)) &&
                                      isBinaryState(m.entry(0, j));
                const double expected = i == j ? 1.0 : pairProbability(literalCounts(m, i, j), oriented);
                ASSERT_EQ(result.probabilities[static_cast<std::size_t>(i * characters + j)], expected)
                    << "trial " << trial << " pair " << i << "," << j;
            }
        }
    }
}

}  // namespace
}  // namespace kelm
