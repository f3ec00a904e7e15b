/*
 * Checks the bit-set split passes, the random split and the trial engine by exact comparison with
 * slow literal versions of the same work. Random matrices and rows come from generators with fixed
 * seeds, so a failing round comes back on the next run with the same standard library. A matrix
 * goes through countCharacterStates and characterValues into a SplitTester, which then judges rows
 * turned into sides by splitSides. Where permutations are drawn, the tested code and its reference
 * each own a RandomSource with the same seed and must take equal draws from it, or all later
 * trials drift apart.
 */
#include "programs/zilk/zilk_analysis.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/number_format.h"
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
    // Both ends are included, and the top value statesUsed stands for a missing entry. With
    // statesUsed 5 that is one entry in six, with 1 it is one in two.
    std::uniform_int_distribution<int> pick(0, statesUsed);
    for (auto& state : m.states) {
        const int s = pick(gen);
        state = s == statesUsed ? missingState : symbols.slots[static_cast<std::size_t>(s)];
    }
    return m;
}

// Each character of entries is equally likely, so repeating one raises its share: "0011?" gives
// two fifths zeros, two fifths ones and one fifth missing. entries must not be empty, because
// size() - 1 would wrap round.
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
        // The repeated symbol checks that A, found in two slots, still counts as one state.
        const SymbolSet symbols = round % 3 == 0 ? symbolsWithRepeat() : SymbolSet::defaults();
        const SymbolMatrix m = randomMatrix(gen, taxa, 30, symbols, statesPick(gen));
        const auto values = characterValues(m, countCharacterStates(m));
        // The values are compared first because the tester is built from them; a wrong weight then
        // shows here and not as a puzzling support sum.
        for (int c = 0; c < m.characterCount; ++c) {
            const CharacterValue literal = reference::literalValue(m, c);
            ASSERT_EQ(values[c].states, literal.states);
            ASSERT_EQ(values[c].missing, literal.missing);
            ASSERT_EQ(values[c].weight, literal.weight);
        }
        const SplitTester tester(m, values);
        // The last set mixes in a blank, a tab and a letter, which all leave their taxon out just
        // as '?' does.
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
    // A stands on taxa 1 and 3 and C on taxa 2 and 4, so under 1100? each is on both sides and
    // four cells are filled. G is only on the left-out fifth taxon, yet it makes k 2 + 3 = 5
    // instead of 4.
    m.states = {'A', 'C', 'A', 'C', 'G'};
    const auto values = characterValues(m, countCharacterStates(m));
    ASSERT_EQ(values[0].states, 3);
    EXPECT_EQ(SplitTester(m, values).pass(splitSides("1100?")).conflicts, 1);
}

// Trial after trial, the random split follows the row that drawPermutation's permutations
// make, with the missing positions restored as first described.
TEST(RandomSplitTest, FollowsTheLiteralPermutationAndRepair) {
    std::mt19937 gen(11);
    for (int round = 0; round < 200; ++round) {
        const int taxa = 1 + round % 50;
        const std::string row = randomRow(gen, taxa, "0011?");
        for (const bool restore : {false, true}) {
            RandomSource random(static_cast<std::uint64_t>(round));
            RandomSource literalRandom(static_cast<std::uint64_t>(round));
            // The split carries its row from trial to trial, so it is made anew for each setting
            // of restore, and the literal row is fed back into itself in the same way.
            RandomSplit split(row);
            std::string literal = row;
            for (int trial = 0; trial < 5; ++trial) {
                split.randomise(random, restore);
                literal = reference::literalRandomise(literal, drawPermutation(literalRandom, taxa),
                                                      restore);
                const SplitSides expected = splitSides(literal);
                ASSERT_EQ(split.sides().zero, expected.zero) << row << " trial " << trial;
                ASSERT_EQ(split.sides().one, expected.one) << row << " trial " << trial;
            }
        }
    }
}

// A blank or a tab leaves its taxon out, and is restored like '?'.
TEST(RandomSplitTest, EveryEntryOtherThanZeroAndOneIsAMissingPosition) {
    RandomSource first(9), second(9);
    // The literal repair knows only '?', so a second row with '?' in the same places serves as the
    // reference here.
    RandomSplit blanks("0 1\t?110"), marks("0?1??110");
    for (int trial = 0; trial < 20; ++trial) {
        blanks.randomise(first, true);
        marks.randomise(second, true);
        EXPECT_EQ(blanks.sides().zero, marks.sides().zero);
        EXPECT_EQ(blanks.sides().one, marks.sides().one);
        // Bit t is taxon t counted from 0. Positions 1, 3 and 4 are missing at the start, hence
        // the mask 0b11010, and must stay on neither side after every trial.
        EXPECT_EQ((blanks.sides().zero | blanks.sides().one) & 0b11010u, 0u) << "moved a missing position";
    }
}

TEST(ScratchLineTest, ConflictsThenSupportInSeventeenCharactersReadBackRounded) {
    EXPECT_EQ(scratchLine(PassValue{12, 2.5}).view(), "12  2.5000000000E+00 ");
    // The smallest weight (four states, 49 missing entries), a third, the largest sum.
    for (const double support : {0.0, 4.0 / 15.0 / 562949953421312.0, 1.0 / 3.0, 1000.0}) {
        EXPECT_EQ(scratchLine(PassValue{1000, support}).view(), "1000 " + scientific17(support) + " ");
    }
    // Eleven significant digits survive the writing, so 2/3 comes back as 0.66666666667 and not as
    // the nearest double to 2/3.
    const TrialValue third = asWritten(PassValue{3, 2.0 / 3.0});
    EXPECT_EQ(third.conflicts, 3);
    EXPECT_EQ(third.support, 0.66666666667);
}

// The trial engine on all cores gives the results of the split loop that draws and applies
// one permutation at a time and reads every value back from its scratch line.
TEST(AnalyseSplitsTest, MatchesTheLiteralLoopForAnyNumberOfWorkers) {
    std::mt19937 gen(3);
    for (int round = 0; round < 6; ++round) {
        const int taxa = 4 + 9 * round;
        const SymbolMatrix m = randomMatrix(gen, taxa, 25, SymbolSet::defaults(), 2 + round % 4);
        const SplitTester tester(m, characterValues(m, countCharacterStates(m)));
        // The three rows cover a full split, one that may have missing entries, and one that no
        // permutation can change, so that all 40 of its trials count as extremes for both
        // measures.
        const std::vector<std::string> splits = {randomRow(gen, taxa, "01"),
                                                 randomRow(gen, taxa, "0011?"),
                                                 std::string(static_cast<std::size_t>(taxa), '1')};
        Settings settings;
        settings.trials = 40;
        settings.holdMissing = round % 2 == 0;
        RandomSource literalRandom(round);
        const auto expected = reference::literalRun(m, splits, settings, literalRandom);
        // One more draw marks where the generator stands after the whole run. The engine must
        // leave its own generator at the same place, however many workers share the trials.
        const std::uint64_t nextDraw = literalRandom.next();
        for (const unsigned workers : {1u, 4u}) {
            RandomSource random(round);
            std::vector<SplitResult> results;
            std::vector<int> started;
            std::size_t lines = 0;
            SplitHooks hooks;
            // The hooks change plain local variables without a lock, so this test depends on the
            // engine never calling them from two threads at once.
            hooks.splitStarted = [&](int split) {
                started.push_back(split);
                lines = 0;
            };
            hooks.scratchLine = [&](std::string_view) { ++lines; };
            hooks.splitDone = [&](int, const SplitResult& r) {
                // One line for the split as read and one for each trial, 41 here.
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
                // The means are compared without tolerance. The reference adds value / trials in
                // trial order, and floating-point sums depend on order, so adding up per worker
                // could change the last digits.
                EXPECT_EQ(r.conflictMean, e.conflictMean);
                EXPECT_EQ(r.supportMean, e.supportMean);
            }
            EXPECT_EQ(random.next(), nextDraw) << "the draws made differ";
        }
    }
}

}  // namespace
}  // namespace kelm::zilk
