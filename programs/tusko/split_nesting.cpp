/*
 * Counts the characters nested with each split, first in the data and then in each permuted
 * matrix, and folds the trial counts into a tail count and a mean per split. The counter fixes the
 * order of splits and slots once, and the data sets, the permuted sets, the counts and the results
 * all follow that order.
 */
#include "programs/tusko/split_nesting.h"

#include <stdexcept>

#include "programs/golven/nesting_kernel.h"

namespace kelm::tusko {

SplitCounter::SplitCounter(const NestingMatrix& matrix, const std::vector<std::string>& splits,
                           KernelSet kernels)
    : kernels_(kernels) {
    // Each side of a split is a single 64-bit word, and splitSides ignores entries after the 64th,
    // so a larger matrix would be counted without its last taxa.
    if (golven::taxonWords(matrix.taxonCount) > 1) throw std::logic_error("split sets hold at most 64 taxa");
    for (int c = 0; c < matrix.characterCount; ++c) {
        if (matrix.eligible[static_cast<std::size_t>(c)]) slotCharacters_.push_back(c);
    }
    for (const std::string& row : splits) sides_.push_back(splitSides(row));
}

void SplitCounter::count(const SetView& sets, std::int32_t* counts) const {
    for (std::size_t s = 0; s < sides_.size(); ++s) {
        counts[s] = static_cast<std::int32_t>(
            golven::countNested(kernels_, sets, &sides_[s].zero, &sides_[s].one, 1, 0, sets.slots));
    }
}

std::vector<SplitResult> analyseSplits(
    const NestingMatrix& matrix, const std::vector<std::string>& splits, bool holdMissing,
    std::int32_t trials, RandomSource& random,
    const std::function<void(std::int64_t, const std::vector<std::int32_t>&)>& onCounts,
    KernelSet kernels) {
    const SplitCounter counter(matrix, splits, kernels);
    const auto splitCount = static_cast<std::size_t>(counter.splitCount());
    const std::vector<int>& slots = counter.slotCharacters();
    const std::vector<std::uint64_t> data = golven::dataSets(matrix, slots);

    std::vector<std::int32_t> line(splitCount);
    counter.count(SetView{data.data(), static_cast<int>(slots.size())}, line.data());
    std::vector<SplitResult> results(splitCount);
    for (std::size_t s = 0; s < splitCount; ++s) results[s].observed = line[s];
    if (onCounts) onCounts(1, line);

    // Each trial leaves its counts at its place until it is folded.
    std::vector<std::int32_t> placeCounts(golven::PermutedTrials::placeLimit * std::max<std::size_t>(splitCount, 1));
    golven::PermutedTrials permuted(matrix, golven::planTrialMoves(matrix, golven::noPartition, holdMissing), slots);
    permuted.run(
        trials, random,
        [&](const SetView& sets, unsigned, std::size_t at) {
            // Each place owns splitCount consecutive counts: with 3 splits, place 2 starts at
            // index 6. The buffer holds at least placeLimit entries even without splits, so taking
            // this address stays within it.
            counter.count(sets, &placeCounts[at * splitCount]);
            return 0;
        },
        [&](std::int64_t trial, std::size_t at, int) {
            const std::int32_t* counts = &placeCounts[at * splitCount];
            for (std::size_t s = 0; s < splitCount; ++s) {
                SplitResult& result = results[s];
                // Ties count as extreme, and extremeCount starts at 1 for the data. With 5
                // observed and trials of 5, 3 and 7, it ends at 3 and the mean at 5.
                if (counts[s] >= result.observed) ++result.extremeCount;
                result.mean += static_cast<double>(counts[s]) / static_cast<double>(trials);
            }
            if (onCounts) {
                // The one line buffer is refilled for each trial, so a callback that wants to keep
                // the counts has to copy them.
                line.assign(counts, counts + splitCount);
                onCounts(trial + 1, line);
            }
        });
    return results;
}

}  // namespace kelm::tusko
