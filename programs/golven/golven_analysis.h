#pragma once
// GOLVEN's analysis: the nesting counts of the data and of every trial, and their summaries.

#include <array>
#include <cstdint>
#include <functional>

#include "common/cpu_features.h"
#include "common/random.h"
#include "programs/golven/nesting_count.h"
#include "programs/golven/nesting_matrix.h"
#include "programs/golven/nesting_summary.h"

namespace kelm::golven {

struct GolvenSettings {
    Treatment treatment = Treatment::ignore;
    bool holdMissing = false;
    std::int32_t trials = 1;
    KernelSet kernels = kernelSet();
};

struct GolvenResult {
    NestingCounts observed;
    std::array<SlotSummary, 4> slots;  // T, S1, S2, S3
};

// The data's counts, then the trials; onTrial(trial, counts) is called in trial order (trial
// from 1) on the calling thread, before the trial is added to the summaries.
GolvenResult analyseNesting(const NestingMatrix& matrix, const GolvenSettings& settings,
                            RandomSource& random,
                            const std::function<void(std::int64_t, const NestingCounts&)>& onTrial = {});

}  // namespace kelm::golven
