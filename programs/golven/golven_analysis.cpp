/*
 * Counts the nested pairs of the data, then those of each permuted trial, and condenses the trials
 * into four summaries. One counter serves both, so observed and random counts share the same slots
 * and treatment. Its slot order also shapes the bit sets of the data and of the trials.
 */
#include "programs/golven/golven_analysis.h"

#include <vector>

#include "programs/golven/trial_permutation.h"

namespace kelm::golven {

GolvenResult analyseNesting(const NestingMatrix& matrix, const GolvenSettings& settings,
                            RandomSource& random,
                            const std::function<void(std::int64_t, const NestingCounts&)>& onTrial) {
    const NestingCounter counter(matrix, settings.treatment, settings.kernels);
    const std::vector<int>& slots = counter.slotCharacters();
    const std::vector<std::uint64_t> data = dataSets(matrix, slots);
    GolvenResult result;
    result.observed = counter.count(SetView{data.data(), static_cast<int>(slots.size())});

    // Every pair of slots bounds all four counts. The product is formed in 64 bits: 50000 slots
    // give 2499950000 before halving, too much for 32 bits, and 1249975000 after.
    const auto pairs = static_cast<std::int64_t>(slots.size()) * (static_cast<std::int64_t>(slots.size()) - 1) / 2;
    const auto largest = static_cast<std::int32_t>(pairs);
    const NestingCounts& o = result.observed;
    SlotTally tallies[4] = {SlotTally(o.total, largest, settings.trials), SlotTally(o.slot1, largest, settings.trials),
                            SlotTally(o.slot2, largest, settings.trials), SlotTally(o.slot3, largest, settings.trials)};

    PermutedTrials trials(matrix, planTrialMoves(matrix, heldPartition(settings.treatment), settings.holdMissing),
                          slots);
    trials.run(
        settings.trials, random, [&](const SetView& sets, unsigned, std::size_t) { return counter.count(sets); },
        [&](std::int64_t trial, std::size_t, const NestingCounts& counts) {
            // Calling an empty std::function would throw, so the optional callback is tested
            // first.
            if (onTrial) onTrial(trial, counts);
            tallies[0].add(counts.total);
            tallies[1].add(counts.slot1);
            tallies[2].add(counts.slot2);
            tallies[3].add(counts.slot3);
        });
    for (std::size_t s = 0; s < 4; ++s) result.slots[s] = tallies[s].summary();
    return result;
}

}  // namespace kelm::golven
