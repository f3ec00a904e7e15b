#pragma once
// The random source of a run and the permutations built from it.
//
// Generator: xoshiro256**, its state the first four outputs of SplitMix64 started at the seed.
// Seed: KELM_SEED when set (decimal, 0 to 2^64 - 1), otherwise the clock mixed with the process
// id. Every program makes exactly the draws its analysis describes, in that order, so a run with
// KELM_SEED set gives the same files on every machine and with any number of threads.
//
// Taxa and positions are 0-based in memory: a permutation `perm` of n taxa gives, for taxon k,
// perm[k] = the taxon whose state as read taxon k receives.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelm {

class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed = 0) { reseed(seed); }
    void reseed(std::uint64_t seed);

    // Defined here, so that the draws of a trial loop are made in line.
    std::uint64_t next() {
        const std::uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotateLeft(state_[3], 45);
        return result;
    }

    // One draw uniform on 1..n (n >= 1), by Lemire's multiply-and-reject method.
    std::uint32_t randomPosition(std::uint32_t n) {
        __extension__ typedef unsigned __int128 u128;
        u128 m = static_cast<u128>(next()) * n;
        auto low = static_cast<std::uint64_t>(m);
        if (low < n) {
            const std::uint64_t threshold = (0 - static_cast<std::uint64_t>(n)) % n;
            while (low < threshold) {
                m = static_cast<u128>(next()) * n;
                low = static_cast<std::uint64_t>(m);
            }
        }
        return static_cast<std::uint32_t>(m >> 64) + 1;
    }

    friend bool operator==(const RandomSource&, const RandomSource&) = default;

private:
    friend class RandomJump;
    friend class JumpTable;
    static std::uint64_t rotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t state_[4];
};

// KELM_SEED parsed; nullopt when unset. Throws std::invalid_argument with a user message when
// it is set but is not a decimal whole number from 0 to 2^64 - 1.
std::optional<std::uint64_t> seedFromEnvironment();
std::uint64_t seedFromClock();

// The run's random source. seedRandomSource seeds it once (KELM_SEED or the clock).
RandomSource& randomSource();
void seedRandomSource();

// Draws a uniform permutation of 0..n-1: n draws with bounds n, n-1, ..., 1, each taking the
// r-th entry of an ascending pool of what is left. `pool` is caller-owned scratch of at least n
// entries so that trial loops do not allocate.
void drawPermutation(RandomSource& random, std::span<int> perm, std::span<int> pool);
// Convenience form for tests and one-off draws.
std::vector<int> drawPermutation(RandomSource& random, int n);

// Makes taxon i a fixed point of perm, taking it out of its cycle. Earlier fixed points stay.
void fixPoint(std::span<int> perm, int i);
// The same with the inverse permutation kept in step (inverse[perm[k]] = k): constant time.
void fixPoint(std::span<int> perm, std::span<int> inverse, int i);

// column[k] = saved[perm[k]] for every taxon k.
template <typename State>
void permuteCharacter(std::span<State> column, std::span<const State> saved,
                      std::span<const int> perm) {
    for (std::size_t k = 0; k < perm.size(); ++k) column[k] = saved[static_cast<std::size_t>(perm[k])];
}

// The permutation tail probability: extremeCount (which includes the observed data) / (N + 1).
inline double tailProbability(std::int64_t extremeCount, std::int64_t trials) {
    return static_cast<double>(extremeCount) / (static_cast<double>(trials) + 1.0);
}

}  // namespace kelm
