#pragma once
// The chance that two binary characters are compatible by chance, and the matrix statistics
// built from it: the expected (S) and observed (I) numbers of incompatible pairs, the matrix
// CCSR (I / S) and normal deviate.

#include <cstdint>

namespace kelm {

// Counts of a pair (i, j) over the taxa taking part whose entries in both characters are
// "0" or "1": a0, a1 by i's state, b0, b1 by j's state.
struct PairCounts {
    int a0 = 0;
    int a1 = 0;
    int b0 = 0;
    int b1 = 0;
};

// X + Y: the chance that m taxa drawn without replacement from N all carry the state counted by
// s, plus the same for r. Factors are formed in the order of k; the product stays 0 once a
// factor reaches 0.
double drawProbability(int r, int s, int total, int m);

// P(i, j) for characters of different codes. oriented: polar data whose ancestor entries of
// both characters are known, the counts already exchanged so that a0, b0 count the ancestral
// state.
double pairProbability(const PairCounts& counts, bool oriented);

// Orients the counts of polar data to the ancestor's states ('0' or '1').
PairCounts orientToAncestor(PairCounts counts, char ancestorI, char ancestorJ);

struct MatrixStatistics {
    double expected = 0.0;               // S: expected number of incompatible pairs
    double informativePairs = 0.0;       // K: pairs whose probability is below 1
    std::int64_t incompatiblePairs = 0;  // I: observed number of incompatible pairs
    double ccsr = 0.0;
    double normalDeviate = 0.0;
};

// Adds pair (i < j) of probability p to S and K.
void accumulatePair(MatrixStatistics& statistics, double p);

// The CCSR and the normal deviate from S, K and I. The deviate is corrected by one half
// towards zero; where it is undefined (K = 0, S = 0, no spread) it is 0, as is the CCSR for
// S = 0.
void completeStatistics(MatrixStatistics& statistics);

}  // namespace kelm
