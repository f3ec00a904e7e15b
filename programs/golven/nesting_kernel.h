#pragma once
// The nesting test on bit sets, run over a range of slots: the kernel of GOLVEN's pair count and
// TUSKO's split count. It has a portable and a native (AVX2) form with equal results.

#include <cstdint>

#include "common/cpu_features.h"
#include "programs/golven/trial_permutation.h"

namespace kelm::golven {

// The slots j in [begin, end) nested with a set pair of `words` (1 or 2) words: no bit of
// `zero` in j's '1'-set, or no bit of `one` in j's '0'-set.
std::int64_t countNested(KernelSet kernels, const SetView& sets, const std::uint64_t* zero,
                         const std::uint64_t* one, int words, int begin, int end);

}  // namespace kelm::golven
