#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/permutation_draws.h"
#include "common/random.h"
#include "tests/support/kernel_sets.h"

namespace kelm {
namespace {

using kelm::testing::kernelSets;

// The kept draws give the permutation of the step-by-step pool, with every kernel and across the
// sizes where the pool changes form: one word, several words, the last word full or not, the
// largest pools.
TEST(PermutationDraws, SameDrawsAndPermutationsAsDrawPermutation) {
  for (const KernelSet kernels : kernelSets()) {
    for (const int n : {1, 2, 7, 63, 64, 65, 100, 127, 128, 129, 300, 500, 1000, 1024, 1025, 4097, 9000}) {
        RandomSource direct(1000 + static_cast<std::uint64_t>(n));
        RandomSource kept(1000 + static_cast<std::uint64_t>(n));
        std::vector<DrawnPosition> positions(static_cast<std::size_t>(n));
        std::vector<int> perm(positions.size(), -1), pool(positions.size(), -1);
        const int trials = n > 1000 ? 1 : 20;
        for (int trial = 0; trial < trials; ++trial) {
            const std::vector<int> expected = drawPermutation(direct, n);
            drawPositions(kept, positions);
            buildPermutation(kernels, positions, perm, pool);
            ASSERT_EQ(perm, expected) << "n " << n << " trial " << trial << " kernels " << static_cast<int>(kernels);
        }
        EXPECT_EQ(direct.next(), kept.next()) << "n " << n;
    }
  }
}

// A character's states permuted in one step: the permutation drawPermutation draws, applied,
// and the source left where it leaves it, with every kernel and every form of the pool.
TEST(PermutationDraws, PermutedStatesAsTheDrawnPermutationGives) {
  for (const KernelSet kernels : kernelSets()) {
    for (const int n : {1, 2, 64, 65, 128, 129, 500, 1023, 1024, 1025, 3000}) {
        const auto size = static_cast<std::size_t>(n);
        RandomSource direct(50 + size), fused(50 + size);
        std::string states(size, ' '), permuted(size, ' ');
        for (std::size_t k = 0; k < size; ++k) states[k] = static_cast<char>(' ' + k % 90);
        PermutationScratch scratch(size);
        for (int trial = 0; trial < 5; ++trial) {
            std::string expected;
            for (const int taxon : drawPermutation(direct, n)) expected += states[static_cast<std::size_t>(taxon)];
            drawPermutedStates(kernels, fused, states, permuted, scratch);
            ASSERT_EQ(permuted, expected) << "n " << n << " kernels " << static_cast<int>(kernels);
        }
        EXPECT_TRUE(direct == fused) << "n " << n;
    }
  }
}

// The draws at their extremes: always the first entry left, always the last.
TEST(PermutationDraws, FirstAndLastEntriesLeft) {
  for (const KernelSet kernels : kernelSets()) {
    for (const int n : {5, 64, 130, 2000}) {
        const auto size = static_cast<std::size_t>(n);
        std::vector<DrawnPosition> first(size, 0), last(size);
        for (std::size_t k = 0; k < size; ++k) last[k] = static_cast<DrawnPosition>(size - 1 - k);
        std::vector<int> perm(size), pool(size);
        buildPermutation(kernels, first, perm, pool);
        for (std::size_t k = 0; k < size; ++k) ASSERT_EQ(perm[k], static_cast<int>(k)) << n;
        buildPermutation(kernels, last, perm, pool);
        for (std::size_t k = 0; k < size; ++k) ASSERT_EQ(perm[k], n - 1 - static_cast<int>(k)) << n;
    }
  }
}

TEST(PermutationDraws, InverseKeptThroughFixedPoints) {
    for (const int n : {1, 2, 15, 16, 17, 63, 64, 65, 127, 128, 256}) {
        RandomSource random(77 + static_cast<std::uint64_t>(n));
        std::vector<DrawnPosition> positions(static_cast<std::size_t>(n));
        std::vector<int> expected(positions.size()), pool(positions.size());
        std::vector<int> perm(positions.size()), inverse(positions.size());
        std::vector<std::uint8_t> bytePool(positions.size());
        for (int trial = 0; trial < 20; ++trial) {
            drawPositions(random, positions);
            buildPermutation(positions, expected, pool);
            buildPermutationAndInverse(positions, perm, inverse, bytePool);
            ASSERT_EQ(perm, expected) << "n " << n;
            // Fixed points in ascending order, some already fixed by the draw or by a fix before.
            for (int i = trial % 3; i < n; i += 2 + trial % 5) {
                fixPoint(expected, i);
                fixPoint(perm, inverse, i);
            }
            ASSERT_EQ(perm, expected) << "n " << n << " trial " << trial;
            for (int k = 0; k < n; ++k) ASSERT_EQ(inverse[static_cast<std::size_t>(perm[static_cast<std::size_t>(k)])], k);
        }
    }
}

}  // namespace
}  // namespace kelm
