#include "common/permutation_draws.h"

#include <array>
#include <cstring>

#include "common/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kelm {

namespace {

// The pool of what is left is a bit set (bit t: taxon t not taken yet), 64 taxa to a word, with a
// Fenwick tree over the words' counts: the r-th entry left is found and taken in O(log n).
constexpr std::size_t maxPoolWords = 1024;
constexpr int wordBits = 64;
// Up to this many words the word of a rank is found by one vector compare of their counts,
// beyond by a tree.
constexpr std::size_t fewWords = 16;
// Up to this size compacting the pool by moving entries, a few vector moves a draw, is faster
// than the portable bit search.
constexpr std::size_t movingLimit = 1024;

// selectInByte[byte + 256 * r]: the position of the set bit of rank r in the byte.
constexpr std::array<std::uint8_t, 256 * 8> makeSelectInByte() {
    std::array<std::uint8_t, 256 * 8> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned found = 0;
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            if ((byte >> bit) & 1u) table[byte + 256 * found++] = bit;
        }
    }
    return table;
}

constexpr auto selectInByte = makeSelectInByte();

// The position of the set bit of rank `rank` (0-based) in `word`, which has more set bits;
// without branches, by bytewise counts (the broadword select of rank/select structures).
int selectBit(std::uint64_t word, std::uint64_t rank) {
    constexpr std::uint64_t ones8 = 0x0101010101010101ULL, high8 = 0x8080808080808080ULL;
    std::uint64_t counts = word - ((word & 0xAAAAAAAAAAAAAAAAULL) >> 1);
    counts = (counts & 0x3333333333333333ULL) + ((counts >> 2) & 0x3333333333333333ULL);
    // Byte i: the set bits of bytes 0 to i.
    counts = ((counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0FULL) * ones8;
    // Bytes whose running count is at most `rank` lie wholly before the bit.
    const std::uint64_t ranks = rank * ones8;
    const std::uint64_t atMost = ((((ranks | high8) - (counts & ~high8)) ^ counts ^ ranks) & high8);
    const std::uint64_t shift = (((atMost >> 7) * ones8) >> 53) & ~std::uint64_t{7};
    const std::uint64_t before = ((counts << 8) >> shift) & 0xFF;
    const std::uint64_t byte = (word >> shift) & 0xFF;
    return static_cast<int>(shift) + selectInByte[byte + 256 * (rank - before)];
}

struct PortableSelect {
    int operator()(std::uint64_t word, std::uint64_t rank) const { return selectBit(word, rank); }
};

template <typename Select>
inline __attribute__((always_inline)) void buildFromOneWord(std::span<const DrawnPosition> positions,
                                                            std::span<int> perm, Select select) {
    const std::size_t n = positions.size();
    std::uint64_t left = n == wordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    for (std::size_t k = 0; k < n; ++k) {
        const int taxon = select(left, positions[k]);
        perm[k] = taxon;
        left &= ~(std::uint64_t{1} << taxon);
    }
}

// Two words (65 to 128 taxa), held in registers.
template <typename Select>
inline __attribute__((always_inline)) void buildFromTwoWords(std::span<const DrawnPosition> positions,
                                                             std::span<int> perm, Select select) {
    const std::size_t n = positions.size();
    std::uint64_t low = ~std::uint64_t{0};
    std::uint64_t high = n == 2 * wordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - wordBits)) - 1;
    std::uint64_t lowCount = wordBits;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t rank = positions[k];
        const bool inHigh = rank >= lowCount;
        const int bit = select(inHigh ? high : low, inHigh ? rank - lowCount : rank);
        const std::uint64_t taken = ~(std::uint64_t{1} << bit);
        high = inHigh ? high & taken : high;
        low = inHigh ? low : low & taken;
        lowCount -= inHigh ? 0 : 1;
        perm[k] = bit + (inHigh ? wordBits : 0);
    }
}

// Several words: a Fenwick tree over the words' counts finds the word, node i (1-based) at
// tree[i - 1], padded to a power of two with counts no rank reaches.
template <typename Select>
inline __attribute__((always_inline)) void buildFromWords(std::span<const DrawnPosition> positions,
                                                          std::span<int> perm, Select select) {
    const std::size_t n = positions.size();
    const std::size_t words = (n + wordBits - 1) / wordBits;
    std::size_t size = 1;
    while (size < words) size *= 2;
    std::array<std::uint64_t, maxPoolWords> left;
    std::array<int, maxPoolWords> tree;
    for (std::size_t w = 0; w < size; ++w) {
        const std::size_t bits = w + 1 < words ? wordBits : (w < words ? n - w * wordBits : 0);
        left[w] = bits == wordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        tree[w] = w < words ? static_cast<int>(bits) : static_cast<int>(n);
    }
    for (std::size_t i = 1; i < size; ++i) {
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= size) tree[parent - 1] += tree[i - 1];
    }
    for (std::size_t k = 0; k < n; ++k) {
        // The word holding the entry of this rank, and the entry's rank within it.
        auto rank = static_cast<int>(positions[k]);
        std::size_t word = 0;
        for (std::size_t step = size / 2; step > 0; step /= 2) {
            const int count = tree[word + step - 1];
            const bool skip = count <= rank;
            word += skip ? step : 0;
            rank -= skip ? count : 0;
        }
        const int bit = select(left[word], static_cast<std::uint64_t>(rank));
        perm[k] = static_cast<int>(word) * wordBits + bit;
        left[word] &= ~(std::uint64_t{1} << bit);
        for (std::size_t i = word + 1; i <= size; i += i & (~i + 1)) --tree[i - 1];
    }
}

// The pool of the rules, compacted entry by entry, for pools too large for the bit set.
void buildByMoving(std::span<const DrawnPosition> positions, std::span<int> perm, std::span<int> pool) {
    const std::size_t n = positions.size();
    for (std::size_t k = 0; k < n; ++k) pool[k] = static_cast<int>(k);
    std::size_t left = n;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t r = positions[k];
        perm[k] = pool[r];
        std::memmove(&pool[r], &pool[r + 1], (left - r - 1) * sizeof(int));
        --left;
    }
}

#if defined(__x86_64__)
// With BMI2 the bit of a rank is one deposit: PDEP puts the rank's bit on the rank-th set bit.
struct DepositSelect {
    __attribute__((target("bmi,bmi2"))) int operator()(std::uint64_t word, std::uint64_t rank) const {
        return static_cast<int>(_tzcnt_u64(_pdep_u64(std::uint64_t{1} << rank, word)));
    }
};

// A few words with AVX2: the counts of the entries left before each word lie in one register,
// 16 lanes of 16 bits (a pool of at most 1024 entries), so that the word of a rank is one compare
// of all lanes at once instead of a scan that adds the words' counts one after another. Taking
// an entry lowers the lanes after its word; they are the lanes the compare found above the rank.
static_assert(fewWords == 16, "one register of 16-bit lanes holds the counts of the words");

// Takes n entries from the pool: rankOf(k) gives the k-th draw, taken(k, entry) receives the
// entry it takes.
template <typename RankOf, typename Taken>
__attribute__((target("avx2,bmi,bmi2,popcnt"), always_inline)) inline void takeFromFewWordsVector(
    std::size_t n, RankOf rankOf, Taken taken) {
    const std::size_t words = (n + wordBits - 1) / wordBits;
    alignas(32) std::array<std::uint64_t, fewWords> left{};
    alignas(32) std::array<std::int16_t, fewWords> before;
    for (std::size_t w = 0; w < fewWords; ++w) {
        const std::size_t bits = w + 1 < words ? wordBits : (w < words ? n - w * wordBits : 0);
        left[w] = bits == wordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        // Lanes past the pool's words stay above every rank.
        before[w] = w < words ? static_cast<std::int16_t>(w * wordBits) : INT16_MAX;
    }
    __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(before.data()));
    for (std::size_t k = 0; k < n; ++k) {
        const auto rank = static_cast<int>(rankOf(k));
        const __m256i after = _mm256_cmpgt_epi16(lanes, _mm256_set1_epi16(static_cast<short>(rank)));
        // The word is the last whose count before it does not exceed the rank (an emptied word
        // before it has the same count and is passed over).
        const auto notAfter = static_cast<unsigned>(~_mm256_movemask_epi8(after));
        const std::size_t word = static_cast<std::size_t>(_mm_popcnt_u32(notAfter)) / 2 - 1;
        const int bit = DepositSelect{}(left[word], static_cast<std::uint64_t>(rank - before[word]));
        taken(k, static_cast<std::size_t>(word * wordBits) + static_cast<std::size_t>(bit));
        left[word] &= ~(std::uint64_t{1} << bit);
        lanes = _mm256_add_epi16(lanes, after);  // the compare's lanes are -1
        _mm256_store_si256(reinterpret_cast<__m256i*>(before.data()), lanes);
    }
}

__attribute__((target("avx2,bmi,bmi2,popcnt"))) void buildFromFewWordsVector(
    std::span<const DrawnPosition> positions, std::span<int> perm) {
    takeFromFewWordsVector(
        positions.size(), [&](std::size_t k) { return positions[k]; },
        [&](std::size_t k, std::size_t entry) { perm[k] = static_cast<int>(entry); });
}

// The draws made in the same loop: the generator's steps and the pool's overlap.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) void drawPermutedFromFewWordsVector(
    RandomSource& random, std::span<const char> states, std::span<char> permuted) {
    RandomSource local = random;
    const std::size_t n = states.size();
    takeFromFewWordsVector(
        n, [&](std::size_t k) { return local.randomPosition(static_cast<std::uint32_t>(n - k)) - 1; },
        [&](std::size_t k, std::size_t entry) { permuted[k] = states[entry]; });
    random = local;
}

__attribute__((target("bmi,bmi2"))) void buildWithDeposit(std::span<const DrawnPosition> positions,
                                                          std::span<int> perm) {
    if (positions.size() <= static_cast<std::size_t>(wordBits)) {
        buildFromOneWord(positions, perm, DepositSelect{});
    } else if (positions.size() <= 2 * static_cast<std::size_t>(wordBits)) {
        buildFromTwoWords(positions, perm, DepositSelect{});
    } else if (positions.size() <= fewWords * wordBits) {
        buildFromFewWordsVector(positions, perm);
    } else {
        buildFromWords(positions, perm, DepositSelect{});
    }
}
#else
void buildWithDeposit(std::span<const DrawnPosition> positions, std::span<int> perm) {
    if (positions.size() <= static_cast<std::size_t>(wordBits)) {
        buildFromOneWord(positions, perm, PortableSelect{});
    } else {
        buildFromWords(positions, perm, PortableSelect{});
    }
}
#endif

}  // namespace

void drawPositions(RandomSource& random, std::span<DrawnPosition> positions) {
    // A copy of the generator stays in registers: through the reference every draw would store
    // the state and load it again before the next.
    RandomSource local = random;
    auto left = static_cast<std::uint32_t>(positions.size());
    for (auto& position : positions) {
        position = local.randomPosition(left) - 1;
        --left;
    }
    random = local;
}

void buildPermutation(KernelSet kernels, std::span<const DrawnPosition> positions,
                      std::span<int> perm, std::span<int> pool) {
    const std::size_t n = positions.size();
    if (kernels == KernelSet::native && cpuFeatures().fastDeposit && n <= maxPoolWords * wordBits) {
        buildWithDeposit(positions, perm);
    } else if (n <= movingLimit) {
        buildByMoving(positions, perm, pool);
    } else if (n <= maxPoolWords * wordBits) {
        buildFromWords(positions, perm, PortableSelect{});
    } else {
        buildByMoving(positions, perm, pool);
    }
}

void buildPermutation(std::span<const DrawnPosition> positions, std::span<int> perm,
                      std::span<int> pool) {
    static const KernelSet kernels = kernelSet();
    buildPermutation(kernels, positions, perm, pool);
}

void drawPermutedStates(KernelSet kernels, RandomSource& random, std::span<const char> states,
                        std::span<char> permuted, PermutationScratch& scratch) {
    const std::size_t n = states.size();
#if defined(__x86_64__)
    if (kernels == KernelSet::native && cpuFeatures().fastDeposit && n > 2 * wordBits &&
        n <= fewWords * wordBits) {
        drawPermutedFromFewWordsVector(random, states, permuted);
        return;
    }
#endif
    const std::span<DrawnPosition> positions(scratch.positions.data(), n);
    const std::span<int> perm(scratch.perm.data(), n);
    drawPositions(random, positions);
    buildPermutation(kernels, positions, perm, std::span<int>(scratch.pool.data(), n));
    for (std::size_t k = 0; k < n; ++k) permuted[k] = states[static_cast<std::size_t>(perm[k])];
}

void drawPermutedStates(RandomSource& random, std::span<const char> states, std::span<char> permuted,
                        PermutationScratch& scratch) {
    static const KernelSet kernels = kernelSet();
    drawPermutedStates(kernels, random, states, permuted, scratch);
}

#if defined(__SSE2__)
namespace {

// The permutation of kept draws for n <= 16 * Blocks, from its last position to its first, in
// registers. After the step for position k the positions k..n-1 hold their taxa's ranks among
// the taxa that were left at step k (ranks from 0); a draw of r at k is the rank of its taxon
// there, so the later positions whose ranks are r or more move up by one. At k = 0 every taxon
// is left, and the ranks are the taxa.
template <int Blocks>
void buildByRanksFromLast(std::span<const DrawnPosition> positions, std::span<int> perm) {
    const int n = static_cast<int>(positions.size());
    __m128i ranks[Blocks];
    for (auto& block : ranks) block = _mm_set1_epi8(-1);  // not yet drawn: below every rank
    alignas(16) static constexpr std::int8_t lanes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    const __m128i one = _mm_set1_epi8(1);
    for (int k = n - 1; k >= 0; --k) {
        const __m128i r = _mm_set1_epi8(static_cast<char>(positions[static_cast<std::size_t>(k)]));
        const __m128i at = _mm_set1_epi8(static_cast<char>(k % 16));
        for (int b = 0; b < Blocks; ++b) {
            // +1 where rank >= r, that is where r > rank is false
            ranks[b] = _mm_add_epi8(ranks[b], _mm_andnot_si128(_mm_cmpgt_epi8(r, ranks[b]), one));
            if (b == k / 16) {
                const __m128i here = _mm_cmpeq_epi8(lane, at);
                ranks[b] = _mm_or_si128(_mm_and_si128(here, r), _mm_andnot_si128(here, ranks[b]));
            }
        }
    }
    alignas(16) std::int8_t taxa[16 * Blocks];
    for (int b = 0; b < Blocks; ++b) _mm_store_si128(reinterpret_cast<__m128i*>(taxa + 16 * b), ranks[b]);
    for (int k = 0; k < n; ++k) perm[static_cast<std::size_t>(k)] = taxa[k];
}

// Blocks of 16 taxa that n needs, as a compile-time count.
template <int Blocks = 1>
bool buildByRanksInRegisters(std::span<const DrawnPosition> positions, std::span<int> perm) {
    if constexpr (Blocks > 8) {
        return false;
    } else {
        if (positions.size() > static_cast<std::size_t>(16 * Blocks)) return buildByRanksInRegisters<Blocks + 1>(positions, perm);
        buildByRanksFromLast<Blocks>(positions, perm);
        return true;
    }
}

}  // namespace
#endif

void buildPermutationAndInverse(std::span<const DrawnPosition> positions, std::span<int> perm,
                                std::span<int> inverse, std::span<std::uint8_t> pool) {
    const std::size_t n = positions.size();
#if defined(__SSE2__)
    // Ranks fit a signed byte up to 127 taxa.
    if (n < 128 && buildByRanksInRegisters(positions, perm)) {
        for (std::size_t k = 0; k < n; ++k) inverse[static_cast<std::size_t>(perm[k])] = static_cast<int>(k);
        return;
    }
#endif
    for (std::size_t k = 0; k < n; ++k) pool[k] = static_cast<std::uint8_t>(k);
    std::size_t left = n;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t r = positions[k];
        const int taxon = pool[r];
        perm[k] = taxon;
        inverse[static_cast<std::size_t>(taxon)] = static_cast<int>(k);
        std::memmove(&pool[r], &pool[r + 1], left - r - 1);
        --left;
    }
}

}  // namespace kelm
