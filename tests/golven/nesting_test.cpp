// The fast nesting count and trials against the literal rules, and the pieces they rest on.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "programs/golven/golven_analysis.h"
#include "programs/golven/trial_permutation.h"
#include "tests/golven/literal_nesting.h"

namespace kelm::golven {
namespace {

struct Shape {
    int taxa;
    int characters;
};

// A random polar matrix with missing entries, held taxa, complexes and partitions.
NestingMatrix randomMatrix(std::mt19937& gen, Shape shape) {
    NestingMatrix m;
    m.taxonCount = shape.taxa;
    m.characterCount = shape.characters;
    const double missing = std::uniform_real_distribution<>(0.0, 0.3)(gen);
    const double ones = std::uniform_real_distribution<>(0.1, 0.9)(gen);
    std::uniform_real_distribution<> unit(0.0, 1.0);
    for (int i = 0; i < shape.taxa * shape.characters; ++i) {
        const double u = unit(gen);
        m.entries.push_back(u < missing ? '?' : u < missing + (1 - missing) * ones ? '1' : '0');
    }
    for (int t = 0; t < shape.taxa; ++t) m.held.push_back(unit(gen) < 0.15);
    m.anyHeld = std::find(m.held.begin(), m.held.end(), true) != m.held.end();
    const int codeRange = std::uniform_int_distribution<>(1, shape.characters + 1)(gen);
    for (int c = 0; c < shape.characters; ++c) {
        m.codes.push_back(std::uniform_int_distribution<>(1, codeRange)(gen));
        const double p = unit(gen);
        m.partitions.push_back(p < 0.4 ? '1' : p < 0.8 ? '2' : noPartition);
    }
    markEligible(m);
    return m;
}

// A seed whose source gives 0 first: the run's very first draw is rejected and drawn again, so
// that every trial after it starts one call later than the trials drawn ahead assume.
constexpr std::uint64_t firstDrawRejected = 0 - 2 * 0x9e3779b97f4a7c15ULL;

TEST(NestingTrials, MatchTheLiteralRulesOnRandomMatrices) {
    RandomSource probe(firstDrawRejected);
    ASSERT_EQ(probe.next(), 0u);
    std::mt19937 gen(2024);
    // Taxa across the one- and two-word sets; one run longer than a batch of trials.
    const Shape shapes[] = {{3, 4}, {9, 12}, {40, 25}, {64, 30}, {65, 20}, {75, 40}, {20, 60}};
    for (int round = 0; round < 28; ++round) {
        const Shape shape = shapes[static_cast<std::size_t>(round) % std::size(shapes)];
        const NestingMatrix data = randomMatrix(gen, shape);
        GolvenSettings settings;
        settings.treatment = static_cast<Treatment>(round % 4);
        settings.holdMissing = (round / 4) % 2 == 1;
        settings.trials = round == 5 ? 300 : 12;
        // Both forms of the pair kernel, where the processor runs the native one.
        settings.kernels = round % 3 == 0 ? KernelSet::portable : kernelSet();
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << shape.taxa << " taxa");

        // Round 5 runs past several batches of trials.
        const std::uint64_t seed = round == 5 ? firstDrawRejected : static_cast<std::uint64_t>(round);
        NestingMatrix literalMatrix = data;
        RandomSource literalRandom(seed);
        std::vector<NestingCounts> expected;
        for (int t = 0; t < settings.trials; ++t) {
            literal::permute(literalMatrix, heldPartition(settings.treatment), settings.holdMissing, literalRandom);
            expected.push_back(literal::count(literalMatrix, settings.treatment));
        }

        RandomSource random(seed);
        std::vector<NestingCounts> counted;
        const GolvenResult result = analyseNesting(data, settings, random, [&](std::int64_t trial, const NestingCounts& c) {
            EXPECT_EQ(trial, static_cast<std::int64_t>(counted.size()) + 1);
            counted.push_back(c);
        });
        EXPECT_EQ(result.observed, literal::count(data, settings.treatment));
        ASSERT_EQ(counted.size(), expected.size());
        for (std::size_t t = 0; t < counted.size(); ++t) {
            ASSERT_EQ(counted[t], expected[t]) << "trial " << t + 1;
        }
        EXPECT_EQ(random.next(), literalRandom.next()) << "the draws of the two differ in number";
    }
}

TEST(TrialMoves, ComplexesShareOnePermutationAndHeldPartitionsStay) {
    NestingMatrix m;
    m.taxonCount = 6;
    m.characterCount = 4;
    //            taxa:  1  2  3  4  5  6
    m.entries = {'1', '1', '0', '0', '1', '0',   // character 1, code 7, partition 2
                 '1', '1', '0', '0', '1', '0',   // character 2, code 7, partition 1
                 '1', '?', '0', '1', '0', '0',   // character 3, code 7, partition 2
                 '0', '1', '1', '0', '0', '1'};  // character 4, code 4, partition 1
    m.held.assign(6, false);
    m.held[5] = true;
    m.anyHeld = true;
    m.codes = {7, 7, 7, 4};
    m.partitions = {'2', '1', '2', '1'};
    markEligible(m);

    const auto moves = planTrialMoves(m, '1', true);
    ASSERT_EQ(moves.size(), 1u);  // character 4 is held; 1 leads its complex
    EXPECT_EQ(moves[0].leader, 0);
    EXPECT_EQ(moves[0].moved, (std::vector<int>{0, 2}));      // 2 is held with partition 1
    EXPECT_EQ(moves[0].fixedTaxa, (std::vector<int>{1, 5}));  // 3's missing taxon, then the held one

    const auto free = planTrialMoves(m, noPartition, false);
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free[0].moved, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(free[0].fixedTaxa, (std::vector<int>{5}));
    EXPECT_EQ(free[1].leader, 3);

    // Over many trials: 1 and 3 move together, 2 and 4 never move, 3's missing taxon stays.
    NestingMatrix literalMatrix = m;
    RandomSource random(5);
    bool moved = false;
    for (int t = 0; t < 50; ++t) {
        literal::permute(literalMatrix, '1', true, random);
        EXPECT_EQ(literalMatrix.entry(1, 2), '?');
        EXPECT_EQ(literalMatrix.entry(5, 0), '0');
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(literalMatrix.entry(k, 1), m.entry(k, 1));
            EXPECT_EQ(literalMatrix.entry(k, 3), m.entry(k, 3));
        }
        moved = moved || literalMatrix.entry(0, 0) != m.entry(0, 0) || literalMatrix.entry(2, 0) != m.entry(2, 0);
    }
    EXPECT_TRUE(moved);
}

TEST(NestingCount, PairRules) {
    struct Case {
        const char* first;
        const char* second;
        bool nested;
    };
    // Four taxa; '?' counts for neither character.
    const Case cases[] = {
        {"1100", "1100", true},   // the same '1'-set
        {"1100", "1110", true},   // one inside the other
        {"1100", "0011", false},  // disjoint
        {"1100", "0110", false},  // overlapping
        {"1100", "?110", true},   // one of the taxa that tell them apart is missing
    };
    for (const Case& c : cases) {
        NestingMatrix m;
        m.taxonCount = 4;
        m.characterCount = 2;
        const std::string columns = std::string(c.first) + c.second;
        m.entries.assign(columns.begin(), columns.end());
        m.held.assign(4, false);
        m.codes = {1, 2};
        m.partitions.assign(2, noPartition);
        m.eligible = {true, true};  // the pair test itself, whatever the counts of states
        const NestingCounter counter(m, Treatment::ignore);
        const auto sets = dataSets(m, counter.slotCharacters());
        EXPECT_EQ(counter.count(SetView{sets.data(), 2}).total, c.nested ? 1 : 0) << c.first << " " << c.second;
        EXPECT_EQ(literal::nested(m, 0, 1), c.nested);
    }
}

TEST(NestingCount, EligibleCharactersOnly) {
    NestingMatrix m;
    m.taxonCount = 4;
    m.characterCount = 4;
    const std::string columns = "1100" "1000" "1111" "11??";  // eligible, one '1', no '0', no '0'
    m.entries.assign(columns.begin(), columns.end());
    markEligible(m);
    EXPECT_EQ(m.eligible, (std::vector<bool>{true, false, false, false}));
}

}  // namespace
}  // namespace kelm::golven
