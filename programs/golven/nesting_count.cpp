/*
 * Counts nested pairs of eligible characters and sorts them into the slots a treatment reports.
 * The constructor lays the characters out group by group and lists the pairs that share a code.
 * For each data set, count fills a triangle of group pairs, takes the nested pairs of equal code
 * off again and passes the triangle to slotsFrom. The sets given to count must follow the order of
 * slotCharacters.
 */
#include "programs/golven/nesting_count.h"

#include <map>
#include <stdexcept>

#include "programs/golven/nesting_kernel.h"

namespace kelm::golven {

namespace {

// Any symbol other than '1' and '2' falls into group 2, so such characters still count towards the
// total.
int groupOf(char partition) {
    if (partition == '1') return 0;
    if (partition == '2') return 1;
    return 2;
}

}  // namespace

char heldPartition(Treatment treatment) {
    if (treatment == Treatment::holdFirst) return '1';
    if (treatment == Treatment::holdSecond) return '2';
    return noPartition;
}

NestingCounter::NestingCounter(const NestingMatrix& matrix, Treatment treatment, KernelSet kernels)
    : treatment_(treatment), kernels_(kernels), words_(taxonWords(matrix.taxonCount)) {
    // The local arrays in count have two 64-bit words per set, which is where the limit of 128
    // comes from.
    if (words_ > 2) throw std::logic_error("nesting counts hold at most 128 taxa");
    // Each group becomes one contiguous range of slots. Four eligible characters in partitions 1,
    // 2, 1 and none give the slot order 0, 2, 1, 3 and group starts 0, 2, 3, 4.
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
    // The slots of each code, ascending, give the pairs i < j of equal codes without testing every
    // pair of slots.
    std::map<std::int64_t, std::vector<int>> slotsOfCode;
    const int slots = static_cast<int>(slotCharacters_.size());
    for (int i = 0; i < slots; ++i) {
        slotsOfCode[matrix.codes[static_cast<std::size_t>(slotCharacters_[static_cast<std::size_t>(i)])]].push_back(i);
    }
    // Slots 0, 2 and 5 of one code give the pairs (0,2), (0,5) and (2,5); a code with a single
    // slot gives none.
    for (const auto& [code, members] : slotsOfCode) {
        for (std::size_t a = 0; a < members.size(); ++a) {
            for (std::size_t b = a + 1; b < members.size(); ++b) sameCode_.push_back({members[a], members[b]});
        }
    }
}

NestingCounts NestingCounter::count(const SetView& sets) const {
    std::int64_t pairs[groupCount][groupCount] = {};
    const int slots = groupStart_[groupCount];
    // Slot i's own sets, gathered from the record's layout.
    const auto setsOf = [&](int i, std::uint64_t* zero, std::uint64_t* one) {
        for (int w = 0; w < words_; ++w) {
            zero[w] = sets.zero(w)[i];
            one[w] = sets.one(w)[i];
        }
    };
    std::uint64_t zero[2], one[2];
    for (int i = 0; i < slots; ++i) {
        setsOf(i, zero, one);
        const int g = slotGroup_[static_cast<std::size_t>(i)];
        for (int h = g; h < groupCount; ++h) {
            // Starting after i in its own group and at the beginning of later groups visits each
            // pair once, and only cells with g <= h are filled.
            const int begin = h == g ? i + 1 : groupStart_[h];
            pairs[g][h] += countNested(kernels_, sets, zero, one, words_, begin, groupStart_[h + 1]);
        }
    }
    // Characters of one complex are never compared: their nested pairs come off again.
    for (const SameCodePair& pair : sameCode_) {
        setsOf(pair.first, zero, one);
        // The range holds one slot, so the result tells whether this single pair was counted.
        // Since first < second and slots are ordered by group, the subtraction hits the same cell
        // as the addition.
        if (countNested(KernelSet::portable, sets, zero, one, words_, pair.second, pair.second + 1) != 0) {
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
        // Taken as the remainder, so the three slots add up to the total; pairs inside group 2 are
        // part of it, unlike in between. The numbers above give 10 - 3 - 2 = 5.
        counts.slot3 = counts.total - counts.slot1 - counts.slot2;
        break;
    // The held partition's own count gets no slot here; the between count takes its place, and
    // sectionsOf in the report depends on that arrangement.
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
