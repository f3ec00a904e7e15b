/*
 * Turns the state counts of a character pair into a probability and sums the pairs into matrix
 * statistics. Polar counts pass through orientToAncestor before pairProbability is called with
 * oriented set; accumulatePair then takes each probability, and completeStatistics needs the
 * finished sums and the observed count.
 */
#include "programs/brellan/pair_probability.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelm {

namespace {

// The zero test comes before the division, so with favourable no larger than total the divisor
// stays positive. For 3 of 5 and m = 2 the product is 3/5 * 2/4 = 0.3.
double productOfDraws(int favourable, int total, int m) {
    double product = 1.0;
    for (int k = 0; k < m; ++k) {
        if (favourable - k <= 0) return 0.0;
        product *= static_cast<double>(favourable - k) / static_cast<double>(total - k);
    }
    return product;
}

}  // namespace

double drawProbability(int r, int s, int total, int m) {
    return productOfDraws(s, total, m) + productOfDraws(r, total, m);
}

PairCounts orientToAncestor(PairCounts counts, char ancestorI, char ancestorJ) {
    if (ancestorI == '1') std::swap(counts.a0, counts.a1);
    if (ancestorJ == '1') std::swap(counts.b0, counts.b1);
    return counts;
}

double pairProbability(const PairCounts& c, bool oriented) {
    const int na = c.a0 + c.a1;
    const int nb = c.b0 + c.b1;
    if (oriented) {
        if (!(c.a1 > 1 && c.b1 > 1 && c.a0 > 0 && c.b0 > 0)) return 1.0;
        // The character with more derived taxa is drawn from (i on a tie).
        if (c.a1 < c.b1) return drawProbability(c.b1, c.b0, nb, c.a1);
        return drawProbability(c.a1, c.a0, na, c.b1);
    }
    if (!(c.a0 > 1 && c.a1 > 1 && c.b0 > 1 && c.b1 > 1)) return 1.0;
    // Drawn from the character with the larger minority (i on a tie), as many taxa as the
    // other's minority.
    const int aMinority = std::min(c.a0, c.a1);
    const int bMinority = std::min(c.b0, c.b1);
    const bool fromJ = aMinority < bMinority;
    // With a0 = 3, a1 = 5, b0 = 6, b1 = 2 the minorities are 3 and 2, so two taxa are drawn from
    // i: 3/8 * 2/7 + 5/8 * 4/7 = 0.464.
    const int m = fromJ ? aMinority : bMinority;
    if (m < 2) return 1.0;
    return fromJ ? drawProbability(c.b1, c.b0, nb, m) : drawProbability(c.a1, c.a0, na, m);
}

void accumulatePair(MatrixStatistics& statistics, double p) {
    const double q = 1.0 - p;
    if (q > 0.0) statistics.informativePairs += 1.0;
    statistics.expected += q;
}

void completeStatistics(MatrixStatistics& s) {
    const double observed = static_cast<double>(s.incompatiblePairs);
    s.ccsr = s.expected > 0.0 ? observed / s.expected : 0.0;
    const double difference = s.expected - observed;
    const double corrected = observed <= s.expected ? difference - 0.5 : difference + 0.5;
    s.normalDeviate = 0.0;
    if (s.informativePairs <= 0.0 || s.expected <= 0.0) return;
    // For S = 10, I = 6 and K = 40 the variance is 30 * 10 / 40 = 7.5 and the deviate 3.5 / 2.739
    // = 1.278; a positive deviate means fewer incompatible pairs than expected.
    const double variance = (s.informativePairs - s.expected) * s.expected / s.informativePairs;
    if (variance > 0.0) s.normalDeviate = corrected / std::sqrt(variance);
}

}  // namespace kelm
