#include <gtest/gtest.h>

#include <vector>

#include "common/permutation_draws.h"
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

// Trials of permutations of 20 taxa, drawn one after another and ahead.
TEST(RandomJump, DrawsAheadAsOneThreadDraws) {
    constexpr std::size_t taxa = 20, perTrial = 3, trials = 50;
    RandomSource sequential(4);
    std::vector<DrawnPosition> expected(trials * perTrial * taxa);
    for (std::size_t i = 0; i < trials * perTrial; ++i) {
        drawPositions(sequential, std::span(expected).subspan(i * taxa, taxa));
    }
    // The right jump, and one a call too far: then every trial after the first is drawn again.
    for (const std::uint64_t steps : {perTrial * taxa, perTrial * taxa + 1}) {
        RandomSource random(4);
        std::vector<DrawnPosition> drawn(expected.size());
        drawAhead(random, RandomJump(steps), trials, [&](std::size_t t, RandomSource& source) {
            for (std::size_t p = 0; p < perTrial; ++p) {
                drawPositions(source, std::span(drawn).subspan((t * perTrial + p) * taxa, taxa));
            }
        });
        EXPECT_EQ(drawn, expected) << steps;
        EXPECT_TRUE(random == sequential) << steps;
    }
}

}  // namespace
}  // namespace kelm
