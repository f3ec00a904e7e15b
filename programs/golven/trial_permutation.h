#pragma once
// The trials of the nesting tests: every trial permutes the matrix left by the trial before.
//
// In a trial the characters are visited in ascending order; each one not yet done (not held by
// a partition, not moved with an earlier member of its complex) draws one permutation of the
// taxa (`drawPermutation`), makes its complex's missing entries (when they are held) and then
// the held taxa fixed points, and moves every character of its complex that is not held. So
// the draws of a trial, and their order, do not depend on the matrix, only the matrix depends
// on them.
//
// PermutedTrials runs this fast: the draws of a batch of trials are made on all cores, each trial
// from the state of the random source it would start from (random_jump.h); each complex then
// carries its characters through the batch's trials (complexes in parallel, trials in order);
// then each trial's count is taken on all cores from the bit sets of its matrix, and folded in
// trial order on the calling thread.

#include <algorithm>
#include <cstdint>
#include <span>
#include <optional>
#include <vector>

#include "common/parallel.h"
#include "common/permutation_draws.h"
#include "common/random.h"
#include "common/random_jump.h"
#include "programs/golven/nesting_matrix.h"

namespace kelm::golven {

// One permutation of a trial: drawn for `leader`, applied to `moved` (the leader first, then
// the later characters of its complex that are not held), with `fixedTaxa` kept in place in
// this order: the taxa missing in any character of the complex (when missing entries are held),
// then the held taxa, ascending each.
struct ComplexMove {
    int leader = 0;
    std::vector<int> moved;
    std::vector<int> fixedTaxa;
};

// The permutations of every trial, in drawing order. Characters whose partition symbol is
// `heldPartition` ('1', '2', or noPartition for none) never move.
std::vector<ComplexMove> planTrialMoves(const NestingMatrix& matrix, char heldPartition,
                                        bool holdMissing);

// The bit sets a count reads: per slot (a character the count looks at) and per 64-taxon word,
// its '0'-set and its '1'-set. Word w of a slot's '0'-set is at zero(w)[slot], of its '1'-set
// at one(w)[slot].
struct SetView {
    const std::uint64_t* words = nullptr;
    int slots = 0;
    const std::uint64_t* zero(int word) const { return words + static_cast<std::ptrdiff_t>(2 * word) * slots; }
    const std::uint64_t* one(int word) const { return words + static_cast<std::ptrdiff_t>(2 * word + 1) * slots; }
};

inline int taxonWords(int taxonCount) { return (taxonCount + 63) / 64; }

// Writes the sets of one column into slot `slot` of a record laid out as SetView reads it.
void writeColumnSets(std::span<const char> column, int slot, int slots, std::uint64_t* record);

// The sets of the data as read, for the slot characters `slotCharacters`.
std::vector<std::uint64_t> dataSets(const NestingMatrix& matrix, const std::vector<int>& slotCharacters);

class PermutedTrials {
public:
    static constexpr std::size_t batchLimit = 64;  // trials drawn and counted together

    // `slotCharacters`: the characters the count looks at, one per slot, in slot order.
    PermutedTrials(const NestingMatrix& data, std::vector<ComplexMove> moves,
                   std::vector<int> slotCharacters);

    // Runs `trials` trials: count(view, worker, slot) gives a trial's value from its sets (on
    // any thread, no allocation), fold(trial, slot, value) takes them in trial order (trial from
    // 1). `slot`, below batchLimit, is the trial's place in its batch: a count that has more to
    // give than its value may leave it in storage of its own at that place for the fold.
    template <typename Count, typename Fold>
    void run(std::int64_t trials, RandomSource& random, Count count, Fold fold);

private:
    struct MoveSlots {
        std::size_t move = 0;
        std::vector<int> slots;  // the slots of its moved characters that the count reads
    };
    struct Batch {
        std::vector<DrawnPosition> draws;  // per move and trial, taxonCount draws: see drawsAt
        std::size_t trials = 0;
    };

    void draw(Batch& batch, std::size_t trials, RandomSource& random) const;
    void drawAhead(Batch& batch, std::size_t trials, RandomSource& random, const RandomJump& jump) const;
    void carry(const Batch& batch);
    std::size_t scratchLength() const;  // ints of one worker's scratch
    // Where a trial's draws for a move start in a batch: a move's trials lie side by side, as
    // the move carries its characters through them.
    std::size_t drawsAt(std::size_t trial, std::size_t move) const {
        return (move * batchLimit + trial) * static_cast<std::size_t>(taxonCount_);
    }
    SetView view(std::size_t trial) const {
        return SetView{records_.data() + trial * recordWords_, slotCount_};
    }

    int taxonCount_;
    int slotCount_;
    std::size_t recordWords_;
    std::vector<ComplexMove> moves_;
    std::vector<MoveSlots> carried_;     // the moves whose characters the count reads
    std::vector<char> columns_;          // per slot, the column of the trial last carried, padded
    std::vector<std::uint64_t> records_; // per trial of a batch, its sets
    std::vector<int> scratch_;           // per worker: permutation, inverse, pool, column
};

template <typename Count, typename Fold>
void PermutedTrials::run(std::int64_t trials, RandomSource& random, Count count, Fold fold) {
    using Value = decltype(count(SetView{}, 0u, std::size_t{0}));
    std::vector<Value> values(batchLimit);
    // With more than a batch of trials and more than one worker the draws are made ahead on all
    // cores too; every trial of a run takes as many draws.
    const bool ahead = workerThreadCount() > 1 && trials > static_cast<std::int64_t>(batchLimit);
    std::optional<RandomJump> jump;
    if (ahead) jump.emplace(static_cast<std::uint64_t>(moves_.size()) * static_cast<std::uint64_t>(taxonCount_));
    Batch batch;
    for (std::int64_t done = 0; done < trials; done += static_cast<std::int64_t>(batch.trials)) {
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(batchLimit, trials - done));
        if (ahead) {
            drawAhead(batch, size, random, *jump);
        } else {
            draw(batch, size, random);
        }
        carry(batch);
        parallelFor(batch.trials, [&](std::size_t t, unsigned worker) { values[t] = count(view(t), worker, t); });
        for (std::size_t t = 0; t < batch.trials; ++t) {
            fold(done + static_cast<std::int64_t>(t) + 1, t, values[t]);
        }
    }
}

}  // namespace kelm::golven
