#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/binary_compatibility.h"
#include "common/random.h"
#include "programs/tarven/le_quesne.h"

namespace kelm::tarven {
namespace {

// ---- The rules followed step by step on symbols: the reference for the fast computation. ----

bool literalIncompatible(const BinaryMatrix& m, int i, int j) {
    bool present[2][2] = {{false, false}, {false, false}};
    const auto note = [&](char a, char b) {
        if (isBinaryState(a) && isBinaryState(b)) present[a - '0'][b - '0'] = true;
    };
    for (int t = 0; t < m.taxonCount; ++t) note(m.entry(t, i), m.entry(t, j));
    if (m.polar) note(m.ancestorState(i), m.ancestorState(j));
    return present[0][0] && present[0][1] && present[1][0] && present[1][1];
}

int literalScore(const BinaryMatrix& m, int c) {
    int x = 0;
    for (int j = 0; j < m.characterCount; ++j) {
        if (m.codes[j] != m.codes[c] && literalIncompatible(m, c, j)) ++x;
    }
    return x;
}

struct LiteralSums {
    double count;
    int observed;
    int minimum;
    double expected = 0, tail = 0, minimumFrequency = 0;
    void add(int x) {
        expected += x / count;
        if (x < minimum) {
            minimum = x;
            minimumFrequency = 0;
        }
        if (x == minimum) minimumFrequency += 1;
        if (x <= observed) tail += 1;
    }
};

// The next arrangement: the sets of positions holding "1" in colex order.
void nextArrangement(std::vector<char>& a) {
    const int n = static_cast<int>(a.size());
    int p0 = 0, p1 = 0;
    while (a[p0] != '0') ++p0;
    while (a[p1] != '1') ++p1;
    if (p0 > 0) {
        a[p0] = '1';
        a[p0 - 1] = '0';
        return;
    }
    int p3 = p1 + 1;
    while (p3 < n && a[p3] != '0') ++p3;
    int k = 0;
    for (int t = 0; t <= p3; ++t) k += a[t] == '1' ? 1 : 0;
    a[p3] = '1';
    for (int t = 0; t < p3; ++t) a[t] = '0';
    for (int t = 0; t < k - 1; ++t) a[t] = '1';
}

// Entries that are not states go back to their taxa, shifting the arrangement's values on.
void insertFixed(BinaryMatrix& m, int c, const std::vector<char>& saved) {
    const int n = m.taxonCount;
    for (int t = 0; t < n; ++t) {
        if (isBinaryState(saved[t])) continue;
        for (int s = n - 1; s > t; --s) m.setEntry(s, c, m.entry(s - 1, c));
        m.setEntry(t, c, saved[t]);
    }
}

LeQuesneResult literalLeQuesne(BinaryMatrix m, int c, std::int32_t trials, RandomSource& random) {
    const int n = m.taxonCount;
    std::vector<char> saved(m.column(c).begin(), m.column(c).end());
    int ones = 0, zeros = 0;
    for (char s : saved) {
        ones += s == '1';
        zeros += s == '0';
    }
    double a = 1, b = 1;
    for (int i = ones + zeros; i >= zeros + 1; --i) a *= i;
    for (int i = 1; i <= ones; ++i) b *= i;
    const double r = a / b;

    LeQuesneResult result;
    result.observed = literalScore(m, c);
    result.exact = !(trials < r);
    const double count = result.exact ? r : trials;
    result.denominator = result.exact ? static_cast<std::int64_t>(r) : std::int64_t{trials} + 1;
    LiteralSums sums{count, result.observed, m.characterCount};
    if (result.exact) {
        std::vector<char> arrangement(static_cast<std::size_t>(n), '0');
        for (int t = 0; t < ones; ++t) arrangement[t] = '1';
        for (double number = 1;; number += 1) {
            for (int t = 0; t < n; ++t) m.setEntry(t, c, arrangement[t]);
            if (ones + zeros < n) insertFixed(m, c, saved);
            sums.add(literalScore(m, c));
            if (!(number < r)) break;
            nextArrangement(arrangement);
        }
    } else {
        sums.tail = 1;
        for (int trial = 0; trial < trials; ++trial) {
            const std::vector<int> perm = drawPermutation(random, n);
            for (int t = 0; t < n; ++t) m.setEntry(t, c, saved[perm[t]]);
            for (int i = 0; i < n; ++i) {
                if (isBinaryState(saved[i])) continue;
                if (isBinaryState(m.entry(i, c))) {
                    for (int k = 0; k < n; ++k) {
                        if (isBinaryState(saved[k]) && !isBinaryState(m.entry(k, c))) {
                            m.setEntry(k, c, m.entry(i, c));
                            break;
                        }
                    }
                }
                m.setEntry(i, c, saved[i]);
            }
            sums.add(literalScore(m, c));
        }
        if (sums.minimum == result.observed) sums.minimumFrequency += 1;
    }
    result.expected = sums.expected;
    result.probability = sums.tail / static_cast<double>(result.denominator);
    result.minimumProbability = sums.minimumFrequency / static_cast<double>(result.denominator);
    result.minimum = sums.minimum;
    return result;
}

// ---- Fixtures ----

BinaryMatrix fromColumns(const std::vector<std::string>& columns, const std::string& ancestor = "") {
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
        const std::int32_t trials = round % 3 == 0 ? 7 : 60;
        for (int c = 0; c < characters; ++c) {
            if (!data.informative()[c]) continue;
            SCOPED_TRACE("round " + std::to_string(round) + " character " + std::to_string(c));
            RandomSource fastSource(static_cast<std::uint64_t>(round));
            RandomSource referenceSource(static_cast<std::uint64_t>(round));
            const LeQuesneResult fast = leQuesne(data, c, trials, fastSource);
            expectSame(fast, literalLeQuesne(m, c, trials, referenceSource));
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
