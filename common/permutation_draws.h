#pragma once
// Permutations drawn in two steps, so that the draws keep their order on one thread while the
// permutations themselves are built on all cores.
//
// drawPositions makes exactly the draws of drawPermutation (bounds n, n - 1, ..., 1, in that
// order) and keeps them, in a trial's record of the trial engine (trial_engine.h), say;
// buildPermutation turns the kept draws into the very permutation that drawPermutation gives for
// them. Only the draws touch the random source, so a run is the same whichever thread builds
// which permutation.

#include <cstdint>
#include <span>
#include <vector>

#include "common/cpu_features.h"
#include "common/random.h"

namespace kelm {

// A draw, 0-based, kept as one 32-bit word so that it can lie in a trial engine record.
using DrawnPosition = std::uint32_t;

// Fills positions[k] with the k-th draw (0 to n - 1 - k) of a permutation of n = positions.size().
void drawPositions(RandomSource& random, std::span<DrawnPosition> positions);

// The permutation of drawPermutation for the kept draws; `pool` is scratch of at least n entries.
// O(n log n): the pool of what is left is a bit set with a tree of its words' counts (with BMI2;
// portable code moves entries up to 1024 taxa, where that is faster).
void buildPermutation(std::span<const DrawnPosition> positions, std::span<int> perm,
                      std::span<int> pool);
// The same with the given kernels (the tests compare them).
void buildPermutation(KernelSet kernels, std::span<const DrawnPosition> positions,
                      std::span<int> perm, std::span<int> pool);

// Scratch of drawPermutedStates for up to n states, made once and reused from draw to draw.
struct PermutationScratch {
    explicit PermutationScratch(std::size_t n) : positions(n), perm(n), pool(n) {}
    std::vector<DrawnPosition> positions;
    std::vector<int> perm, pool;
};

// The states of one character permuted by the permutation drawPermutation draws from `random`:
// permuted[k] = states[perm[k]], the same draws taken in the same order. With the native
// kernels the draws and the taking from the pool are one loop, up to 1024 states.
void drawPermutedStates(RandomSource& random, std::span<const char> states, std::span<char> permuted,
                        PermutationScratch& scratch);
// The same with the given kernels (the tests compare them).
void drawPermutedStates(KernelSet kernels, RandomSource& random, std::span<const char> states,
                        std::span<char> permuted, PermutationScratch& scratch);

// As buildPermutation, for at most 256 taxa, keeping the inverse beside it (inverse[perm[k]] =
// k) so that fixed points are made in constant time (fixPoint with the inverse, random.h).
// `pool` is scratch of at least n bytes.
void buildPermutationAndInverse(std::span<const DrawnPosition> positions, std::span<int> perm,
                                std::span<int> inverse, std::span<std::uint8_t> pool);


}  // namespace kelm
