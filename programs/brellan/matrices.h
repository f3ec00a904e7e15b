#pragma once
// BRELLAN's computation on an in-memory binary matrix: the pair probability and compatibility
// matrices, the matrix statistics and the minority-state counts.

#include <cstdint>
#include <vector>

#include "common/binary_matrix.h"
#include "programs/brellan/pair_probability.h"

namespace kelm {

struct BrellanMatrices {
    int characterCount = 0;
    std::vector<double> probabilities;     // row-major P(i, j)
    std::vector<std::uint8_t> compatible;  // row-major, 1 compatible
    std::vector<int> minorityCounts;
    MatrixStatistics statistics;
};

// Counts of the pair over the ordinary taxa (the ancestor never counts) whose entries in both
// characters are "0" or "1".
PairCounts pairCounts(const BinaryMatrix& matrix, int i, int j);

// P(i, j): 1 for equal codes, otherwise by the polar or non-polar rule.
double pairProbability(const BinaryMatrix& matrix, int i, int j);

BrellanMatrices computeMatrices(const BinaryMatrix& matrix);

}  // namespace kelm
