// Support and conflict of splits on state sets, checked on hand-worked characters and against the
// literal pair scan and pruning on random data sets.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "programs/beska/split_measures.h"
#include "tests/beska/literal_split_scans.h"

namespace {

using namespace kelm::beska;

struct Measured {
    double support;
    int conflict;
};

Measured measure(const std::vector<std::string>& characters, const std::string& split,
                 const kelm::SymbolSet& symbols = kelm::SymbolSet::defaults()) {
    const int taxa = static_cast<int>(split.size());
    const int count = static_cast<int>(characters.size());
    std::string states;
    for (const auto& line : characters) states += line;
    const auto values = characterValues(states, taxa, count, symbols);
    DataSetSets sets;
    sets.build(states, taxa, count, symbols, values);
    SplitList sides(taxa);
    sides.add(split);
    const SplitMeasure m = measureSplit(sets, sides, 0);
    return {m.support, m.conflict};
}

TEST(SplitMeasures, CharacterWeights) {
    const struct {
        int distinct, missing;
        double weight;
    } cases[] = {{0, 0, 0.0}, {1, 3, 0.0}, {2, 0, 1.0}, {3, 0, 2.0 / 3}, {3, 1, 1.0 / 3},
                 {4, 0, 3.0 / 7}, {5, 2, 1.0 / 15}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(characterWeight(c.distinct, c.missing), c.weight) << c.distinct << " " << c.missing;
    }
}

TEST(SplitMeasures, HandWorkedSupportAndConflict) {
    const struct {
        std::vector<std::string> characters;
        std::string split;
        double support;
        int conflict;
    } cases[] = {
        {{"AACC"}, "0011", 1.0, 0},            // separates its A taxa from its C taxa
        {{"AACC"}, "0101", 0.0, 1},            // both states straddle: a four-cell cycle
        {{"AACG"}, "0011", 2.0 / 3, 0},        // each state on one side
        {{"AAC?G"}, "00111", 1.0 / 3, 0},      // one missing entry halves the weight
        {{"AAAAC"}, "00011", 0.0, 0},          // one repeated state: never a conflict
        {{"AACCG", "CAACG"}, "01100", 2.0 / 3, 1},  // conflict with one, support by the other
    };
    for (const auto& c : cases) {
        const Measured m = measure(c.characters, c.split);
        EXPECT_DOUBLE_EQ(m.support, c.support) << c.split << " " << c.characters[0];
        EXPECT_EQ(m.conflict, c.conflict) << c.split << " " << c.characters[0];
    }
}

// A, C and G occur, but G only in a taxon the split leaves out: four cells and a cycle, which
// the rule "at most four cells is no conflict" would have let pass.
TEST(SplitMeasures, FourCellCycleIsAConflict) {
    const std::vector<std::string> characters = {"AACCG"};
    const std::string split = "0101?";
    EXPECT_EQ(measure(characters, split).conflict, 1);
    const auto values = kelm::literal::literalCharacterValues(characters, kelm::SymbolSet::defaults());
    EXPECT_TRUE(kelm::literal::literalConflicts(split, characters[0], values[0], kelm::SymbolSet::defaults()));
}

// A symbol declared twice is one state: A in slots 1 and 3 would otherwise count three states
// in a two-state character, and weigh 2/3 instead of 1.
TEST(SplitMeasures, SymbolHeldByTwoSlotsIsOneState) {
    kelm::SymbolSet doubled;
    doubled.slots = {'A', 'C', 'A', 'T', '-'};
    const auto values = characterValues(std::string("AACC"), 4, 1, doubled);
    EXPECT_EQ(values[0].distinctStateCount, 2);
    EXPECT_DOUBLE_EQ(measure({"AACC"}, "0011", doubled).support, 1.0);
}

TEST(SplitMeasures, MatchLiteralScansOnRandomDataSets) {
    std::mt19937 random(99);
    const kelm::SymbolSet symbolSets[] = {kelm::SymbolSet::defaults(),
                                          kelm::SymbolSet{{'A', 'C', 'A', '&', '&'}}};
    for (int round = 0; round < 80; ++round) {
        const int taxa = 2 + static_cast<int>(random() % 200);
        const int count = 1 + static_cast<int>(random() % 20);
        const auto& symbols = symbolSets[round % 2];
        const std::string alphabet = round % 2 == 0 ? "ACGT-" : "AC&";
        std::vector<std::string> characters;
        std::string states;
        for (int c = 0; c < count; ++c) {
            std::string line;
            const auto used = 1 + random() % alphabet.size();
            for (int t = 0; t < taxa; ++t) {
                line += random() % 25 == 0 ? '?' : alphabet[random() % used];
            }
            characters.push_back(line);
            states += line;
        }
        const auto literalValues = kelm::literal::literalCharacterValues(characters, symbols);
        const auto values = characterValues(states, taxa, count, symbols);
        DataSetSets sets;
        sets.build(states, taxa, count, symbols, values);
        // Splits measured 64 at a time: more than two groups, complete and partial ones.
        SplitList sides(taxa);
        std::vector<std::string> splits;
        for (int s = 0; s < 150; ++s) {
            std::string split;
            for (int t = 0; t < taxa; ++t) split += "01?"[random() % (s % 2 == 0 ? 2 : 3)];
            sides.add(split);
            splits.push_back(split);
        }
        std::vector<SplitMeasure> measures;
        std::vector<SizeBest> best(static_cast<std::size_t>(taxa / 2) + 1);
        measureDataSet(sets, sides, count, &measures, best);
        for (std::size_t s = 0; s < splits.size(); ++s) {
            double support = 0.0;
            int conflict = 0;
            for (int c = 0; c < count; ++c) {
                const auto& x = characters[static_cast<std::size_t>(c)];
                const auto& v = literalValues[static_cast<std::size_t>(c)];
                if (kelm::literal::literalSupports(splits[s], x, v)) support += v.w;
                if (kelm::literal::literalConflicts(splits[s], x, v, symbols)) ++conflict;
            }
            ASSERT_EQ(measures[s].support, support) << "round " << round << " split " << splits[s];
            ASSERT_EQ(measures[s].conflict, conflict) << "round " << round << " split " << splits[s];
        }
    }
}

}  // namespace
