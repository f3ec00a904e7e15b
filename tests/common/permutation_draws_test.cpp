#include <gtest/gtest.h>

#include <vector>

#include "common/permutation_draws.h"
#include "common/random.h"

namespace kelm {
namespace {

// The kernels this machine can run: the portable ones always.
std::vector<KernelSet> kernelSets() {
    std::vector<KernelSet> sets{KernelSet::portable};
    if (cpuFeatures().native) sets.push_back(KernelSet::native);
    return sets;
}

// The kept draws give the permutation of the step-by-step pool, with every kernel and across the
// sizes where the pool changes form: one word, several words, the last word full or not, the
// largest pools.
TEST(PermutationDraws, SameDrawsAndPermutationsAsDrawPermutation) {
  for (const KernelSet kernels : kernelSets()) {
    for (const int n : {1, 2, 7, 63, 64, 65, 100, 127, 128, 129, 300, 500, 1025, 4097, 65536, 65537}) {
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

}  // namespace
}  // namespace kelm
