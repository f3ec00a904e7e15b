/*
 * Checks that RandomJump leaves a source in the state that many calls of next() would, by real
 * stepping for small counts and by adding two jumps for huge ones.
 */
#include <gtest/gtest.h>

#include "common/random_jump.h"

namespace kelm {
namespace {

TEST(RandomJump, MovesOnAsThatManyCalls) {
    for (const std::uint64_t steps : {0ull, 1ull, 2ull, 63ull, 1000ull, 56250ull}) {
        RandomSource stepped(9), jumped(9);
        for (std::uint64_t i = 0; i < steps; ++i) stepped.next();
        RandomJump(steps).apply(jumped);
        EXPECT_TRUE(stepped == jumped) << steps;
        EXPECT_EQ(stepped.next(), jumped.next()) << steps;
    }
}

// Jumps far beyond stepping: two jumps land where one of their sum does.
TEST(RandomJump, LongJumpsAdd) {
    // The last pair sums to 2^64 - 1, the largest count a + b can hold without wrapping round.
    const std::uint64_t steps[][2] = {{1ull << 40, 1ull << 40}, {123456789012345ull, 987654321ull},
                                      {~0ull - 5, 5}};
    for (const auto& [a, b] : steps) {
        RandomSource twice(3), once(3);
        RandomJump(a).apply(twice);
        RandomJump(b).apply(twice);
        RandomJump(a + b).apply(once);
        EXPECT_TRUE(twice == once) << a << " + " << b;
    }
}

}  // namespace
}  // namespace kelm
