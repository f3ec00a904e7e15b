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
// PermutedTrials runs this fast on a team of threads (work_team.h), batch after batch of trials,
// each batch in three steps: its draws, a trial to an item, each trial from the state of the random
// source it would start from (random_jump.h), with its permutations built at once; then each
// complex carries its characters through the batch's trials (complexes in parallel, trials in
// order); then each trial's count from the bit sets of its matrix. The steps of three batches
// run together (the draws of one, the carry of the one before, the counts of the one before
// that), so that no barrier waits on a single phase, and the calling thread folds the counts in
// trial order while the others work. Draws checked in order after each batch keep them exactly
// those of one thread.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/parallel.h"
#include "common/permutation_draws.h"
#include "common/random.h"
#include "common/random_jump.h"
#include "common/work_team.h"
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

void* allocateLarge(std::size_t bytes);

inline int taxonWords(int taxonCount) { return (taxonCount + 63) / 64; }

// Writes the sets of one column into slot `slot` of a record laid out as SetView reads it.
void writeColumnSets(std::span<const char> column, int slot, int slots, std::uint64_t* record);

// The sets of the data as read, for the slot characters `slotCharacters`.
std::vector<std::uint64_t> dataSets(const NestingMatrix& matrix, const std::vector<int>& slotCharacters);

// Megabytes of scratch, uninitialised, on large pages where the system gives them: a few page
// faults and unmappings instead of thousands.
template <typename T>
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t count) : data_(static_cast<T*>(allocateLarge(count * sizeof(T)))) {}
    T* get() const { return data_.get(); }
    T& operator[](std::size_t i) const { return data_.get()[i]; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> data_;
};

class PermutedTrials {
public:
    static constexpr std::size_t batchLimit = 128;  // trials drawn and counted together
    // The trials of two batches are counted and folded at once: a count's place (below) lies below
    // this.
    static constexpr std::size_t placeLimit = 2 * batchLimit;

    // `slotCharacters`: the characters the count looks at, one per slot, in slot order.
    PermutedTrials(const NestingMatrix& data, std::vector<ComplexMove> moves,
                   std::vector<int> slotCharacters);

    // Runs `trials` trials: count(view, worker, place) gives a trial's value from its sets (on
    // any thread, no allocation), fold(trial, place, value) takes them in trial order (trial from
    // 1) on the calling thread. `place`, below placeLimit, is the trial's alone until it is folded:
    // a count that has more to give than its value may leave it in storage of its own there.
    template <typename Count, typename Fold>
    void run(std::int64_t trials, RandomSource& random, Count count, Fold fold);

private:
    struct MoveSlots {
        std::size_t move = 0;
        std::vector<int> slots;  // the slots of its moved characters that the count reads
    };
    // A batch's storage; batch b uses buffer b % 2, as the steps of three batches overlap.
    // The permutations and records are megabytes, left uninitialised here: the workers first
    // touch them, in parallel, not the calling thread on its own.
    struct Batch {
        LargeBuffer<std::uint8_t> perms;     // per carried move and trial, the permutation: see permAt
        std::vector<RandomSource> starts, ends;    // per trial, the random source before and after its draws
        LargeBuffer<std::uint64_t> records;  // per trial, its sets
    };
    // A worker's own, on cache lines of its own.
    static constexpr std::size_t taxonLimit = 256;
    struct alignas(64) Scratch {
        DrawnPosition positions[taxonLimit];
        int perm[taxonLimit];
        int inverse[taxonLimit];
        std::uint8_t pool[taxonLimit];
        char before[taxonLimit];  // a column before a trial's permutation
    };

    // Trial t's permutations from `source`, which it leaves after the trial's draws.
    void drawTrial(Batch& batch, std::size_t t, RandomSource& source, Scratch& scratch) const;
    void drawInOrder(Batch& batch, std::size_t trials, RandomSource& random, Scratch& scratch) const;
    // The start of every trial, the first at `first`, each other a jump after the one before.
    void chain(Batch& batch, std::size_t trials, const RandomSource& first) const;
    // Draws again, in order, every trial that does not start where the one before ended;
    // `random` ends after the batch.
    void settle(Batch& batch, std::size_t trials, RandomSource& random, Scratch& scratch) const;
    void carry(Batch& batch, std::size_t trials, std::size_t chunk, Scratch& scratch);
    std::size_t permAt(std::size_t carried, std::size_t trial) const {
        return (carried * batchLimit + trial) * static_cast<std::size_t>(taxonCount_);
    }
    SetView view(const Batch& batch, std::size_t trial) const {
        return SetView{batch.records.get() + trial * recordWords_, slotCount_};
    }

    int taxonCount_;
    int slotCount_;
    std::size_t recordWords_;
    std::vector<ComplexMove> moves_;
    std::vector<int> carriedOf_;         // per move, its place in carried_, or -1
    std::vector<MoveSlots> carried_;     // the moves whose characters the count reads
    std::size_t carryChunks_ = 0;        // carried_ split into this many items of a step
    std::vector<char> columns_;          // per slot, the column of the trial last carried, padded
    std::vector<std::uint64_t> dataSets_;  // the record of the data as read
    Batch batches_[2];
    std::vector<Scratch> scratch_;       // per worker
    std::optional<RandomJump> jump_;     // over one trial's draws
};

template <typename Count, typename Fold>
void PermutedTrials::run(std::int64_t trials, RandomSource& random, Count count, Fold fold) {
    using Value = decltype(count(SetView{}, 0u, std::size_t{0}));
    constexpr auto limit = static_cast<std::int64_t>(batchLimit);
    WorkTeam team(static_cast<unsigned>(scratch_.size()));
    // With one worker the draws are made in order; with more, ahead, every trial taking as many.
    const bool ahead = team.size() > 1;
    std::vector<Value> values[2] = {std::vector<Value>(batchLimit), std::vector<Value>(batchLimit)};
    const std::int64_t batches = (trials + limit - 1) / limit;
    const auto buffer = [&](std::int64_t b) -> Batch& { return batches_[b % 2]; };
    const auto inRun = [&](std::int64_t b) { return b >= 0 && b < batches; };
    const auto size = [&](std::int64_t b) { return static_cast<std::size_t>(std::min(limit, trials - b * limit)); };
    const auto foldBatch = [&](std::int64_t b) {
        for (std::size_t t = 0; t < size(b); ++t) {
            fold(b * limit + static_cast<std::int64_t>(t) + 1, static_cast<std::size_t>(b % 2) * batchLimit + t,
                 values[b % 2][t]);
        }
    };
    if (ahead && batches > 0) chain(buffer(0), size(0), random);
    for (std::int64_t s = 0; s < batches + 2; ++s) {
        // Step s: the draws of batch s, the carry of batch s - 1, the counts of batch s - 2. The
        // calling thread folds batch s - 3 and chains the starts of batch s + 1, which shares its
        // buffer with batch s - 1 but not the parts that batch's carry reads. Steps 0 and 1 also
        // start the records of buffer s as the data: the slots no permutation moves keep them in
        // every trial.
        const std::size_t recordStarts = s < 2 ? batchLimit : 0;
        const std::size_t draws = inRun(s) ? (ahead ? size(s) : 1) : 0;
        const std::size_t carries = inRun(s - 1) ? carryChunks_ : 0;
        const std::size_t counts = inRun(s - 2) ? size(s - 2) : 0;
        auto item = [&](std::size_t i, unsigned worker) {
            Scratch& scratch = scratch_[worker];
            if (i < recordStarts) {
                std::copy(dataSets_.begin(), dataSets_.end(), buffer(s).records.get() + i * recordWords_);
                return;
            }
            i -= recordStarts;
            if (i < draws) {
                Batch& batch = buffer(s);
                if (!ahead) {
                    drawInOrder(batch, size(s), random, scratch);
                    return;
                }
                RandomSource source = batch.starts[i];
                drawTrial(batch, i, source, scratch);
                batch.ends[i] = source;
                return;
            }
            i -= draws;
            if (i < carries) {
                carry(buffer(s - 1), size(s - 1), i, scratch);
                return;
            }
            i -= carries;
            const std::size_t place = static_cast<std::size_t>((s - 2) % 2) * batchLimit + i;
            values[(s - 2) % 2][i] = count(view(buffer(s - 2), i), worker, place);
        };
        auto lead = [&] {
            if (inRun(s - 3)) foldBatch(s - 3);
            if (ahead && inRun(s + 1)) {
                // Where batch s ends when none of its draws is rejected.
                RandomSource next = buffer(s).starts[size(s) - 1];
                jump_->apply(next);
                chain(buffer(s + 1), size(s + 1), next);
            }
        };
        team.step(recordStarts + draws + carries + counts, item, lead);
        if (ahead && inRun(s)) {
            settle(buffer(s), size(s), random, scratch_[0]);
            if (inRun(s + 1) && !(buffer(s + 1).starts[0] == random)) chain(buffer(s + 1), size(s + 1), random);
        }
    }
    if (inRun(batches - 1)) foldBatch(batches - 1);
}

}  // namespace kelm::golven
