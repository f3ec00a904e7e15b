#pragma once
// DESTRIMO's analysis: the incompatible pairs of the matrix counted within each partition and
// between partitions, for the labels as read and for the labels permuted among the characters
// once per trial.
//
// The matrix never changes, only the labels move, so the incompatible pairs are found once: per
// character, the later characters it is incompatible with, as a bit set. With the members of a
// partition as a bit set too, a within count is a sum of popcounts, and a trial costs a few
// thousand word operations instead of a pair test for every pair of a partition.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/cpu_features.h"
#include "common/multistate_compatibility.h"
#include "common/parallel.h"
#include "common/random.h"
#include "common/symbol_matrix.h"

namespace kelm::destrimo {

inline constexpr int maxPartitions = 5;

// The partition of a label: 0 to 4 for '1' to '5', -1 for any other label (no partition).
inline int partitionOf(char label) { return label >= '1' && label <= '5' ? label - '1' : -1; }

// The counted pairs found incompatible: pairs of informative characters with different codes.
class ConflictGraph {
public:
    ConflictGraph(const SymbolMatrix& matrix, std::span<const StateCount> counts);

    int characterCount() const { return characters_; }
    // 64-bit words of a set of characters.
    int words() const { return words_; }
    // The characters after i that i is incompatible with.
    const std::uint64_t* laterPartners(int i) const {
        return &partners_[static_cast<std::size_t>(i) * static_cast<std::size_t>(words_)];
    }
    // The incompatible pairs of the whole matrix.
    std::int64_t pairCount() const { return pairs_; }

private:
    int characters_ = 0;
    int words_ = 1;
    std::vector<std::uint64_t> partners_;
    std::int64_t pairs_ = 0;
};

using WithinCounts = std::array<std::int32_t, maxPartitions>;

// The members of the five partitions as bit sets, partition after partition (5 * words).
void partitionMembers(std::span<const std::int8_t> partitions, int words, std::uint64_t* members);

// The incompatible pairs whose two characters lie in the same partition, per partition.
WithinCounts withinCounts(const ConflictGraph& graph, const std::uint64_t* members,
                          KernelSet kernels = kernelSet());

// What a count is compared with, and how often a trial reached it.
struct CountResult {
    std::int64_t observed = 0;
    std::int64_t extremeCount = 1;  // trials as extreme as the data, plus the data
    double mean = 0.0;              // of the trials, added up as value / N in trial order
};

struct PartitionResults {
    std::int32_t trials = 1;
    int partitionCount = 2;       // K
    std::int64_t total = 0;       // M
    std::array<CountResult, maxPartitions> within;
    CountResult between;          // M - W1 - ... - WK

    double withinTailProbability(int k) const;
    double betweenTailProbability() const;
};

// The observed counts, then `trials` trials: each draws one permutation of the characters and
// hands the labels the trial before left on by it. A within count is extreme when it is not
// greater than the data's, the between count when it is not less. onTrial(n) is called on the
// calling thread after trial n (1-based) is counted, in order. The trials are counted on
// `workers` threads with the counting loop of `kernels`; the results depend on neither.
PartitionResults analysePartitions(const SymbolMatrix& matrix, std::span<const StateCount> counts,
                                   std::int32_t trials, RandomSource& random,
                                   const std::function<void(std::int64_t)>& onTrial = {},
                                   unsigned workers = workerThreadCount(),
                                   KernelSet kernels = kernelSet());

}  // namespace kelm::destrimo
