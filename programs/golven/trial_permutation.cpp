#include "programs/golven/trial_permutation.h"

#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/binary_matrix.h"

namespace kelm::golven {

std::vector<ComplexMove> planTrialMoves(const NestingMatrix& matrix, char heldPartition,
                                        bool holdMissing) {
    const auto characters = static_cast<std::size_t>(matrix.characterCount);
    const auto isHeld = [&](std::size_t c) {
        return heldPartition != noPartition && matrix.partitions[c] == heldPartition;
    };
    std::map<std::int64_t, std::vector<int>> complexes;
    for (std::size_t c = 0; c < characters; ++c) complexes[matrix.codes[c]].push_back(static_cast<int>(c));

    std::vector<bool> done(characters, false);
    std::vector<ComplexMove> moves;
    for (std::size_t c = 0; c < characters; ++c) {
        if (done[c] || isHeld(c)) continue;
        const std::vector<int>& members = complexes[matrix.codes[c]];
        ComplexMove move;
        move.leader = static_cast<int>(c);
        for (const int member : members) {
            const auto m = static_cast<std::size_t>(member);
            if (m < c || isHeld(m)) continue;
            move.moved.push_back(member);
            done[m] = true;
        }
        std::vector<bool> fixed(static_cast<std::size_t>(matrix.taxonCount), false);
        if (holdMissing) {
            for (int t = 0; t < matrix.taxonCount; ++t) {
                for (const int member : members) {
                    if (matrix.entry(t, member) == missingEntry) fixed[static_cast<std::size_t>(t)] = true;
                }
                if (fixed[static_cast<std::size_t>(t)]) move.fixedTaxa.push_back(t);
            }
        }
        for (int t = 0; t < matrix.taxonCount; ++t) {
            const auto at = static_cast<std::size_t>(t);
            if (matrix.held[at] && !fixed[at]) move.fixedTaxa.push_back(t);
        }
        moves.push_back(std::move(move));
    }
    return moves;
}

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
    for (int t = 0; t < taxa; t += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + t));
        const int shift = t % 64;
        zero |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zeros)))) << shift;
        one |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, ones)))) << shift;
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

}  // namespace

std::vector<std::uint64_t> dataSets(const NestingMatrix& matrix, const std::vector<int>& slotCharacters) {
    const int slots = static_cast<int>(slotCharacters.size());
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
    const std::size_t stride = paddedLength(taxonCount_);
    std::vector<int> slotOf(static_cast<std::size_t>(data.characterCount), -1);
    columns_.assign(slotCharacters.size() * stride, ' ');
    for (std::size_t s = 0; s < slotCharacters.size(); ++s) {
        slotOf[static_cast<std::size_t>(slotCharacters[s])] = static_cast<int>(s);
        const auto column = data.column(slotCharacters[s]);
        std::copy(column.begin(), column.end(), columns_.begin() + static_cast<std::ptrdiff_t>(s * stride));
    }
    for (std::size_t m = 0; m < moves_.size(); ++m) {
        MoveSlots carried{m, {}};
        for (const int c : moves_[m].moved) {
            if (slotOf[static_cast<std::size_t>(c)] >= 0) carried.slots.push_back(slotOf[static_cast<std::size_t>(c)]);
        }
        if (!carried.slots.empty()) carried_.push_back(std::move(carried));
    }
    // Every record starts as the data; the slots no permutation moves keep them in every trial.
    const std::vector<std::uint64_t> initial = dataSets(data, slotCharacters);
    records_.resize(batchLimit * recordWords_);
    for (std::size_t t = 0; t < batchLimit; ++t) {
        std::copy(initial.begin(), initial.end(), records_.begin() + static_cast<std::ptrdiff_t>(t * recordWords_));
    }
    // Per worker a permutation, its inverse, a pool and a column, apart by a cache line at least.
    scratch_.resize(static_cast<std::size_t>(workerThreadCount()) * scratchLength());
}

void PermutedTrials::draw(Batch& batch, std::size_t trials, RandomSource& random) const {
    const auto taxa = static_cast<std::size_t>(taxonCount_);
    batch.draws.resize(batchLimit * moves_.size() * taxa);
    for (std::size_t t = 0; t < trials; ++t) {
        for (std::size_t m = 0; m < moves_.size(); ++m) {
            drawPositions(random, std::span(batch.draws).subspan(drawsAt(t, m), taxa));
        }
    }
    batch.trials = trials;
}

std::size_t PermutedTrials::scratchLength() const {
    return 2 * static_cast<std::size_t>(taxonCount_) + 2 * paddedLength(taxonCount_) / sizeof(int) + 16;
}

void PermutedTrials::drawAhead(Batch& batch, std::size_t trials, RandomSource& random,
                               const RandomJump& jump) const {
    const auto taxa = static_cast<std::size_t>(taxonCount_);
    batch.draws.resize(batchLimit * moves_.size() * taxa);
    kelm::drawAhead(random, jump, trials, [&](std::size_t t, RandomSource& source) {
        for (std::size_t m = 0; m < moves_.size(); ++m) {
            drawPositions(source, std::span(batch.draws).subspan(drawsAt(t, m), taxa));
        }
    });
    batch.trials = trials;
}

void PermutedTrials::carry(const Batch& batch) {
    const auto taxa = static_cast<std::size_t>(taxonCount_);
    const std::size_t stride = paddedLength(taxonCount_);
    parallelFor(carried_.size(), [&](std::size_t i, unsigned worker) {
        const MoveSlots& carried = carried_[i];
        const ComplexMove& move = moves_[carried.move];
        int* scratch = &scratch_[worker * scratchLength()];
        const std::span<int> perm(scratch, taxa);
        const std::span<int> inverse(scratch + taxa, taxa);
        auto* pool = reinterpret_cast<std::uint8_t*>(scratch + 2 * taxa);
        char* before = reinterpret_cast<char*>(scratch + 2 * taxa) + stride;
        for (std::size_t t = 0; t < batch.trials; ++t) {
            buildPermutationAndInverse(std::span(batch.draws).subspan(drawsAt(t, carried.move), taxa), perm, inverse,
                                       std::span(pool, taxa));
            for (const int fixed : move.fixedTaxa) fixPoint(perm, inverse, fixed);
            std::uint64_t* record = records_.data() + t * recordWords_;
            for (const int slot : carried.slots) {
                char* column = &columns_[static_cast<std::size_t>(slot) * stride];
                std::copy(column, column + taxa, before);
                for (std::size_t k = 0; k < taxa; ++k) column[k] = before[perm[k]];
                writePaddedColumnSets(column, taxonCount_, slot, slotCount_, record);
            }
        }
    });
}

}  // namespace kelm::golven
