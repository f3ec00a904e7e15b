/*
 * Scores one character by the number of characters it is incompatible with, then compares that
 * score with those of its rearrangements. literalLeQuesne works on its own copy of the matrix and
 * rewrites one column for each arrangement, either walking through all of them or shuffling with
 * random draws. Entries that are not states stay at their taxa in both modes. Each score goes into
 * LiteralSums, whose totals become the expected value and the probabilities.
 */
#pragma once
// The Le Quesne rules followed step by step on symbols: the reference that the fast computation
// is checked against in the tests and timed against in the benchmarks.

#include <cstdint>
#include <vector>

#include "common/binary_compatibility.h"
#include "common/random.h"
#include "programs/tarven/le_quesne.h"

namespace kelm::tarven::reference {

inline bool literalIncompatible(const BinaryMatrix& m, int i, int j) {
    // Two characters are incompatible when all four pairs 00, 01, 10 and 11 occur: 0011 against
    // 0101 shows them all, 0011 against 0001 lacks 10. A polar ancestor counts as one more taxon.
    bool present[2][2] = {{false, false}, {false, false}};
    const auto note = [&](char a, char b) {
        if (isBinaryState(a) && isBinaryState(b)) present[a - '0'][b - '0'] = true;
    };
    for (int t = 0; t < m.taxonCount; ++t) note(m.entry(t, i), m.entry(t, j));
    if (m.polar) note(m.ancestorState(i), m.ancestorState(j));
    return present[0][0] && present[0][1] && present[1][0] && present[1][1];
}

inline int literalScore(const BinaryMatrix& m, int c) {
    int x = 0;
    for (int j = 0; j < m.characterCount; ++j) {
        // Equal codes skip the whole complex, which includes c itself.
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
        // Each score is divided before it is added; summing first and dividing once could round
        // differently and break the exact comparison in the tests.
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
inline void nextArrangement(std::vector<char>& a) {
    // Needs a "0" and a "1", and a successor to move to. A leading run of ones moves its last one
    // up: 11000 becomes 10100. Otherwise the first run of ones ends at p3 - 1; one moves to p3 and
    // the rest return to the start: 01100 becomes 10010.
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
inline void insertFixed(BinaryMatrix& m, int c, const std::vector<char>& saved) {
    const int n = m.taxonCount;
    // Taxa are taken in ascending order, so each insertion lands at its final place. With "?" at
    // the second taxon, 0100 becomes 0?10, and the padding "0" at the end drops off.
    for (int t = 0; t < n; ++t) {
        if (isBinaryState(saved[t])) continue;
        for (int s = n - 1; s > t; --s) m.setEntry(s, c, m.entry(s - 1, c));
        m.setEntry(t, c, saved[t]);
    }
}

inline LeQuesneResult literalLeQuesne(BinaryMatrix m, int c, std::int32_t trials, RandomSource& random) {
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
        // Colex order uses the first ones + zeros positions before any later one, so within these
        // r arrangements the padding stays "0".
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
            // A state that landed on a fixed taxon moves to the first taxon that lost its state,
            // then the fixed symbol returns. For saved 1?0 shuffled to ?10, the "1" goes back to
            // the first taxon.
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
        // The data joins the frequency here as it joined the tail above, but the expected value
        // remains the mean of the trials alone.
        if (sums.minimum == result.observed) sums.minimumFrequency += 1;
    }
    result.expected = sums.expected;
    result.probability = sums.tail / static_cast<double>(result.denominator);
    result.minimumProbability = sums.minimumFrequency / static_cast<double>(result.denominator);
    result.minimum = sums.minimum;
    return result;
}

}  // namespace kelm::tarven::reference
