/*
 * Counts how many of a chosen group of characters conflict with one given character, four at a
 * time where AVX2 is used. Construction copies the group's sets into interleaved lanes and records
 * where each character went; a candidate mask then selects packed characters by that position, and
 * the count runs over the mask with either kernel. The copy is made once, while the portable
 * kernel and the multistate kernel's fallback read the original sets. Those sets and counts must
 * therefore stay unchanged after packing, or the kernels could disagree. A mask fits only the
 * object that made it, since its bits are packed positions.
 */
#include "common/packed_pair_tests.h"

#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
// Enables these instructions for the marked functions alone; the rest of the file keeps the
// build's baseline. A marked function may run only on a processor that has them, so the choice of
// kernel has to be made before the call.
#define KELM_NATIVE_KERNEL __attribute__((target("avx2,popcnt,bmi,bmi2")))
#endif

namespace kelm {

namespace {

// Sixteen blocks to a mask word. As 4 divides 64, the four bits of a block never straddle two
// words, and wantedLanes can read them with one shift.
constexpr std::size_t lanesPerMaskWord = 64 / packedLanes;

// Rounds up: five characters take two blocks, the second with three unused lanes that stay zero.
std::size_t blockCount(std::size_t characters) { return (characters + packedLanes - 1) / packedLanes; }

// The lanes of block `block` that the mask selects, as four bits.
unsigned wantedLanes(const CandidateMask& mask, std::size_t block) {
    // Block 17 is bits 4 to 7 of word 1, that is packed characters 68 to 71.
    return static_cast<unsigned>(mask[block / lanesPerMaskWord] >> (packedLanes * (block % lanesPerMaskWord))) & 0xFu;
}

// Inverts the packing order: characters {7, 2} give index[7] = 0, index[2] = 1 and -1 elsewhere.
// Were a character listed twice, its later position would win.
std::vector<int> packedIndices(std::span<const int> characters, int characterCount) {
    std::vector<int> index(static_cast<std::size_t>(characterCount), -1);
    for (std::size_t i = 0; i < characters.size(); ++i) index[static_cast<std::size_t>(characters[i])] = static_cast<int>(i);
    return index;
}

CandidateMask maskOf(std::span<const int> characters, const std::vector<int>& packedIndex, std::size_t blocks) {
    // The extra word keeps the mask non-empty even with no blocks; its bits stay zero, so
    // forEachCandidate finds nothing there.
    CandidateMask mask((blocks * packedLanes + 63) / 64 + 1, 0);
    for (const int c : characters) {
        // The character must have been packed: -1 converted to an unsigned index would point far
        // outside the mask. A character listed twice sets the same bit again and is counted once.
        const auto i = static_cast<std::size_t>(packedIndex[static_cast<std::size_t>(c)]);
        mask[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    return mask;
}

// Calls visit(packed index) for every candidate of the mask, ascending.
template <typename Visit>
void forEachCandidate(const CandidateMask& mask, Visit visit) {
    for (std::size_t w = 0; w < mask.size(); ++w) {
        for (std::uint64_t bits = mask[w]; bits != 0; bits &= bits - 1) {
            visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
    }
}

}  // namespace

// ---- Two-state characters ----

PackedBinarySets::PackedBinarySets(const BinaryStateSets& sets, std::span<const int> characters)
    : sets_(sets), characters_(characters.begin(), characters.end()),
      packedIndex_(packedIndices(characters, sets.characterCount())), blocks_(blockCount(characters.size())) {
    const auto words = static_cast<std::size_t>(sets.wordCount());
    // Filled with zeros so that the unused lanes of the last block hold empty sets, and sized in
    // whole blocks so that four-lane loads stay inside the vector.
    lanes_.assign(blocks_ * words * 2 * packedLanes, 0);
    for (std::size_t i = 0; i < characters_.size(); ++i) {
        const std::size_t block = i / packedLanes, lane = i % packedLanes;
        for (std::size_t w = 0; w < words; ++w) {
            // Each word of a block takes eight entries, four zeros lanes and then four ones lanes.
            // With one word per set, packed character 6 is lane 2 of block 1: its zeros go to
            // entry 10 and its ones to entry 14.
            StateWord* at = &lanes_[(block * words + w) * 2 * packedLanes];
            at[lane] = sets.zeros(characters_[i])[w];
            at[packedLanes + lane] = sets.ones(characters_[i])[w];
        }
    }
}

CandidateMask PackedBinarySets::candidateMask(std::span<const int> characters) const {
    return maskOf(characters, packedIndex_, blocks_);
}

int PackedBinarySets::countIncompatible(const StateWord* zeros, const StateWord* ones,
                                        const CandidateMask& mask, KernelSet kernels) const {
    return kernels == KernelSet::native ? vectorCount(zeros, ones, mask) : portableCount(zeros, ones, mask);
}

int PackedBinarySets::portableCount(const StateWord* zeros, const StateWord* ones,
                                    const CandidateMask& mask) const {
    int count = 0;
    forEachCandidate(mask, [&](std::size_t i) {
        // The mask holds packed positions, but sets_ is indexed by the original character number.
        const int j = characters_[i];
        count += setsIncompatible(zeros, ones, sets_.zeros(j), sets_.ones(j), sets_.wordCount()) ? 1 : 0;
    });
    return count;
}

#if defined(__x86_64__)
KELM_NATIVE_KERNEL int PackedBinarySets::vectorCount(const StateWord* zeros, const StateWord* ones,
                                                     const CandidateMask& mask) const {
    const auto words = static_cast<std::size_t>(sets_.wordCount());
    const __m256i none = _mm256_setzero_si256();
    // The character's words broadcast once for every block (up to 128 members, the usual case).
    constexpr std::size_t heldWords = 2;
    __m256i heldZeros[heldWords], heldOnes[heldWords];
    for (std::size_t w = 0; w < heldWords && w < words; ++w) {
        heldZeros[w] = _mm256_set1_epi64x(static_cast<long long>(zeros[w]));
        heldOnes[w] = _mm256_set1_epi64x(static_cast<long long>(ones[w]));
    }
    int count = 0;
    for (std::size_t block = 0; block < blocks_; ++block) {
        const unsigned wanted = wantedLanes(mask, block);
        if (wanted == 0) continue;
        const StateWord* at = &lanes_[block * words * 2 * packedLanes];
        // One accumulator for each combination of states. They are ORed over all words because the
        // four combinations may be found in different words; a lane can be judged only after the
        // last word.
        __m256i p00 = none, p01 = none, p10 = none, p11 = none;
        for (std::size_t w = 0; w < words; ++w, at += 2 * packedLanes) {
            const __m256i zeroA = w < heldWords ? heldZeros[w] : _mm256_set1_epi64x(static_cast<long long>(zeros[w]));
            const __m256i oneA = w < heldWords ? heldOnes[w] : _mm256_set1_epi64x(static_cast<long long>(ones[w]));
            const __m256i zeroB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256i oneB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + packedLanes));
            p00 = _mm256_or_si256(p00, _mm256_and_si256(zeroA, zeroB));
            p01 = _mm256_or_si256(p01, _mm256_and_si256(zeroA, oneB));
            p10 = _mm256_or_si256(p10, _mm256_and_si256(oneA, zeroB));
            p11 = _mm256_or_si256(p11, _mm256_and_si256(oneA, oneB));
        }
        // A lane with a pair missing is compatible.
        const __m256i missing = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi64(p00, none), _mm256_cmpeq_epi64(p01, none)),
            _mm256_or_si256(_mm256_cmpeq_epi64(p10, none), _mm256_cmpeq_epi64(p11, none)));
        // A comparison that holds fills its lane with ones, so the lane's top bit, which movemask
        // collects, is enough.
        const auto compatible = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(missing)));
        // With wanted 1011 and compatible 0010, lanes 0 and 3 remain and 2 is added. The mask also
        // drops lanes holding packed characters that are not candidates.
        count += std::popcount(wanted & ~compatible);
    }
    return count;
}
#else
int PackedBinarySets::vectorCount(const StateWord* zeros, const StateWord* ones,
                                  const CandidateMask& mask) const {
    // Without the x86-64 kernel, a request for the native set still gets an answer, from the
    // portable one.
    return portableCount(zeros, ones, mask);
}
#endif

// ---- Multistate characters ----

PackedStateSets::PackedStateSets(const StateSets& sets, const std::vector<StateCount>& counts,
                                 std::span<const int> characters)
    : sets_(sets), counts_(counts), characters_(characters.begin(), characters.end()),
      packedIndex_(packedIndices(characters, static_cast<int>(counts.size()))),
      blocks_(blockCount(characters.size())) {
    const auto words = static_cast<std::size_t>(sets.words());
    const std::size_t blockWords = symbolSlotCount * words * packedLanes;
    lanes_.assign(blocks_ * blockWords, 0);
    // Padded to whole blocks like the lanes, and 64 bits wide so that the counts line up with the
    // 64-bit lanes they are added to and compared with.
    distinct_.assign(blocks_ * packedLanes, 0);
    for (std::size_t i = 0; i < characters_.size(); ++i) {
        const std::size_t block = i / packedLanes, lane = i % packedLanes;
        const std::uint64_t* character = sets.character(characters_[i]);
        for (std::size_t word = 0; word < symbolSlotCount * words; ++word) {
            // The same word of four characters lies side by side. With two words per slot a block
            // has 40 entries; slot 1, word 1 of packed character 5 is word 3, lane 1 of block 1,
            // so entry 40 + 12 + 1 = 53.
            lanes_[block * blockWords + word * packedLanes + lane] = character[word];
        }
        distinct_[i] = counts[static_cast<std::size_t>(characters_[i])].distinctStateCount;
    }
}

CandidateMask PackedStateSets::candidateMask(std::span<const int> characters) const {
    return maskOf(characters, packedIndex_, blocks_);
}

int PackedStateSets::countIncompatible(const std::uint64_t* setsK, int distinctK,
                                       const CandidateMask& mask, KernelSet kernels) const {
    return kernels == KernelSet::native ? vectorCount(setsK, distinctK, mask)
                                        : portableCount(setsK, distinctK, mask);
}

int PackedStateSets::portableCount(const std::uint64_t* setsK, int distinctK,
                                   const CandidateMask& mask) const {
    int count = 0;
    forEachCandidate(mask, [&](std::size_t i) {
        const int j = characters_[i];
        count += multistateIncompatible(setsK, sets_.character(j), sets_.words(),
                                        distinctK + counts_[static_cast<std::size_t>(j)].distinctStateCount)
                     ? 1
                     : 0;
    });
    return count;
}

#if defined(__x86_64__)
// Row by row, the cells of the state-pair tables of four characters are counted in their lanes.
// Once every wanted lane has as many pairs as vertices, all four are incompatible; otherwise the
// table is completed, and the few lanes that the counts leave open are decided one by one.
KELM_NATIVE_KERNEL int PackedStateSets::vectorCount(const std::uint64_t* setsK, int distinctK,
                                                    const CandidateMask& mask) const {
    const auto words = static_cast<std::size_t>(sets_.words());
    const std::size_t blockWords = symbolSlotCount * words * packedLanes;
    const __m256i none = _mm256_setzero_si256();
    // The 1 is taken off here once, so adding a lane's distinct count gives vertices - 1 directly.
    const __m256i verticesK = _mm256_set1_epi64x(distinctK - 1);
    const __m256i four = _mm256_set1_epi64x(4);
    // Up to 64 taxa a slot is one word: the character's five slots broadcast once.
    __m256i oneWordK[symbolSlotCount];
    // With more than one word per slot this holds just the first word of each, and the loop below
    // broadcasts from setsK instead.
    for (int a = 0; a < symbolSlotCount; ++a) {
        oneWordK[a] = _mm256_set1_epi64x(static_cast<long long>(setsK[static_cast<std::size_t>(a) * words]));
    }
    int count = 0;
    for (std::size_t block = 0; block < blocks_; ++block) {
        const unsigned wanted = wantedLanes(mask, block);
        if (wanted == 0) continue;
        const std::uint64_t* at = &lanes_[block * blockWords];
        __m256i oneWordLanes[symbolSlotCount];
        if (words == 1) {
            // Loaded once per block because all five rows of the table use the same five slots.
            for (int b = 0; b < symbolSlotCount; ++b) {
                oneWordLanes[b] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + b * packedLanes));
            }
        }
        // pairs > vertices - 1, with vertices = distinctK + distinct of the lane.
        const __m256i fewestForCycle = _mm256_add_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&distinct_[block * packedLanes])), verticesK);
        __m256i emptyCells = none;  // counted down: each empty cell adds -1
        __m256i pairs = none;
        unsigned settled = 0;
        for (int a = 0; a < symbolSlotCount; ++a) {
            if (words == 1) {
                for (int b = 0; b < symbolSlotCount; ++b) {
                    const __m256i common = _mm256_and_si256(oneWordK[a], oneWordLanes[b]);
                    emptyCells = _mm256_add_epi64(emptyCells, _mm256_cmpeq_epi64(common, none));
                }
            } else {
                for (int b = 0; b < symbolSlotCount; ++b) {
                    __m256i common = none;
                    for (std::size_t w = 0; w < words; ++w) {
                        const __m256i taxaK = _mm256_set1_epi64x(static_cast<long long>(setsK[static_cast<std::size_t>(a) * words + w]));
                        const __m256i taxaB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                            at + (static_cast<std::size_t>(b) * words + w) * packedLanes));
                        common = _mm256_or_si256(common, _mm256_and_si256(taxaK, taxaB));
                    }
                    emptyCells = _mm256_add_epi64(emptyCells, _mm256_cmpeq_epi64(common, none));
                }
            }
            // Cells seen so far minus the empty ones: after two rows with six empty cells, 10 - 6
            // = 4 pairs. With two states in each character the limit is 3, so that lane is settled
            // before the remaining rows are read.
            pairs = _mm256_add_epi64(_mm256_set1_epi64x(5 * (a + 1)), emptyCells);
            settled = static_cast<unsigned>(_mm256_movemask_pd(
                _mm256_castsi256_pd(_mm256_cmpgt_epi64(pairs, fewestForCycle))));
            // Later rows can only add pairs, so a settled lane stays settled and stopping early
            // cannot change the result. Unwanted lanes do not hold the loop up.
            if ((settled & wanted) == wanted) break;
        }
        const unsigned incompatible = settled & wanted;
        count += std::popcount(incompatible);
        // An early break always ends here. Past this line all five rows have been counted, which
        // the next test needs: a partial count below four would prove nothing.
        if (incompatible == wanted) continue;
        // Three pairs or fewer cannot close a cycle, so these lanes are compatible and add
        // nothing.
        const auto tooFew = static_cast<unsigned>(
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(four, pairs))));
        // What is left has at least four pairs but fewer than vertices, where the count alone
        // cannot decide. With three states in each character, four pairs do not exceed 5, yet they
        // form a cycle if they fill two rows and two columns. The table is therefore built again
        // for that character and pruned.
        for (unsigned open = wanted & ~incompatible & ~tooFew; open != 0; open &= open - 1) {
            const int j = characters_[block * packedLanes + static_cast<std::size_t>(std::countr_zero(open))];
            const int vertices = distinctK + counts_[static_cast<std::size_t>(j)].distinctStateCount;
            count += incompatibleTable(statePairTable(setsK, sets_.character(j), static_cast<int>(words)), vertices) ? 1 : 0;
        }
    }
    return count;
}
#else
int PackedStateSets::vectorCount(const std::uint64_t* setsK, int distinctK,
                                 const CandidateMask& mask) const {
    // Takes the same arguments and gives the same count, so callers need no platform check.
    return portableCount(setsK, distinctK, mask);
}
#endif

}  // namespace kelm
