/*
 * Computes pair probabilities, compatibility flags and summary statistics for the characters of a
 * binary matrix. States are packed into bit sets, so that a pair is counted a word at a time.
 * Probabilities use sets of the ordinary taxa only, whereas compatibility uses sets built from the
 * whole matrix. computeMatrices builds both once and shares them among the pairs; pairCounts and
 * pairProbability serve a single pair and build their set on each call.
 */
#include "programs/brellan/matrices.h"

#include <bit>

#include "common/binary_compatibility.h"

namespace kelm {

namespace {

// State sets of the ordinary taxa only, for the counts of the probability model.
BinaryStateSets ordinaryTaxonSets(const BinaryMatrix& matrix) {
    // Rows before the first ordinary taxon are cut from each column, so taxon 0 of the set is row
    // `first` of the matrix.
    const int first = matrix.firstOrdinaryTaxon();
    BinaryStateSets sets(matrix.taxonCount - first, matrix.characterCount);
    for (int c = 0; c < matrix.characterCount; ++c) {
        sets.setCharacter(c, matrix.column(c).subspan(static_cast<std::size_t>(first)));
    }
    return sets;
}

// Only taxa known in both characters count, so a0 + a1 equals b0 + b1. For i = 0 0 1 ? and j = 0 1
// 1 1 the last taxon drops out, leaving a0 = 2, a1 = 1, b0 = 1, b1 = 2.
PairCounts countPair(const BinaryStateSets& sets, int i, int j) {
    PairCounts counts;
    for (int w = 0; w < sets.wordCount(); ++w) {
        const StateWord knownI = sets.zeros(i)[w] | sets.ones(i)[w];
        const StateWord knownJ = sets.zeros(j)[w] | sets.ones(j)[w];
        counts.a0 += std::popcount(sets.zeros(i)[w] & knownJ);
        counts.a1 += std::popcount(sets.ones(i)[w] & knownJ);
        counts.b0 += std::popcount(sets.zeros(j)[w] & knownI);
        counts.b1 += std::popcount(sets.ones(j)[w] & knownI);
    }
    return counts;
}

double probabilityFromCounts(const BinaryMatrix& matrix, const PairCounts& counts, int i, int j) {
    // Settles the diagonal too, as a character's code equals itself.
    if (matrix.codes[static_cast<std::size_t>(i)] == matrix.codes[static_cast<std::size_t>(j)]) {
        return 1.0;
    }
    // One ancestor entry other than 0 or 1 is enough to send the pair to the non-polar rule, even
    // in polar data.
    const bool oriented = matrix.polar && isBinaryState(matrix.ancestorState(i)) &&
                          isBinaryState(matrix.ancestorState(j));
    if (!oriented) return pairProbability(counts, false);
    return pairProbability(orientToAncestor(counts, matrix.ancestorState(i), matrix.ancestorState(j)),
                           true);
}

}  // namespace

PairCounts pairCounts(const BinaryMatrix& matrix, int i, int j) {
    return countPair(ordinaryTaxonSets(matrix), i, j);
}

double pairProbability(const BinaryMatrix& matrix, int i, int j) {
    return probabilityFromCounts(matrix, pairCounts(matrix, i, j), i, j);
}

BrellanMatrices computeMatrices(const BinaryMatrix& matrix) {
    const int n = matrix.characterCount;
    const auto cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    BrellanMatrices result;
    result.characterCount = n;
    result.probabilities.assign(cells, 1.0);
    result.compatible.assign(cells, 1);

    const BinaryStateSets ordinary = ordinaryTaxonSets(matrix);
    const BinaryStateSets all(matrix);  // the ancestor's row adds its pair in polar data
    // Fills the full square, both (i, j) and (j, i), as the file holds whole rows. The statistics
    // take only i < j, so each pair enters once and the diagonal not at all: 4 characters give 16
    // cells but 6 pairs.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                                   static_cast<std::size_t>(j);
            const double p = probabilityFromCounts(matrix, countPair(ordinary, i, j), i, j);
            result.probabilities[at] = p;
            if (i < j) accumulatePair(result.statistics, p);
            const bool incompatible = pairIncompatible(all, i, j);
            result.compatible[at] = incompatible ? 0 : 1;
            if (i < j && incompatible) ++result.statistics.incompatiblePairs;
        }
    }
    // Only after the loops, when every pair has been accumulated.
    completeStatistics(result.statistics);

    result.minorityCounts.resize(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) result.minorityCounts[static_cast<std::size_t>(c)] = minorityStateCount(matrix, c);
    return result;
}

}  // namespace kelm
