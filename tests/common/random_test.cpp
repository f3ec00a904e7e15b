/*
 * Checks the random source, the permutations drawn from it and the reading of its seed. Exact
 * values pin down the sequence of seed 42, and twin sources of one seed show how many draws a
 * permutation takes. Evenness is tested by chi-square on samples and by full enumeration for
 * fixPoint. The seed tests change the process environment, so they share a fixture that puts
 * KELM_SEED back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "common/random.h"

namespace kelm {
namespace {

TEST(RandomSource, GivesTheCheckValuesOfSeed42) {
    RandomSource random(42);
    EXPECT_EQ(random.next(), 1546998764402558742ULL);
    EXPECT_EQ(random.next(), 6990951692964543102ULL);
    EXPECT_EQ(random.next(), 12544586762248559009ULL);

    // A fresh source starts the sequence again, so these positions come from the values above:
    // 1546998764402558742 / 2^64 is about 0.084, which scaled to 1..10 gives 1; the next two,
    // 0.379 and 0.680, give 4 and 7.
    RandomSource positions(42);
    std::vector<std::uint32_t> drawn;
    for (int i = 0; i < 10; ++i) drawn.push_back(positions.randomPosition(10));
    EXPECT_EQ(drawn, (std::vector<std::uint32_t>{1, 4, 7, 10, 10, 8, 8, 9, 8, 6}));
}

TEST(RandomSource, PositionsStayWithinTheirBoundAndCoverIt) {
    RandomSource random(7);
    for (std::uint32_t n : {1u, 2u, 3u, 50u, 2147483647u, 4294967295u}) {
        // Each starts at the opposite end of the range, so only real draws can bring them to 1 and
        // n.
        std::uint32_t low = n, high = 1;
        for (int i = 0; i < 2000; ++i) {
            const std::uint32_t r = random.randomPosition(n);
            ASSERT_GE(r, 1u);
            ASSERT_LE(r, n);
            low = std::min(low, r);
            high = std::max(high, r);
        }
        // Large bounds cannot be covered by 2000 draws. For 50, a given end is missed with a
        // chance of 0.98^2000, about 3 in 10^18.
        if (n <= 50) {
            EXPECT_EQ(low, 1u);
            EXPECT_EQ(high, n);
        }
    }
}

// Chi-square statistic of observed counts against equal expected counts.
double chiSquare(const std::map<std::vector<int>, int>& counts, int cells, int samples) {
    const double expected = static_cast<double>(samples) / cells;
    double sum = 0;
    int seen = 0;
    for (const auto& [key, count] : counts) {
        sum += (count - expected) * (count - expected) / expected;
        ++seen;
    }
    // Such a cell adds (0 - expected)^2 / expected, which is just expected; without this term a
    // permutation that never turns up would go unnoticed here.
    sum += (cells - seen) * expected;  // cells never drawn
    return sum;
}

TEST(DrawPermutation, UsesBoundsNDownToOneOnAnAscendingPool) {
    RandomSource random(42);
    // Both sources run on through all values of n without a new seed, so one draw too many for a
    // small n also spoils the larger ones.
    RandomSource twin(42);
    for (int n : {1, 2, 5, 10, 50}) {
        const std::vector<int> perm = drawPermutation(random, n);
        std::vector<int> pool(static_cast<std::size_t>(n));
        std::iota(pool.begin(), pool.end(), 0);
        std::vector<int> expected;
        // The bound goes down to 1, so a draw is made even for the last taxon, where only one
        // choice is left.
        for (int left = n; left >= 1; --left) {
            const auto r = twin.randomPosition(static_cast<std::uint32_t>(left));
            expected.push_back(pool[r - 1]);
            // Erasing keeps the rest of the pool ascending; moving the last element into the gap
            // would change what later positions pick.
            pool.erase(pool.begin() + (r - 1));
        }
        EXPECT_EQ(perm, expected) << "n = " << n;
    }
    EXPECT_EQ(random.next(), twin.next());  // no draw more or fewer than described
}

TEST(DrawPermutation, IsUniformOverAllPermutationsOfFour) {
    RandomSource random(2024);
    constexpr int samples = 24000;
    std::map<std::vector<int>, int> counts;
    std::vector<int> perm(4), pool(4);
    for (int i = 0; i < samples; ++i) {
        drawPermutation(random, perm, pool);
        ++counts[perm];
    }
    EXPECT_EQ(counts.size(), 24u);
    // 23 degrees of freedom: 49.7 is the 0.001 point.
    EXPECT_LT(chiSquare(counts, 24, samples), 49.7);
}

// Every permutation of 0..n-1, in lexicographic order.
std::vector<std::vector<int>> allPermutations(int n) {
    std::vector<int> perm(static_cast<std::size_t>(n));
    // next_permutation returns false only after the highest order, so the start must be the lowest
    // or some permutations would be left out.
    std::iota(perm.begin(), perm.end(), 0);
    std::vector<std::vector<int>> all;
    do all.push_back(perm);
    while (std::next_permutation(perm.begin(), perm.end()));
    return all;
}

TEST(FixPoint, MapsAllPermutationsEvenlyOntoThoseFixingTheHeldTaxa) {
    // Each held set, applied in ascending order to every permutation of 6 taxa, must hit every
    // permutation that fixes the held taxa equally often: the held positions are uniform.
    const std::vector<std::vector<int>> heldSets = {{}, {0}, {2}, {5}, {1, 3}, {0, 4, 5}, {0, 1, 2, 3, 4}};
    const auto permutations = allPermutations(6);
    for (const auto& held : heldSets) {
        std::map<std::vector<int>, int> counts;
        // Taken by value: fixPoint changes its argument, and the list must stay whole for the
        // other held sets and for the sorted comparison below.
        for (auto perm : permutations) {
            for (int i : held) fixPoint(perm, i);
            for (int i : held) ASSERT_EQ(perm[static_cast<std::size_t>(i)], i);
            std::vector<int> sorted = perm;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(sorted, permutations.front()) << "not a permutation any more";
            ++counts[perm];
        }
        // The free taxa can stand in (6 - held)! orders. For {1, 3} that is 4! = 24, each hit by
        // 720 / 24 = 30 of the permutations.
        int freeTaxa = 6 - static_cast<int>(held.size());
        int reachable = 1;
        for (int k = 2; k <= freeTaxa; ++k) reachable *= k;
        EXPECT_EQ(static_cast<int>(counts.size()), reachable);
        for (const auto& [perm, count] : counts) {
            EXPECT_EQ(count, 720 / reachable);
        }
    }
}

TEST(FixPoint, KeepsEarlierFixedPointsAndTakesTheTaxonOutOfItsCycle) {
    // 0 -> 2 -> 4 -> 0 is one cycle, 1 and 3 swap; 5 is fixed.
    std::vector<int> perm = {2, 3, 4, 1, 0, 5};
    fixPoint(perm, 2);  // perm[j] = 2 at j = 0: takes perm[2] = 4
    EXPECT_EQ(perm, (std::vector<int>{4, 3, 2, 1, 0, 5}));
    fixPoint(perm, 5);  // already fixed: nothing changes
    EXPECT_EQ(perm, (std::vector<int>{4, 3, 2, 1, 0, 5}));
    // perm[1] = 3 takes perm[3] = 1, which happens to fix taxon 1 as well.
    fixPoint(perm, 3);
    EXPECT_EQ(perm, (std::vector<int>{4, 1, 2, 3, 0, 5}));
    // perm[4] = 0 takes perm[0] = 4, which closes the last cycle.
    fixPoint(perm, 0);
    EXPECT_EQ(perm, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // A random case: later fixes never move an earlier fixed point.
    RandomSource random(99);
    for (int round = 0; round < 200; ++round) {
        std::vector<int> p = drawPermutation(random, 12);
        std::vector<int> fixed;
        for (int i = 0; i < 12; ++i) {
            // Holds each taxon with a chance of one in three, so the held sets differ from round
            // to round.
            if (random.randomPosition(3) != 1) continue;
            fixPoint(p, i);
            fixed.push_back(i);
            for (int f : fixed) ASSERT_EQ(p[static_cast<std::size_t>(f)], f);
        }
    }
}

TEST(PermuteCharacter, SetsEachTaxonFromTheSavedStateOfItsSource) {
    const std::vector<char> saved = {'A', 'C', 'G', 'T', '?'};
    std::vector<char> column(5, ' ');
    // Taxon i gets saved[perm[i]]: taxon 0 takes saved[4] = '?', taxon 1 takes saved[0] = 'A'. The
    // permutation is not its own inverse, so applying it the wrong way round would give "CG?TA".
    const std::vector<int> perm = {4, 0, 1, 3, 2};
    permuteCharacter<char>(column, saved, perm);
    EXPECT_EQ(std::string(column.begin(), column.end()), "?ACTG");
}

TEST(TailProbability, CountsTheObservedDataAsOneOutcome) {
    EXPECT_DOUBLE_EQ(tailProbability(1, 1), 0.5);
    EXPECT_DOUBLE_EQ(tailProbability(2, 1), 1.0);
    EXPECT_DOUBLE_EQ(tailProbability(100, 99), 1.0);
    // The result is the first argument over the second plus one. Here that sum is 2^31, which a
    // 32-bit int cannot hold, so it must be formed in a wider type.
    EXPECT_DOUBLE_EQ(tailProbability(1, 2147483647), 1.0 / 2147483648.0);
}

// Sets KELM_SEED for one test and restores it afterwards.
class SeedVariable : public ::testing::Test {
protected:
    void SetUp() override {
        // Copies the text, since the pointer from getenv may not survive a later setenv.
        if (const char* old = std::getenv("KELM_SEED")) saved_ = old;
    }
    void TearDown() override {
        if (saved_) setenv("KELM_SEED", saved_->c_str(), 1);
        else unsetenv("KELM_SEED");
    }
    // Empty when the variable was not set, which differs from set to "": the first gives no seed,
    // the second is refused.
    std::optional<std::string> saved_;
};

TEST_F(SeedVariable, AcceptsDecimalWholeNumbersUpTo2To64Minus1) {
    const std::pair<const char*, std::uint64_t> accepted[] = {
        {"0", 0}, {"42", 42}, {"18446744073709551615", 18446744073709551615ULL}};
    for (const auto& [text, value] : accepted) {
        setenv("KELM_SEED", text, 1);
        EXPECT_EQ(seedFromEnvironment(), value) << text;
    }
    unsetenv("KELM_SEED");
    EXPECT_EQ(seedFromEnvironment(), std::nullopt);
}

TEST_F(SeedVariable, RefusesAnythingElseWithAMessageNamingTheVariable) {
    // The list includes forms that common number parsers let through, such as signs, leading
    // blanks and a hexadecimal prefix, and 2^64, one more than the largest seed.
    for (const char* text : {"", "-1", "+5", " 5", "5 ", "0x10", "4.2", "seed",
                             "18446744073709551616", "99999999999999999999999"}) {
        setenv("KELM_SEED", text, 1);
        try {
            seedFromEnvironment();
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("KELM_SEED"), std::string::npos);
        }
    }
}

TEST_F(SeedVariable, SeedsTheRunsSourceFromTheVariable) {
    setenv("KELM_SEED", "42", 1);
    // Must follow setenv, as the variable is read during this call.
    seedRandomSource();
    EXPECT_EQ(randomSource().next(), 1546998764402558742ULL);
}

}  // namespace
}  // namespace kelm
