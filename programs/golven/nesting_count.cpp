#include "programs/golven/nesting_count.h"

#include <stdexcept>

namespace kelm::golven {

namespace {

int groupOf(char partition) {
    if (partition == '1') return 0;
    if (partition == '2') return 1;
    return 2;
}

// Nested pairs of slot i with the slots [begin, end). Built also for AVX2, chosen at run time
// on processors that have it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KELM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KELM_VECTOR_CLONES
#endif
template <int Words>
KELM_VECTOR_CLONES std::int64_t nestedWith(const SetView& sets, int i, int begin, int end) {
    std::uint64_t zeroI[Words], oneI[Words];
    for (int w = 0; w < Words; ++w) {
        zeroI[w] = sets.zero(w)[i];
        oneI[w] = sets.one(w)[i];
    }
    std::int64_t nested = 0;
    for (int j = begin; j < end; ++j) {
        std::uint64_t zeroMeetsOne = 0, oneMeetsZero = 0;
        for (int w = 0; w < Words; ++w) {
            zeroMeetsOne |= zeroI[w] & sets.one(w)[j];
            oneMeetsZero |= oneI[w] & sets.zero(w)[j];
        }
        nested += static_cast<std::int64_t>((zeroMeetsOne == 0) | (oneMeetsZero == 0));
    }
    return nested;
}

template <int Words>
bool nestedPair(const SetView& sets, int i, int j) {
    return nestedWith<Words>(sets, i, j, j + 1) != 0;
}

}  // namespace

char heldPartition(Treatment treatment) {
    if (treatment == Treatment::holdFirst) return '1';
    if (treatment == Treatment::holdSecond) return '2';
    return noPartition;
}

NestingCounter::NestingCounter(const NestingMatrix& matrix, Treatment treatment)
    : treatment_(treatment), words_(taxonWords(matrix.taxonCount)) {
    if (words_ > 2) throw std::logic_error("nesting counts hold at most 128 taxa");
    for (int g = 0; g < groupCount; ++g) {
        groupStart_[g] = static_cast<int>(slotCharacters_.size());
        for (int c = 0; c < matrix.characterCount; ++c) {
            const auto at = static_cast<std::size_t>(c);
            if (matrix.eligible[at] && groupOf(matrix.partitions[at]) == g) {
                slotCharacters_.push_back(c);
                slotGroup_.push_back(g);
            }
        }
    }
    groupStart_[groupCount] = static_cast<int>(slotCharacters_.size());
    const int slots = static_cast<int>(slotCharacters_.size());
    for (int i = 0; i < slots; ++i) {
        for (int j = i + 1; j < slots; ++j) {
            if (matrix.codes[static_cast<std::size_t>(slotCharacters_[static_cast<std::size_t>(i)])] ==
                matrix.codes[static_cast<std::size_t>(slotCharacters_[static_cast<std::size_t>(j)])]) {
                sameCode_.push_back({i, j});
            }
        }
    }
}

NestingCounts NestingCounter::count(const SetView& sets) const {
    return words_ <= 1 ? countWith<1>(sets) : countWith<2>(sets);
}

template <int Words>
NestingCounts NestingCounter::countWith(const SetView& sets) const {
    std::int64_t pairs[groupCount][groupCount] = {};
    const int slots = groupStart_[groupCount];
    for (int i = 0; i < slots; ++i) {
        const int g = slotGroup_[static_cast<std::size_t>(i)];
        for (int h = g; h < groupCount; ++h) {
            const int begin = h == g ? i + 1 : groupStart_[h];
            pairs[g][h] += nestedWith<Words>(sets, i, begin, groupStart_[h + 1]);
        }
    }
    // Characters of one complex are never compared: their nested pairs come off again.
    for (const SameCodePair& pair : sameCode_) {
        if (nestedPair<Words>(sets, pair.first, pair.second)) {
            --pairs[slotGroup_[static_cast<std::size_t>(pair.first)]][slotGroup_[static_cast<std::size_t>(pair.second)]];
        }
    }
    return slotsFrom(pairs);
}

NestingCounts NestingCounter::slotsFrom(const std::int64_t pairs[groupCount][groupCount]) const {
    std::int64_t total = 0;
    for (int g = 0; g < groupCount; ++g) {
        for (int h = g; h < groupCount; ++h) total += pairs[g][h];
    }
    const std::int64_t within1 = pairs[0][0], within2 = pairs[1][1];
    // Between partitions: the two symbols differ (a character without one counts as differing
    // from one with a symbol, not from another without).
    const std::int64_t between = total - within1 - within2 - pairs[2][2];
    NestingCounts counts;
    counts.total = static_cast<std::int32_t>(total);
    switch (treatment_) {
    case Treatment::ignore:
        break;
    case Treatment::permuteBoth:
        counts.slot1 = static_cast<std::int32_t>(within1);
        counts.slot2 = static_cast<std::int32_t>(within2);
        counts.slot3 = counts.total - counts.slot1 - counts.slot2;
        break;
    case Treatment::holdFirst:
        counts.slot1 = static_cast<std::int32_t>(between);
        counts.slot2 = static_cast<std::int32_t>(within2);
        break;
    case Treatment::holdSecond:
        counts.slot1 = static_cast<std::int32_t>(within1);
        counts.slot2 = static_cast<std::int32_t>(between);
        break;
    }
    return counts;
}

}  // namespace kelm::golven
