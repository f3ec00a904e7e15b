#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/multistate_compatibility.h"
#include "tests/symbols/literal_compatibility.h"

namespace kelm {
namespace {

// Two characters from taxon pairs such as "AA AC CA CC" (first and second character's state).
SymbolMatrix pairMatrix(const std::string& pairs) {
    std::istringstream in(pairs);
    std::vector<std::string> taxa;
    for (std::string pair; in >> pair;) taxa.push_back(pair);
    SymbolMatrix m;
    m.taxonCount = static_cast<int>(taxa.size());
    m.characterCount = 2;
    m.states.resize(taxa.size() * 2);
    for (int t = 0; t < m.taxonCount; ++t) {
        m.state(t, 0) = taxa[static_cast<std::size_t>(t)][0];
        m.state(t, 1) = taxa[static_cast<std::size_t>(t)][1];
    }
    m.codes = {1, 2};
    return m;
}

bool fastIncompatible(const SymbolMatrix& m, int i, int j) {
    return multistateIncompatible(StateSets(m), countCharacterStates(m), i, j);
}

struct PairCase {
    const char* name;
    const char* pairs;
    bool incompatible;
};

// The case's name in the test log, not a dump of its bytes.
void PrintTo(const PairCase& c, std::ostream* out) { *out << c.name; }

class PairCases : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairCases, VerdictMatchesTheStateGraph) {
    const SymbolMatrix m = pairMatrix(GetParam().pairs);
    EXPECT_EQ(fastIncompatible(m, 0, 1), GetParam().incompatible);
    EXPECT_EQ(fastIncompatible(m, 1, 0), GetParam().incompatible);
    EXPECT_EQ(reference::literalIncompatible(m, countCharacterStates(m), 0, 1),
              GetParam().incompatible);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PairCases,
    ::testing::Values(
        PairCase{"AllFourCombinations", "AA AC CA CC", true},
        PairCase{"SixCycleByTheFirstRule", "AA CC GG AC CG GA", true},
        PairCase{"FourCycleAndSeparatePairByPruning", "AA AC CA CC GG", true},
        PairCase{"TreeShaped", "AA AC CG GG", false},
        PairCase{"LongPathIsAForest", "AA AC CC CG GG GT", false},
        PairCase{"GapIsAFifthState", "-A -C AA AC", true},
        PairCase{"MissingEntriesSetNoCell", "AA A? ?C CC", false},
        // G occurs only where the second character is missing: the distinct counts (3 + 2)
        // exceed the four states in the table, and its four-cycle must still be found.
        PairCase{"FourCycleWithMissingEntry", "AA AC CA CC G?", true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PairTest, OlderBoundOfFourMissesTheCycleThatMissingEntriesHide) {
    const SymbolMatrix m = pairMatrix("AA AC CA CC G?");
    EXPECT_FALSE(reference::literalIncompatible(m, countCharacterStates(m), 0, 1, 4));
    EXPECT_TRUE(fastIncompatible(m, 0, 1));
}

TEST(PairTest, WithoutMissingEntriesBothBoundsAgree) {
    // On complete data four pairs that the first rule leaves never hold a cycle.
    std::mt19937 engine(7);
    const char alphabet[] = "ACGT-";
    for (int round = 0; round < 2000; ++round) {
        std::string pairs;
        const int taxa = 2 + static_cast<int>(engine() % 6);
        for (int t = 0; t < taxa; ++t) {
            pairs += alphabet[engine() % 3];
            pairs += alphabet[engine() % 5];
            pairs += ' ';
        }
        const SymbolMatrix m = pairMatrix(pairs);
        const auto counts = countCharacterStates(m);
        ASSERT_EQ(reference::literalIncompatible(m, counts, 0, 1, 4),
                  reference::literalIncompatible(m, counts, 0, 1, 3))
            << pairs;
    }
}

TEST(PairTest, SymbolHeldByTwoSlotsIsOneState) {
    // Two unfilled slots both hold '&'; counted in each, '&' with two partners would be a cycle.
    SymbolMatrix m = pairMatrix("&A &C XA XA");
    m.symbols.slots = {'A', 'C', 'X', '&', '&'};
    const auto counts = countCharacterStates(m);
    EXPECT_EQ(counts[0].distinctStateCount, 2);
    EXPECT_EQ(counts[0].repeatedStateCount, 2);
    EXPECT_FALSE(multistateIncompatible(StateSets(m), counts, 0, 1));
    m.state(3, 1) = 'C';  // now X also meets A and C: a real cycle
    EXPECT_TRUE(multistateIncompatible(StateSets(m), countCharacterStates(m), 0, 1));
}

TEST(PairTable, CyclesFoundByPruning) {
    StatePairTable square;
    for (const auto& [a, b] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) square.set(a, b);
    EXPECT_TRUE(hasCycle(square));
    StatePairTable withTail = square;
    withTail.set(1, 4);
    withTail.set(3, 4);
    EXPECT_TRUE(hasCycle(withTail));
    StatePairTable star;  // one state of the first character with all five of the second
    for (int b = 0; b < 5; ++b) star.set(2, b);
    EXPECT_FALSE(hasCycle(star));
    EXPECT_FALSE(incompatibleTable(star, 6));
}

// Random matrices with missing entries and, after the counts are taken, taxa removed, as in
// the jackknife: the state-set test agrees with the literal one on every pair.
void checkAgreement(int taxa, unsigned seed) {
    std::mt19937 engine(seed);
    SymbolMatrix m;
    m.taxonCount = taxa;
    m.characterCount = 14;
    m.states.resize(static_cast<std::size_t>(taxa) * 14);
    const char alphabet[] = "ACGT-?N";
    for (int j = 0; j < m.characterCount; ++j) {
        const auto states = 2 + engine() % 6;  // some characters mostly missing
        for (int t = 0; t < taxa; ++t) m.state(t, j) = alphabet[engine() % states];
    }
    const auto counts = countCharacterStates(m);
    for (int removal = 0; removal < 3; ++removal) {
        const StateSets sets(m);
        for (int i = 0; i < m.characterCount; ++i) {
            for (int j = 0; j < m.characterCount; ++j) {
                if (i == j) continue;
                ASSERT_EQ(multistateIncompatible(sets, counts, i, j),
                          reference::literalIncompatible(m, counts, i, j))
                    << "taxa " << taxa << " seed " << seed << " pair " << i << "," << j;
            }
        }
        const int removed = static_cast<int>(engine() % static_cast<unsigned>(taxa));
        for (int j = 0; j < m.characterCount; ++j) m.state(removed, j) = missingState;
    }
}

TEST(PairTest, AgreesWithLiteralTestOnRandomMatrices) {
    const unsigned seeds = std::getenv("KELM_SANITIZED") != nullptr ? 8 : 40;
    for (const int taxa : {3, 6, 12, 50, 64, 65, 130}) {
        for (unsigned seed = 1; seed <= seeds; ++seed) checkAgreement(taxa, seed);
    }
}

TEST(StateSets, SetStateMatchesRebuild) {
    SymbolMatrix m = pairMatrix("AA CC GG TT -- AC CA");
    StateSets sets(m);
    sets.setState(2, 0, 'A', m.symbols);
    sets.setState(3, 1, missingState, m.symbols);
    m.state(2, 0) = 'A';
    m.state(3, 1) = missingState;
    const StateSets rebuilt(m);
    for (int j = 0; j < 2; ++j) {
        for (int s = 0; s < 5; ++s) EXPECT_EQ(sets.character(j)[s], rebuilt.character(j)[s]);
    }
}

TEST(StateCounts, DistinctAndRepeatedPerSlot) {
    SymbolMatrix m;
    m.taxonCount = 6;
    m.characterCount = 3;
    m.states = {'A', 'A', 'C', 'G', '?', '?',   // A twice, C, G once
                'A', 'C', 'G', 'T', '-', '?',   // five states, none repeated
                'A', 'A', 'C', 'C', '&', '&'};  // '&' is no default symbol
    const auto counts = countCharacterStates(m);
    EXPECT_EQ(counts[0].distinctStateCount, 3);
    EXPECT_EQ(counts[0].repeatedStateCount, 1);
    EXPECT_FALSE(isInformative(counts[0]));
    EXPECT_EQ(counts[1].distinctStateCount, 5);
    EXPECT_EQ(counts[1].repeatedStateCount, 0);
    EXPECT_EQ(counts[2].distinctStateCount, 2);
    EXPECT_EQ(counts[2].repeatedStateCount, 2);
    EXPECT_TRUE(isInformative(counts[2]));
}

}  // namespace
}  // namespace kelm
