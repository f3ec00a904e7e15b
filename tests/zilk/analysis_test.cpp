#include "programs/zilk/zilk_analysis.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/zilk/literal_split_tests.h"

namespace kelm::zilk {
namespace {

// A random matrix over `symbols`, about one entry in six missing.
SymbolMatrix randomMatrix(std::mt19937& gen, int taxa, int characters, const SymbolSet& symbols,
                          int statesUsed) {
    SymbolMatrix m;
    m.taxonCount = taxa;
    m.characterCount = characters;
    m.symbols = symbols;
    m.states.resize(static_cast<std::size_t>(taxa * characters));
    std::uniform_int_distribution<int> pick(0, statesUsed);
    for (auto& state : m.states) {
        const int s = pick(gen);
        state = s == statesUsed ? missingState : symbols.slots[static_cast<std::size_t>(s)];
    }
    return m;
}

std::string randomRow(std::mt19937& gen, int taxa, const std::string& entries) {
    std::uniform_int_distribution<std::size_t> pick(0, entries.size() - 1);
    std::string row;
    for (int t = 0; t < taxa; ++t) row.push_back(entries[pick(gen)]);
    return row;
}

SymbolSet symbolsWithRepeat() {
    SymbolSet set;
    set.slots = {'A', 'C', 'A', '&', '&'};  // a symbol in two slots, two unfilled slots
    return set;
}

TEST(SplitPassTest, MatchesTheTaxonPairScanOnRandomMatrices) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> taxaPick(1, 50), statesPick(1, 5);
    for (int round = 0; round < 300; ++round) {
        const int taxa = taxaPick(gen);
        const SymbolSet symbols = round % 3 == 0 ? symbolsWithRepeat() : SymbolSet::defaults();
        const SymbolMatrix m = randomMatrix(gen, taxa, 30, symbols, statesPick(gen));
        const auto values = characterValues(m, countCharacterStates(m));
        for (int c = 0; c < m.characterCount; ++c) {
            const CharacterValue literal = reference::literalValue(m, c);
            ASSERT_EQ(values[c].states, literal.states);
            ASSERT_EQ(values[c].missing, literal.missing);
            ASSERT_EQ(values[c].weight, literal.weight);
        }
        const SplitTester tester(m, values);
        for (const std::string entries : {"01", "0011?", "01 \t?x"}) {
            const std::string row = randomRow(gen, taxa, entries);
            const PassValue fast = tester.pass(splitSides(row));
            const PassValue literal = reference::literalPass(m, row);
            ASSERT_EQ(fast.conflicts, literal.conflicts) << row;
            ASSERT_EQ(fast.support, literal.support) << row;
        }
    }
}

// A state found only on taxa that the split leaves out raises k and so the quick rule's bound;
// the four cells of the two states on both sides are still a conflict.
TEST(SplitPassTest, FourCellCycleBehindAStateOfLeftOutTaxa) {
    SymbolMatrix m;
    m.taxonCount = 5;
    m.characterCount = 1;
    m.states = {'A', 'C', 'A', 'C', 'G'};
    const auto values = characterValues(m, countCharacterStates(m));
    ASSERT_EQ(values[0].states, 3);
    EXPECT_EQ(SplitTester(m, values).pass(splitSides("1100?")).conflicts, 1);
}

TEST(RandomiseSplitTest, PermutesAndRestoresMissingPositions) {
    std::mt19937 gen(11);
    RandomSource random(5);
    std::string previous;
    for (int round = 0; round < 500; ++round) {
        const int taxa = 1 + round % 50;
        const std::string row = randomRow(gen, taxa, "0011?");
        const std::vector<int> perm = drawPermutation(random, taxa);
        for (const bool restore : {false, true}) {
            std::string fast = row;
            randomiseSplit(fast, perm, restore, previous);
            ASSERT_EQ(fast, reference::literalRandomise(row, perm, restore)) << row;
        }
    }
    // Any entry other than '0' and '1' is a missing position, and keeps its own character.
    std::string row = "0 1?\t1";
    randomiseSplit(row, std::vector<int>{5, 4, 3, 2, 1, 0}, true, previous);
    EXPECT_EQ(row, "1\t1? 0");
}

TEST(ScratchLineTest, ConflictsThenSupportInSeventeenCharacters) {
    EXPECT_EQ(scratchLine(PassValue{12, 2.5}), "12  2.5000000000E+00 ");
    EXPECT_EQ(scratchLine(PassValue{0, 0.0}), "0  0.0000000000E+00 ");
    EXPECT_EQ(supportAsWritten(2.0 / 3.0), 0.66666666667);
}

// The trial engine on all cores gives the results of the split loop that draws and applies
// one permutation at a time and reads every value back from its scratch line.
TEST(AnalyseSplitsTest, MatchesTheLiteralLoopForAnyNumberOfWorkers) {
    std::mt19937 gen(3);
    for (int round = 0; round < 6; ++round) {
        const int taxa = 4 + 9 * round;
        const SymbolMatrix m = randomMatrix(gen, taxa, 25, SymbolSet::defaults(), 2 + round % 4);
        const SplitTester tester(m, characterValues(m, countCharacterStates(m)));
        const std::vector<std::string> splits = {randomRow(gen, taxa, "01"),
                                                 randomRow(gen, taxa, "0011?"),
                                                 std::string(static_cast<std::size_t>(taxa), '1')};
        Settings settings;
        settings.trials = 40;
        settings.holdMissing = round % 2 == 0;
        RandomSource literalRandom(round);
        const auto expected = reference::literalRun(m, splits, settings, literalRandom);
        const std::uint64_t nextDraw = literalRandom.next();
        for (const unsigned workers : {1u, 4u}) {
            RandomSource random(round);
            std::vector<SplitResult> results;
            std::vector<int> started;
            std::size_t lines = 0;
            SplitHooks hooks;
            hooks.splitStarted = [&](int split) {
                started.push_back(split);
                lines = 0;
            };
            hooks.scratchLine = [&](std::string_view) { ++lines; };
            hooks.splitDone = [&](int, const SplitResult& r) {
                EXPECT_EQ(lines, static_cast<std::size_t>(settings.trials) + 1);
                results.push_back(r);
            };
            analyseSplits(tester, splits, settings, random, hooks, workers);
            EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
            ASSERT_EQ(results.size(), expected.size());
            for (std::size_t s = 0; s < results.size(); ++s) {
                const SplitResult& r = results[s];
                const SplitResult& e = expected[s];
                EXPECT_EQ(r.row, e.row);
                EXPECT_EQ(r.index, e.index);
                EXPECT_EQ(r.observedConflicts, e.observedConflicts);
                EXPECT_EQ(r.observedSupport, e.observedSupport);
                EXPECT_EQ(r.conflictExtremes, e.conflictExtremes) << "split " << s;
                EXPECT_EQ(r.supportExtremes, e.supportExtremes) << "split " << s;
                EXPECT_EQ(r.conflictMean, e.conflictMean);
                EXPECT_EQ(r.supportMean, e.supportMean);
            }
            EXPECT_EQ(random.next(), nextDraw) << "the draws made differ";
        }
    }
}

}  // namespace
}  // namespace kelm::zilk
