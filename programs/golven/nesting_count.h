#pragma once
// GOLVEN's nesting count of a matrix: the nested pairs of eligible characters of different
// codes, in total and by partition treatment.
//
// A pair is nested when no taxon has '0' in one and '1' in the other, in one direction or the
// other: on bit sets, when the '0'-set of one does not meet the '1'-set of the other.

#include <cstdint>
#include <vector>

#include "common/cpu_features.h"
#include "programs/golven/nesting_matrix.h"
#include "programs/golven/trial_permutation.h"

namespace kelm::golven {

enum class Treatment : int { ignore = 0, permuteBoth = 1, holdFirst = 2, holdSecond = 3 };

// The counts of one matrix: T and the slots S1, S2, S3 whose meaning the treatment gives.
struct NestingCounts {
    std::int32_t total = 0;
    std::int32_t slot1 = 0;
    std::int32_t slot2 = 0;
    std::int32_t slot3 = 0;
    friend bool operator==(const NestingCounts&, const NestingCounts&) = default;
};

// The partition whose characters never move under a treatment ('1', '2' or noPartition).
char heldPartition(Treatment treatment);

class NestingCounter {
public:
    NestingCounter(const NestingMatrix& matrix, Treatment treatment, KernelSet kernels = kernelSet());

    // The characters counted (the eligible ones), one per slot of the sets counted.
    const std::vector<int>& slotCharacters() const { return slotCharacters_; }
    // The counts of the matrix whose sets `sets` holds; no allocation.
    NestingCounts count(const SetView& sets) const;

private:
    static constexpr int groupCount = 3;  // partition 1, partition 2, neither
    struct SameCodePair {
        int first = 0, second = 0;
    };

    NestingCounts slotsFrom(const std::int64_t pairs[groupCount][groupCount]) const;

    Treatment treatment_;
    KernelSet kernels_;
    int words_;
    std::vector<int> slotCharacters_;  // partition 1, then 2, then neither; ascending in each
    int groupStart_[groupCount + 1] = {};
    std::vector<int> slotGroup_;
    std::vector<SameCodePair> sameCode_;  // slot pairs never tested
};

}  // namespace kelm::golven
