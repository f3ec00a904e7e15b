#include <gtest/gtest.h>

#include "common/jump_tables.h"
#include "common/random_jump.h"

namespace kelm {
namespace {

// Against single steps where they can be taken, and against the polynomial jumps beyond.
TEST(JumpTables, MoveOnAsThatManyCalls) {
    for (const std::uint64_t steps : {0ull, 1ull, 2ull, 15ull, 6400ull, 56250ull}) {
        RandomSource stepped(9), jumped(9);
        for (std::uint64_t i = 0; i < steps; ++i) stepped.next();
        jumpAhead(jumped, steps);
        EXPECT_TRUE(stepped == jumped) << steps;
    }
    for (const std::uint64_t steps : {1ull << 40, 123456789012345ull, ~0ull}) {
        RandomSource byTables(3), byPolynomial(3);
        jumpAhead(byTables, steps);
        RandomJump(steps).apply(byPolynomial);
        EXPECT_TRUE(byTables == byPolynomial) << steps;
    }
}

}  // namespace
}  // namespace kelm
