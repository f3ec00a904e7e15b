#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/packed_pair_tests.h"
#include "tests/support/kernel_sets.h"

namespace kelm {
namespace {

using kelm::testing::kernelSets;

// Every character against a random subset of the others, by every kernel, against the counts of
// the ordinary pair tests one by one. Member counts around the word boundaries; character counts
// that leave the last block of four partly empty.
TEST(PackedPairTests, BinaryKernelsCountAsThePairTests) {
    std::mt19937 generator(31);
    const char symbols[] = {'0', '1', '0', '1', '?', 'x'};
    for (const int members : {3, 64, 65, 101, 130, 300}) {
        for (const int characters : {1, 6, 33}) {
            BinaryStateSets sets(members, characters);
            std::uniform_int_distribution<int> pick(0, 5);
            for (int c = 0; c < characters; ++c) {
                std::string states;
                // Some characters with few ones, so that both answers occur.
                for (int m = 0; m < members; ++m) states.push_back(c % 3 == 0 && m > 2 ? '0' : symbols[pick(generator)]);
                sets.setCharacter(c, states);
            }
            std::vector<int> packedCharacters;
            for (int c = characters - 1; c >= 0; --c) packedCharacters.push_back(c);  // any order
            const PackedBinarySets packed(sets, packedCharacters);
            for (int c = 0; c < characters; ++c) {
                std::vector<int> against;
                for (int j = 0; j < characters; ++j) {
                    if (j != c && generator() % 4 != 0) against.push_back(j);
                }
                const int expected = countIncompatible(sets, sets.zeros(c), sets.ones(c), against);
                const CandidateMask mask = packed.candidateMask(against);
                for (const KernelSet kernels : kernelSets()) {
                    ASSERT_EQ(packed.countIncompatible(sets.zeros(c), sets.ones(c), mask, kernels), expected)
                        << members << " members, " << characters << " characters, character " << c
                        << ", kernels " << static_cast<int>(kernels);
                }
            }
        }
    }
}

// The same for multistate characters, with columns of two to five states so that every rule of
// the decision is met: enough pairs for a cycle, too few for one, and tables the pruning decides.
TEST(PackedPairTests, MultistateKernelsCountAsThePairTests) {
    std::mt19937 generator(57);
    const std::string symbols = "ACGT-";
    int undecidedByCounts = 0;
    for (const int taxa : {4, 50, 64, 65, 140}) {
        const int characters = 41;
        SymbolMatrix m;
        m.taxonCount = taxa;
        m.characterCount = characters;
        m.states.resize(static_cast<std::size_t>(taxa * characters));
        m.marked.assign(static_cast<std::size_t>(taxa), false);
        for (int j = 0; j < characters; ++j) {
            m.codes.push_back(j + 1);
            const auto stateCount = static_cast<unsigned>(2 + j % 4);
            for (int t = 0; t < taxa; ++t) {
                const unsigned draw = static_cast<unsigned>(generator()) % (stateCount * 6 + 1);
                m.states[static_cast<std::size_t>(t * characters + j)] =
                    draw == stateCount * 6 ? missingState : symbols[draw % stateCount];
            }
        }
        const auto counts = countCharacterStates(m);
        const StateSets sets(m);
        std::vector<int> all;
        for (int j = 0; j < characters; ++j) all.push_back(j);
        const PackedStateSets packed(sets, counts, all);
        for (int k = 0; k < characters; ++k) {
            std::vector<int> against;
            int expected = 0;
            for (int j = 0; j < characters; ++j) {
                if (j == k || generator() % 5 == 0) continue;
                against.push_back(j);
                const StatePairTable table = statePairTable(sets.character(k), sets.character(j), sets.words());
                const int vertices = counts[static_cast<std::size_t>(k)].distinctStateCount +
                                     counts[static_cast<std::size_t>(j)].distinctStateCount;
                undecidedByCounts += table.pairCount() >= 4 && table.pairCount() < vertices ? 1 : 0;
                expected += multistateIncompatible(sets, counts, k, j) ? 1 : 0;
            }
            const CandidateMask mask = packed.candidateMask(against);
            for (const KernelSet kernels : kernelSets()) {
                ASSERT_EQ(packed.countIncompatible(sets.character(k), counts[static_cast<std::size_t>(k)].distinctStateCount,
                                                   mask, kernels),
                          expected)
                    << taxa << " taxa, character " << k << ", kernels " << static_cast<int>(kernels);
            }
        }
    }
    EXPECT_GT(undecidedByCounts, 100);
}

}  // namespace
}  // namespace kelm
