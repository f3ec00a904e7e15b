#include <gtest/gtest.h>

#include <vector>

#include "common/permutation_draws.h"
#include "common/random.h"

namespace kelm {
namespace {

TEST(PermutationDraws, SameDrawsAndPermutationsAsDrawPermutation) {
    for (const int n : {1, 2, 7, 64, 100, 300}) {
        RandomSource direct(1000 + static_cast<std::uint64_t>(n));
        RandomSource kept(1000 + static_cast<std::uint64_t>(n));
        std::vector<DrawnPosition> positions(static_cast<std::size_t>(n));
        std::vector<int> perm(positions.size()), pool(positions.size());
        for (int trial = 0; trial < 20; ++trial) {
            const std::vector<int> expected = drawPermutation(direct, n);
            drawPositions(kept, positions);
            buildPermutation(positions, perm, pool);
            ASSERT_EQ(perm, expected) << "n " << n << " trial " << trial;
        }
        EXPECT_EQ(direct.next(), kept.next()) << "n " << n;
    }
}

}  // namespace
}  // namespace kelm
