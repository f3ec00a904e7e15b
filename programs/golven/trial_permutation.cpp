/*
 * Plans one permutation per complex, draws these trial by trial, and applies them to padded copies
 * of the columns, from which each trial's bit sets are written. A move whose characters the count
 * does not read is still drawn, so the random source advances alike whichever slots are counted.
 * The columns keep the state of the trial last carried, so trials and batches must be carried in
 * order. Draws made ahead start from predicted states, and settle must put them right before carry
 * reads their permutations.
 */
#include "programs/golven/trial_permutation.h"

#include <map>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/binary_matrix.h"

namespace kelm::golven {

std::vector<ComplexMove> planTrialMoves(const NestingMatrix& matrix, char heldPartition,
                                        bool holdMissing) {
    const auto characters = static_cast<std::size_t>(matrix.characterCount);
    const auto taxa = static_cast<std::size_t>(matrix.taxonCount);
    const auto isHeld = [&](std::size_t c) {
        return heldPartition != noPartition && matrix.partitions[c] == heldPartition;
    };
    // Keyed by code, so codes may be any integers; each list ascends because c does.
    std::map<std::int64_t, std::vector<int>> complexes;
    for (std::size_t c = 0; c < characters; ++c) complexes[matrix.codes[c]].push_back(static_cast<int>(c));

    std::vector<bool> done(characters, false);
    std::vector<char> fixed(taxa);
    std::vector<ComplexMove> moves;
    for (std::size_t c = 0; c < characters; ++c) {
        // Neither case adds a move, so neither takes draws. With codes 1 2 1 2 and character 0
        // held, character 1 leads {1, 3}, character 2 leads {2}, and character 3 is already done.
        if (done[c] || isHeld(c)) continue;
        const std::vector<int>& members = complexes[matrix.codes[c]];
        ComplexMove move;
        move.leader = static_cast<int>(c);
        for (const int member : members) {
            const auto m = static_cast<std::size_t>(member);
            // Members below c are all held here: a movable one would have led the complex and
            // marked c done.
            if (m < c || isHeld(m)) continue;
            move.moved.push_back(member);
            done[m] = true;
        }
        std::fill(fixed.begin(), fixed.end(), 0);
        if (holdMissing) {
            // Held members count too, so a '?' in any column of the complex fixes that taxon for
            // all of them. As the '?' then stay in their rows, the plan made once from the data
            // fits every later trial.
            for (const int member : members) {
                const auto column = matrix.column(member);
                for (std::size_t t = 0; t < taxa; ++t) fixed[t] |= static_cast<char>(column[t] == missingEntry);
            }
            for (std::size_t t = 0; t < taxa; ++t) {
                if (fixed[t]) move.fixedTaxa.push_back(static_cast<int>(t));
            }
        }
        // Testing `fixed` keeps a taxon that is both missing and held from being listed twice:
        // missing {3} and held {1, 3} give 3, 1.
        for (std::size_t t = 0; t < taxa; ++t) {
            if (matrix.held[t] && !fixed[t]) move.fixedTaxa.push_back(static_cast<int>(t));
        }
        moves.push_back(std::move(move));
    }
    return moves;
}

// The caller owns the block and releases it with std::free, as LargeBuffer does.
void* allocateLarge(std::size_t bytes) {
    constexpr std::size_t largePage = std::size_t{2} << 20, cacheLine = 64;
    // A buffer below a few large pages stays on small ones: a large page is cleared whole on its
    // first touch.
    const bool large = bytes >= 2 * largePage;
    const std::size_t alignment = large ? largePage : cacheLine;
    // Rounded up to a multiple of the alignment, and never zero: 100 bytes become 128, and 0 bytes
    // become 64.
    const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + alignment - 1) / alignment * alignment;
    void* memory = std::aligned_alloc(alignment, rounded);
    if (memory == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    if (large) madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: on small pages the buffer works as well
#endif
    return memory;
}

// A missing entry sets no bit in either set, so it never speaks against nesting. The column 0 1 ?
// 1 gives '0'-set 0001 and '1'-set 1010.
void writeColumnSets(std::span<const char> column, int slot, int slots, std::uint64_t* record) {
    const int words = taxonWords(static_cast<int>(column.size()));
    for (int w = 0; w < words; ++w) {
        std::uint64_t zero = 0, one = 0;
        const std::size_t begin = static_cast<std::size_t>(w) * 64;
        const std::size_t end = std::min(column.size(), begin + 64);
        for (std::size_t t = begin; t < end; ++t) {
            const std::uint64_t bit = std::uint64_t{1} << (t - begin);
            if (column[t] == stateZero) zero |= bit;
            if (column[t] == stateOne) one |= bit;
        }
        // The same word of all slots lies together, so that the count can run along neighbouring
        // slots. With 10 slots, word 1 of slot 3 goes to 23 for '0' and 33 for '1'.
        record[static_cast<std::size_t>(2 * w) * static_cast<std::size_t>(slots) + static_cast<std::size_t>(slot)] = zero;
        record[static_cast<std::size_t>(2 * w + 1) * static_cast<std::size_t>(slots) + static_cast<std::size_t>(slot)] = one;
    }
}

namespace {

// writeColumnSets for a column padded with blanks to a multiple of 16 entries.
void writePaddedColumnSets(const char* column, int taxa, int slot, int slots, std::uint64_t* record) {
#if defined(__SSE2__)
    const auto at = [&](int set, int word) {
        return static_cast<std::size_t>(2 * word + set) * static_cast<std::size_t>(slots) + static_cast<std::size_t>(slot);
    };
    std::uint64_t zero = 0, one = 0;
    int word = 0;
    const __m128i zeros = _mm_set1_epi8(stateZero), ones = _mm_set1_epi8(stateOne);
    // The last load may read past `taxa`, which the padding makes possible; blanks match neither
    // state and set no bit. For 70 taxa the last block covers entries 64 to 79.
    for (int t = 0; t < taxa; t += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + t));
        const int shift = t % 64;
        zero |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zeros)))) << shift;
        one |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, ones)))) << shift;
        // A word is complete after its fourth block or at the end of the column: with 70 taxa,
        // word 0 is stored after the block at 48 and word 1 after the block at 64.
        if (shift == 48 || t + 16 >= taxa) {
            record[at(0, word)] = zero;
            record[at(1, word)] = one;
            zero = one = 0;
            ++word;
        }
    }
#else
    writeColumnSets(std::span<const char>(column, static_cast<std::size_t>(taxa)), slot, slots, record);
#endif
}

std::size_t paddedLength(int taxa) { return (static_cast<std::size_t>(taxa) + 15) / 16 * 16; }

// A permutation of at most 256 taxa as bytes; apart, so that the copy runs in vector registers.
void storeAsBytes(const int* __restrict perm, std::size_t taxa, std::uint8_t* __restrict bytes) {
    // Indices up to 255 fit a byte; the constructor refuses more than 256 taxa.
    for (std::size_t k = 0; k < taxa; ++k) bytes[k] = static_cast<std::uint8_t>(perm[k]);
}

}  // namespace

std::vector<std::uint64_t> dataSets(const NestingMatrix& matrix, const std::vector<int>& slotCharacters) {
    const int slots = static_cast<int>(slotCharacters.size());
    // Room for at least one slot, the same length as recordWords_, because run copies this vector
    // whole into a trial's record.
    std::vector<std::uint64_t> sets(2 * static_cast<std::size_t>(taxonWords(matrix.taxonCount)) *
                                    static_cast<std::size_t>(std::max(slots, 1)));
    for (int s = 0; s < slots; ++s) {
        writeColumnSets(matrix.column(slotCharacters[static_cast<std::size_t>(s)]), s, slots, sets.data());
    }
    return sets;
}

PermutedTrials::PermutedTrials(const NestingMatrix& data, std::vector<ComplexMove> moves,
                               std::vector<int> slotCharacters)
    : taxonCount_(data.taxonCount), slotCount_(static_cast<int>(slotCharacters.size())),
      recordWords_(2 * static_cast<std::size_t>(taxonWords(data.taxonCount)) *
                   static_cast<std::size_t>(std::max(slotCount_, 1))),
      moves_(std::move(moves)) {
    // Comes before any drawing, since the scratch arrays and the byte permutations have room for
    // no more taxa.
    if (taxonCount_ > static_cast<int>(taxonLimit)) throw std::logic_error("trial permutations hold at most 256 taxa");
    const auto taxa = static_cast<std::size_t>(taxonCount_);
    const std::size_t stride = paddedLength(taxonCount_);
    std::vector<int> slotOf(static_cast<std::size_t>(data.characterCount), -1);
    // The padding stays blank for good, as carry rewrites only the first `taxa` entries of a
    // column.
    columns_.assign(slotCharacters.size() * stride, ' ');
    for (std::size_t s = 0; s < slotCharacters.size(); ++s) {
        slotOf[static_cast<std::size_t>(slotCharacters[s])] = static_cast<int>(s);
        const auto column = data.column(slotCharacters[s]);
        std::copy(column.begin(), column.end(), columns_.begin() + static_cast<std::ptrdiff_t>(s * stride));
    }
    carriedOf_.assign(moves_.size(), -1);
    for (std::size_t m = 0; m < moves_.size(); ++m) {
        MoveSlots carried{m, {}};
        for (const int c : moves_[m].moved) {
            if (slotOf[static_cast<std::size_t>(c)] >= 0) carried.slots.push_back(slotOf[static_cast<std::size_t>(c)]);
        }
        if (carried.slots.empty()) continue;
        carriedOf_[m] = static_cast<int>(carried_.size());
        carried_.push_back(std::move(carried));
    }
    // Items of a few complexes each: small enough to share out evenly, and each writing a run of
    // neighbouring slots of the records.
    constexpr std::size_t complexesPerItem = 8;
    // 20 carried moves make 3 items. No carried moves make none, so run never calls carry, which
    // divides by this number.
    carryChunks_ = (carried_.size() + complexesPerItem - 1) / complexesPerItem;

    dataSets_ = dataSets(data, slotCharacters);
    for (Batch& batch : batches_) {
        batch.perms = LargeBuffer<std::uint8_t>(carried_.size() * batchLimit * taxa);
        batch.starts.resize(batchLimit);
        batch.ends.resize(batchLimit);
        batch.records = LargeBuffer<std::uint64_t>(batchLimit * recordWords_);
    }
    scratch_.resize(workerThreadCount());
    // One jump spans the draws of a whole trial when none is rejected, for example 30 moves of 40
    // taxa, 1200. It is needed only where trials are drawn ahead by several workers.
    if (scratch_.size() > 1) jump_.emplace(static_cast<std::uint64_t>(moves_.size()) * static_cast<std::uint64_t>(taxa));
}

void PermutedTrials::drawTrial(Batch& batch, std::size_t t, RandomSource& source, Scratch& scratch) const {
    const auto taxa = static_cast<std::size_t>(taxonCount_);
    for (std::size_t m = 0; m < moves_.size(); ++m) {
        const std::span<DrawnPosition> positions(scratch.positions, taxa);
        const std::span<int> perm(scratch.perm, taxa), inverse(scratch.inverse, taxa);
        // Stands before the test for carried moves: skipping these draws would shift those of
        // every later move.
        drawPositions(source, positions);
        const int carried = carriedOf_[m];
        if (carried < 0) continue;  // drawn for the order of the draws only
        buildPermutationAndInverse(positions, perm, inverse, std::span(scratch.pool, taxa));
        // Applied one after another in the order planTrialMoves listed them, each to the
        // permutation the one before left.
        for (const int fixed : moves_[m].fixedTaxa) fixPoint(perm, inverse, fixed);
        // Each move and trial has a place of its own, so trials can be drawn in parallel, and one
        // move's permutations lie in trial order for carry.
        storeAsBytes(scratch.perm, taxa, &batch.perms[permAt(static_cast<std::size_t>(carried), t)]);
    }
}

// One source runs through all trials, so `starts` and `ends` are not filled and settle is not
// needed.
void PermutedTrials::drawInOrder(Batch& batch, std::size_t trials, RandomSource& random, Scratch& scratch) const {
    for (std::size_t t = 0; t < trials; ++t) drawTrial(batch, t, random, scratch);
}

void PermutedTrials::chain(Batch& batch, std::size_t trials, const RandomSource& first) const {
    for (std::size_t t = 0; t < trials; ++t) {
        // Each start is built from the one before, so the loop must ascend. This is only a
        // prediction, and nothing is drawn here.
        batch.starts[t] = t == 0 ? first : batch.starts[t - 1];
        if (t > 0) jump_->apply(batch.starts[t]);
    }
}

// If trial 2 takes an extra call, its end differs from the predicted start of trial 3, which is
// drawn again over its old permutations; its new end is then compared with the start of trial 4,
// and so on. When no prediction fails, the loop only compares. All draws of the batch must be
// finished before this runs.
void PermutedTrials::settle(Batch& batch, std::size_t trials, RandomSource& random, Scratch& scratch) const {
    RandomSource at = random;
    for (std::size_t t = 0; t < trials; ++t) {
        if (!(batch.starts[t] == at)) {
            // A trial before took another number of calls: this one starts elsewhere.
            batch.starts[t] = at;
            RandomSource source = at;
            drawTrial(batch, t, source, scratch);
            batch.ends[t] = source;
        }
        at = batch.ends[t];
    }
    // Leaves the caller's source where drawing the trials one by one would have left it.
    random = at;
}

void PermutedTrials::carry(Batch& batch, std::size_t trials, std::size_t chunk, Scratch& scratch) {
    const auto taxa = static_cast<std::size_t>(taxonCount_);
    const std::size_t stride = paddedLength(taxonCount_);
    // Rounded up, with the last item cut short: 20 moves in 3 items give 7, 7 and 6.
    const std::size_t per = (carried_.size() + carryChunks_ - 1) / carryChunks_;
    const std::size_t begin = chunk * per, end = std::min(carried_.size(), begin + per);
    char* before = scratch.before;
    for (std::size_t c = begin; c < end; ++c) {
        // Must ascend, because each trial permutes the column the trial before left. Items can run
        // in parallel, since a slot belongs to one move only.
        for (std::size_t t = 0; t < trials; ++t) {
            const std::uint8_t* perm = &batch.perms[permAt(c, t)];
            std::uint64_t* record = batch.records.get() + t * recordWords_;
            for (const int slot : carried_[c].slots) {
                char* column = &columns_[static_cast<std::size_t>(slot) * stride];
                // Permuting in place would overwrite entries still to be read. The permutation 2 0
                // 1 turns a b c into c a b, and the same one in the next trial gives b c a.
                std::copy(column, column + taxa, before);
                for (std::size_t k = 0; k < taxa; ++k) column[k] = before[perm[k]];
                // Only carried slots are rewritten; the others keep the sets of the data that run
                // put into the record.
                writePaddedColumnSets(column, taxonCount_, slot, slotCount_, record);
            }
        }
    }
}

}  // namespace kelm::golven
