/*
 * Checks the fast leQuesne computation against the step-by-step reference on generated matrices,
 * and against small cases whose counts can be worked out by hand. A comparison builds one matrix
 * from column strings and gives each computation its own RandomSource with the same seed, since
 * sampling advances the source. The remaining tests fix the boundary between enumerating
 * arrangements and sampling them, and the denominators that follow from it.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/binary_compatibility.h"
#include "common/random.h"
#include "programs/tarven/le_quesne.h"
#include "tests/tarven/literal_le_quesne.h"

namespace kelm::tarven {
namespace {

using reference::literalLeQuesne;

// ---- Fixtures ----

BinaryMatrix fromColumns(const std::vector<std::string>& columns, const std::string& ancestor = "") {
    // Needs at least one column, and columns of equal length, because entries are laid end to end,
    // one character after another. Codes run 1, 2, 3 and so on, so no two characters share a
    // complex until a test changes a code. An ancestor string holds one symbol per character.
    BinaryMatrix m;
    m.taxonCount = static_cast<int>(columns[0].size());
    m.characterCount = static_cast<int>(columns.size());
    for (const auto& column : columns) m.entries.insert(m.entries.end(), column.begin(), column.end());
    for (int c = 0; c < m.characterCount; ++c) m.codes.push_back(c + 1);
    if (!ancestor.empty()) {
        m.polar = m.ancestorApart = true;
        m.ancestor.assign(ancestor.begin(), ancestor.end());
    }
    return m;
}

void expectSame(const LeQuesneResult& fast, const LeQuesneResult& reference) {
    // The floating-point fields are compared without tolerance, so the fast computation must add
    // its terms in the reference's order. The decimals field is not compared because the reference
    // never sets it.
    EXPECT_EQ(fast.observed, reference.observed);
    EXPECT_EQ(fast.exact, reference.exact);
    EXPECT_EQ(fast.expected, reference.expected);
    EXPECT_EQ(fast.probability, reference.probability);
    EXPECT_EQ(fast.minimumProbability, reference.minimumProbability);
    EXPECT_EQ(fast.minimum, reference.minimum);
    EXPECT_EQ(fast.denominator, reference.denominator);
}

TEST(LeQuesne, AgreesWithTheRulesOnRandomMatrices) {
    std::mt19937 generator(4242);
    const char symbols[] = {'0', '1', '0', '1', '0', '1', '0', '1', '?', 'X'};
    int analysed = 0, exactSeen = 0;
    for (int round = 0; round < 40; ++round) {
        const int taxa = 4 + round % 9;
        const int characters = 3 + round % 6;
        std::uniform_int_distribution<int> pick(0, round % 4 == 0 ? 7 : 9);
        std::vector<std::string> columns(static_cast<std::size_t>(characters));
        for (auto& column : columns) {
            for (int t = 0; t < taxa; ++t) column.push_back(symbols[pick(generator)]);
        }
        std::string ancestor;
        for (int c = 0; round % 2 == 1 && c < characters; ++c) ancestor.push_back(symbols[pick(generator)]);
        BinaryMatrix m = fromColumns(columns, ancestor);
        if (round % 5 == 2) m.codes[1] = m.codes[0];  // a complex of two characters
        const LeQuesneData data(m);
        // With 7 trials, two ones and two zeros (6 arrangements) are enumerated, while two ones
        // and three zeros (10) are sampled.
        const std::int32_t trials = round % 3 == 0 ? 7 : 60;
        for (int c = 0; c < characters; ++c) {
            if (!data.informative()[c]) continue;
            SCOPED_TRACE("round " + std::to_string(round) + " character " + std::to_string(c));
            RandomSource fastSource(static_cast<std::uint64_t>(round));
            RandomSource referenceSource(static_cast<std::uint64_t>(round));
            const LeQuesneResult fast = leQuesne(data, c, trials, fastSource);
            expectSame(fast, literalLeQuesne(m, c, trials, referenceSource));
            // Equal results could hide an extra or missing draw; the next value from each source
            // shows that both were advanced alike.
            EXPECT_EQ(fastSource.next(), referenceSource.next()) << "draws made differ";
            ++analysed;
            exactSeen += fast.exact ? 1 : 0;
        }
    }
    EXPECT_GT(analysed, 60);
    EXPECT_GT(exactSeen, 10);
    EXPECT_LT(exactSeen, analysed - 10);
}

TEST(LeQuesne, ArrangementCountIsExact) {
    // 23 taxa with 2 zeros: the floating-point product gives 253.00000000000003.
    EXPECT_TRUE(binomial(23, 2) == 253);
    // A count equal to the limit still means enumeration. The rounded product would lie just above
    // 253 and tip this case into sampling.
    EXPECT_TRUE(useExactMode(binomial(23, 2), 253));
    EXPECT_FALSE(useExactMode(binomial(23, 2), 252));
    const Count128 middle = binomial(100, 50);
    EXPECT_EQ(static_cast<std::uint64_t>(middle / 1000000000000000ULL), 100891344545564ULL);
    EXPECT_EQ(static_cast<std::uint64_t>(middle % 1000000000000000ULL), 193334812497256ULL);
    EXPECT_FALSE(useExactMode(middle, 2147483647));
}

TEST(LeQuesne, ModeAndDenominator) {
    // One character with two ones and three zeros against two others.
    const BinaryMatrix m = fromColumns({"11000", "10100", "01010"});
    const LeQuesneData data(m);
    struct Case {
        std::int32_t trials;
        bool exact;
        std::int64_t denominator;
    };
    // Two ones among five taxa give 10 arrangements. Limits of 100 and 10 cover them, so the
    // denominator is 10; with 5 trials it is 5 + 1 = 6, the data counting as one more.
    for (const Case c : {Case{100, true, 10}, Case{10, true, 10}, Case{5, false, 6}}) {
        RandomSource random(1);
        const LeQuesneResult r = leQuesne(data, 0, c.trials, random);
        EXPECT_EQ(r.exact, c.exact) << c.trials;
        EXPECT_EQ(r.denominator, c.denominator) << c.trials;
        EXPECT_EQ(r.decimals, 1) << c.trials;
    }
}

TEST(LeQuesne, MinimumProbabilityStaysAProbability) {
    // Character 1 meets one character of each other split of four taxa, so every arrangement is
    // incompatible with exactly two: all trials and the data reach the minimum.
    const BinaryMatrix m = fromColumns({"0011", "1100", "0101", "0110"});
    const LeQuesneData data(m);
    RandomSource random(9);
    const LeQuesneResult r = leQuesne(data, 0, 5, random);
    EXPECT_FALSE(r.exact);
    EXPECT_EQ(r.minimum, 2);
    // The five trials and the data all score 2, so both frequencies are 6 out of 6. Leaving the
    // data out of either count would give 5/6.
    EXPECT_EQ(r.probability, 1.0);
    EXPECT_EQ(r.minimumProbability, 1.0);
    EXPECT_DOUBLE_EQ(r.expected, 2.0);
}

TEST(LeQuesne, ManyArrangementsCrossBatches) {
    // More arrangements or trials than one scoring batch holds: the sums still follow their order.
    struct Case {
        int taxa;
        std::int32_t trials;
        bool exact;
    };
    // Column 0 alternates, so 18 taxa have C(18,9) = 48620 arrangements, within 50000, while 20
    // taxa have 184756, far above 40000.
    for (const Case c : {Case{18, 50000, true}, Case{20, 40000, false}}) {
        std::vector<std::string> columns(4);
        for (int t = 0; t < c.taxa; ++t) {
            columns[0].push_back(t % 2 == 0 ? '0' : '1');
            columns[1].push_back(t % 3 == 0 ? '1' : (t == 5 ? '?' : '0'));
            columns[2].push_back(t < 7 ? '1' : '0');
            columns[3].push_back((t * 7) % 5 < 2 ? '1' : '0');
        }
        const BinaryMatrix m = fromColumns(columns, "0110");
        const LeQuesneData data(m);
        RandomSource fastSource(77), referenceSource(77);
        const LeQuesneResult fast = leQuesne(data, 0, c.trials, fastSource);
        EXPECT_EQ(fast.exact, c.exact);
        expectSame(fast, literalLeQuesne(m, 0, c.trials, referenceSource));
    }
}

}  // namespace
}  // namespace kelm::tarven
