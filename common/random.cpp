/*
 * Chooses the run's seed, spreads it over the generator state and turns draws into permutations.
 * seedRandomSource has to run before the first draw, since the shared source otherwise starts from
 * seed 0. drawPermutation moves the source on, while both forms of fixPoint rearrange a
 * permutation in place and draw nothing.
 */
#include "common/random.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace kelm {

namespace {

// Advances x as well as returning a value, which is how reseed gets its successive state words
// from one seed.
std::uint64_t splitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

void RandomSource::reseed(std::uint64_t seed) {
    for (auto& word : state_) word = splitMix64(seed);
}

std::optional<std::uint64_t> seedFromEnvironment() {
    const char* text = std::getenv("KELM_SEED");
    if (text == nullptr) return std::nullopt;
    const std::string value(text);
    // strtoull by itself would skip leading blanks and take a sign, turning "-1" into 2^64 - 1. A
    // variable that is set but empty is refused here too.
    const bool digitsOnly =
        !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    // Overflow shows reliably only in errno: 18446744073709551616 is caught by ERANGE after this
    // reset.
    errno = 0;
    char* end = nullptr;
    const unsigned long long seed = digitsOnly ? std::strtoull(value.c_str(), &end, 10) : 0;
    if (!digitsOnly || errno == ERANGE || end != value.c_str() + value.size()) {
        throw std::invalid_argument("KELM_SEED must be a whole number from 0 to "
                                    "18446744073709551615, not \"" + value + "\"");
    }
    return seed;
}

std::uint64_t seedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    std::uint64_t mix = static_cast<std::uint64_t>(getpid()) << 32;
    return nanoseconds ^ splitMix64(mix);
}

RandomSource& randomSource() {
    static RandomSource source;
    return source;
}

void seedRandomSource() {
    const auto seed = seedFromEnvironment();
    randomSource().reseed(seed ? *seed : seedFromClock());
}

void drawPermutation(RandomSource& random, std::span<int> perm, std::span<int> pool) {
    const std::size_t n = perm.size();
    for (std::size_t k = 0; k < n; ++k) pool[k] = static_cast<int>(k);
    std::size_t left = n;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t r = random.randomPosition(static_cast<std::uint32_t>(left)) - 1;
        perm[k] = pool[r];
        // Shifting keeps the pool ascending; filling the gap with the last entry would give other
        // permutations for the same seed. With n = 3, draws of 2, 2, 1 give perm = 1 2 0.
        for (std::size_t p = r; p + 1 < left; ++p) pool[p] = pool[p + 1];
        --left;
    }
}

std::vector<int> drawPermutation(RandomSource& random, int n) {
    std::vector<int> perm(static_cast<std::size_t>(n));
    std::vector<int> pool(static_cast<std::size_t>(n));
    drawPermutation(random, perm, pool);
    return perm;
}

// Swaps i with whatever stands at its place: 1 2 0 with i = 0 becomes 0 2 1.
void fixPoint(std::span<int> perm, int i) {
    const auto at = static_cast<std::size_t>(i);
    if (perm[at] == i) return;
    for (std::size_t j = 0; j < perm.size(); ++j) {
        if (perm[j] == i) {
            perm[j] = perm[at];
            perm[at] = i;
            return;
        }
    }
}

void fixPoint(std::span<int> perm, std::span<int> inverse, int i) {
    const auto at = static_cast<std::size_t>(i);
    const int taken = perm[at];
    if (taken == i) return;
    // The inverse names the position that holds i, sparing the search, so it must match perm on
    // entry.
    const auto j = static_cast<std::size_t>(inverse[at]);
    perm[j] = taken;
    inverse[static_cast<std::size_t>(taken)] = static_cast<int>(j);
    perm[at] = i;
    inverse[at] = i;
}

}  // namespace kelm
