#pragma once
// The kernel sets this machine can run, for tests that check every kernel against the plain
// rules: the portable one always, the native one where the processor has it.

#include <vector>

#include "common/cpu_features.h"

namespace kelm::testing {

inline std::vector<KernelSet> kernelSets() {
    std::vector<KernelSet> sets{KernelSet::portable};
    if (cpuFeatures().native) sets.push_back(KernelSet::native);
    return sets;
}

}  // namespace kelm::testing
