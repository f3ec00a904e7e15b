#pragma once
// TUSKO's analysis: for each split, the eligible characters nested with it, in the data and in
// every trial of the permuted matrix, and the split nesting PTP and mean.
//
// A split and a character are nested when no taxon on the split's '0' side has '1' in the
// character, or no taxon on its '1' side has '0' (taxa the split leaves out, and '?' entries,
// count for neither): on bit sets, when the '0' side does not meet the '1'-set or the '1' side
// does not meet the '0'-set.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "common/random.h"
#include "programs/golven/nesting_matrix.h"
#include "programs/golven/trial_permutation.h"
#include "programs/zilk/split_file.h"

namespace kelm::tusko {

using golven::NestingMatrix;
using golven::SetView;

// The splits' sides, and the counting of a matrix's sets against them.
class SplitCounter {
public:
    SplitCounter(const NestingMatrix& matrix, const std::vector<std::string>& splits,
                 KernelSet kernels = kernelSet());

    // The characters counted (the eligible ones), one per slot of the sets.
    const std::vector<int>& slotCharacters() const { return slotCharacters_; }
    int splitCount() const { return static_cast<int>(sides_.size()); }
    // The nesting count of every split, into counts[0 .. splitCount()); no allocation.
    void count(const SetView& sets, std::int32_t* counts) const;

private:
    KernelSet kernels_;
    std::vector<int> slotCharacters_;
    std::vector<SplitSides> sides_;
};

struct SplitResult {
    std::int32_t observed = 0;
    std::int64_t extremeCount = 1;  // the data, and every trial with at least as many
    double mean = 0.0;              // the sum of count / N, in trial order
};

// The counts of the data, then of the trials; onCounts(line, counts) is called on the calling
// thread for the data (line 1) and each trial (line trial + 1), in order.
std::vector<SplitResult> analyseSplits(
    const NestingMatrix& matrix, const std::vector<std::string>& splits, bool holdMissing,
    std::int32_t trials, RandomSource& random,
    const std::function<void(std::int64_t, const std::vector<std::int32_t>&)>& onCounts = {},
    KernelSet kernels = kernelSet());

}  // namespace kelm::tusko
