/*
 * Holds JumpTable and JumpCache to the result of RandomJump: two sources with the same seed are
 * moved on by equal distances, one each way, and must end in the same state.
 */
#include <gtest/gtest.h>

#include "common/jump_tables.h"

#include <vector>

namespace kelm {
namespace {

TEST(JumpTable, MovesOnAsItsJump) {
    for (const std::uint64_t steps : {0ull, 1ull, 15ull, 6400ull, 123456789012345ull, ~0ull}) {
        RandomSource byTable(3), byPolynomial(3);
        const RandomJump jump(steps);
        JumpTable(jump).apply(byTable);
        jump.apply(byPolynomial);
        EXPECT_TRUE(byTable == byPolynomial) << steps;
        // Ties the jumps to plain next() calls, since two jumps that agree could still both be
        // wrong.
        if (steps == 15) {
            RandomSource stepped(3);
            for (int i = 0; i < 15; ++i) stepped.next();
            EXPECT_TRUE(byTable == stepped);
        }
    }
}

// More distances than it keeps, each met often enough to have its tables made, and met again
// after being dropped.
TEST(JumpCache, MovesOnAsThePolynomialJumps) {
    std::vector<RandomJump> jumps;
    for (std::uint64_t steps = 1; steps <= 12; ++steps) jumps.emplace_back(steps * 1000);
    JumpCache cache;
    RandomSource cached(5), plain(5);
    for (int round = 0; round < 2; ++round) {
        for (std::uint64_t steps = 1; steps <= 12; ++steps) {
            for (int use = 0; use < 70; ++use) {
                cache.apply(cached, steps * 1000);
                jumps[steps - 1].apply(plain);
                // Comparing after each use covers those before a distance has its tables as well
                // as those after.
                ASSERT_TRUE(cached == plain) << steps * 1000 << " steps, use " << use;
            }
        }
    }
}

}  // namespace
}  // namespace kelm
