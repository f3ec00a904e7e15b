/*
 * Checks a seeded permutation analysis of character matrices from input to output. Random matrices
 * go through countCharacterStates into analyseCharacters, whose results must equal those of a
 * plain reference loop run from the same seed. Hand-filled CharacterResult values then test the
 * choice of passing characters and the layout of a report row. The data set writer is tested by
 * reading its output back and comparing it with the characters kept. The last tests cover how
 * typed thresholds are judged and asked for again. Seeds are fixed, so a failing case can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <vector>

#include "programs/mosket/mosket_analysis.h"
#include "programs/mosket/mosket_dialogue.h"
#include "programs/mosket/mosket_report.h"
#include "tests/support/program_run.h"
#include "tests/support/random_symbols.h"
#include "tests/mosket/reference_loop.h"
#include "tests/symbols/literal_compatibility.h"

namespace kelm::mosket {
namespace {

using reference::referenceLoop;

// The states, the marks and the codes are drawn from one engine in that order, so adding or moving
// a draw changes the matrices that every seed stands for.
SymbolMatrix randomMatrix(int taxa, int characters, unsigned seed) {
    std::mt19937 engine(seed);
    SymbolMatrix m = kelm::testing::randomSymbolStates(taxa, characters, engine);
    // Character 3 becomes a copy of character 1, so there is a pair of identical columns for the
    // equivalence handling. Writing through the address of taxon 0 relies on a character's states
    // lying next to each other in memory.
    if (characters > 3) std::copy(m.column(1).begin(), m.column(1).end(), &m.state(0, 3));
    for (int t = 0; t < taxa; ++t) m.marked.push_back(engine() % 5 == 0);
    // Codes run from 1 to 12, so a matrix of 15 or 20 characters must repeat some, and the rule
    // that equal codes are not compared is exercised too.
    for (int j = 0; j < characters; ++j) m.codes.push_back(1 + static_cast<std::int64_t>(engine() % 12));
    return m;
}

void expectSameResults(const std::vector<CharacterResult>& fast,
                       const std::vector<CharacterResult>& slow) {
    // The fatal check leaves this helper before the loop could index past the shorter vector. It
    // does not end the calling test, which goes on to its next check.
    ASSERT_EQ(fast.size(), slow.size());
    for (std::size_t k = 0; k < fast.size(); ++k) {
        EXPECT_EQ(fast[k].kind, slow[k].kind) << k;
        EXPECT_EQ(fast[k].equivalentTo, slow[k].equivalentTo) << k;
        EXPECT_EQ(fast[k].observed, slow[k].observed) << k;
        EXPECT_EQ(fast[k].extremeCount, slow[k].extremeCount) << k;
        EXPECT_EQ(fast[k].sum, slow[k].sum) << k;
        EXPECT_EQ(fast[k].minimum, slow[k].minimum) << k;
        EXPECT_EQ(fast[k].minimumFrequency, slow[k].minimumFrequency) << k;
    }
}

struct LoopCase {
    int taxa, characters, trials;
    bool holdMissing;
};

TEST(CharacterLoop, AgreesWithOneTrialAtATimeAndDrawsOnePermutationPerTrial) {
    // Setting the variable to any value, even an empty one, selects the shorter run: 40 trials in
    // place of 200, and 10 in place of 50 for the case with 50 taxa.
    const bool sanitized = std::getenv("KELM_SANITIZED") != nullptr;
    // The last case spans several batches of trials.
    const int trials = sanitized ? 40 : 200;
    for (const LoopCase c : {LoopCase{12, 15, trials, false}, LoopCase{12, 15, trials, true},
                             LoopCase{50, 20, trials / 4, true}, LoopCase{7, 5, sanitized ? 9000 : 20000, false}}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const SymbolMatrix m = randomMatrix(c.taxa, c.characters, seed);
            const auto counts = countCharacterStates(m);
            Settings settings;
            settings.trials = c.trials;
            settings.holdMissing = c.holdMissing;
            settings.selected.assign(static_cast<std::size_t>(c.characters), true);
            // Character 0 is left out so that skipping is tested as well: the progress calls must
            // start at 1 and number one fewer than the characters.
            settings.selected[0] = false;
            // Two generators with the same seed let both loops see the same permutations, so the
            // counts can be compared exactly and not just statistically.
            RandomSource fastSource(seed), slowSource(seed);
            std::vector<int> shown;
            const auto fast = analyseCharacters(m, counts, settings, fastSource,
                                                [&](int k) { shown.push_back(k); });
            expectSameResults(fast, referenceLoop(m, counts, settings, slowSource));
            // The next value agrees only if both loops have drawn equally often. An extra or
            // missing draw would show here even when the results happen to match.
            EXPECT_EQ(fastSource.next(), slowSource.next()) << "draws differ";
            ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.characters - 1));
            EXPECT_EQ(shown.front(), 1);
            EXPECT_EQ(shown.back(), c.characters - 1);
        }
    }
}

TEST(CharacterLoop, EveryTaxonHeldRepeatsTheData) {
    SymbolMatrix m = randomMatrix(8, 6, 11);
    // With every taxon marked, none may move, so each permutation gives back the data. All 25
    // trials then tie with the observed count, and with the data itself counted in, the
    // probability is 26/26 = 1.
    m.marked.assign(8, true);
    const auto counts = countCharacterStates(m);
    Settings settings;
    settings.trials = 25;
    settings.selected.assign(6, true);
    RandomSource random(3);
    for (const auto& r : analyseCharacters(m, counts, settings, random)) {
        if (r.kind != CharacterKind::tested) continue;
        EXPECT_DOUBLE_EQ(r.probability(25), 1.0);
        EXPECT_DOUBLE_EQ(r.minimumProbability(25), 1.0);
        EXPECT_EQ(r.minimum, r.observed);
        EXPECT_DOUBLE_EQ(r.expected(25), r.observed);
    }
}

TEST(CharacterLoop, EqualCodesAreNeverCompared) {
    // Two incompatible characters: counted against each other only when their codes differ.
    SymbolMatrix m;
    m.taxonCount = 4;
    m.characterCount = 2;
    // States are stored character by character: AACC, then ACAC. The four taxa show the pairs AA,
    // AC, CA and CC, and all four combinations together make the two characters incompatible.
    m.states = {'A', 'A', 'C', 'C', 'A', 'C', 'A', 'C'};
    m.marked.assign(4, false);
    // The counts are taken once, before any codes are set, and serve both checks, so only the
    // codes differ between them.
    const auto counts = countCharacterStates(m);
    m.codes = {1, 2};
    EXPECT_EQ(comparedCharacters(m, counts, 0), std::vector<int>{1});
    m.codes = {3, 3};
    EXPECT_TRUE(comparedCharacters(m, counts, 0).empty());
}

// The probability is extremeCount / (trials + 1), so with 10 trials a count of 1 gives 1/11, about
// 0.09, and a count of 11 gives 1. The equivalent character passes along with character 0, to
// which it points.
TEST(Passing, ReportedCharactersWithinThePassThreshold) {
    std::vector<CharacterResult> results(5);
    results[0].kind = CharacterKind::tested;
    results[0].extremeCount = 1;  // P = 1/11
    results[1].kind = CharacterKind::equivalent;
    results[1].equivalentTo = 0;
    results[2].kind = CharacterKind::uninformative;
    results[3].kind = CharacterKind::tested;
    results[3].extremeCount = 11;  // P = 1
    // results[4] not selected
    EXPECT_EQ(passingCharacters(results, 10, 0.0, 0.5),
              (std::vector<bool>{true, true, false, false, false}));
    // A threshold above 0 reports neither equivalent nor uninformative characters.
    EXPECT_EQ(passingCharacters(results, 10, 0.05, 0.5),
              (std::vector<bool>{true, false, false, false, false}));
    // The lower bound now shuts out 1/11, while a probability of exactly 1 still passes at an
    // upper bound of 1.
    EXPECT_EQ(passingCharacters(results, 10, 0.5, 1.0),
              (std::vector<bool>{false, false, false, true, false}));
}

// Index 999 is printed as 1000, since rows are numbered from 1. The mean is 99980000000 /
// 100000000 = 999.80, and counts of 1 and 3 over about 1e8 trials still show a digit at 8
// decimals.
TEST(ReportRow, WideNumbersTakeTheirRoom) {
    CharacterResult r;
    r.kind = CharacterKind::tested;
    r.observed = 999;
    r.extremeCount = 1;
    r.sum = 99980000000;
    r.minimum = 998;
    r.minimumFrequency = 3;
    ReportSettings settings;
    settings.trials = 100000000;
    settings.decimals = 8;
    EXPECT_EQ(characterRow(999, r, settings),
              "1000 : 999      999.80   0.00000001      0.00000003    998");
}

TEST(NewDataSet, RowsSharingALineAreWrittenOnTheirOwnLines) {
    // The second row's name follows the first row's last state on the same line.
    const std::string data = "2 2 header\na AC b\tGT\n";
    SymbolMatrix m;
    m.taxonCount = 2;
    m.characterCount = 2;
    m.symbols = SymbolSet::defaults();
    TextReader reader(data);
    readSymbolRows(reader, m, mosketSymbolFormat());
    const kelm::testing::ScratchDirectory scratch("kelm-mosket-new-data");
    const std::string path = (scratch / "new.dat").string();
    {
        // This reader has already been read from, while the round-trip test hands over a fresh
        // one, so the writer must cope with either position.
        TextWriter out(path);
        writeNewDataSet(out, reader, m, {false, true});
        out.close();
    }
    // Only the second state of each row is kept. Each name keeps the blank or tab that ended it,
    // and no line end follows the last row.
    EXPECT_EQ(kelm::testing::readFile(path), "2 1  header\na C\nb\tT");
}

// A symbol data file laid out at random: blank lines and blanks before names, names ended by a
// blank, a tab or the line end, states split by blanks, tabs and line ends, '.' and non-symbols.
std::string randomLayout(std::mt19937& engine, int taxa, int characters, bool declared) {
    const auto pick = [&](const std::string& from) { return from[engine() % from.size()]; };
    std::string text = std::to_string(taxa) + " " + std::to_string(characters) +
                       (declared ? " 4 A C\tG - declared" : (engine() % 2 ? " defaults" : ""));
    for (int t = 0; t < taxa; ++t) {
        // The header stands alone on its line; rows may even share one.
        text += t == 0 ? "\r\n\n \t" : "\n\n \t";
        // Cuts a random tail off the separator. Before the first row at most 3 of 5 characters go,
        // so the line end after the header stays; before later rows all 4 may go, which puts two
        // rows on one line.
        text.resize(text.size() - engine() % (t == 0 ? 4 : 5));
        if (engine() % 3 == 0) text += "  ";
        text += (engine() % 4 == 0 ? "*t" : "t") + std::to_string(t + 1);
        text += pick(" \t\n");
        for (int k = 0; k < characters; ++k) {
            for (int gap = static_cast<int>(engine() % 3); gap > 0; --gap) text += pick("  \t\n");
            text += pick("ACGT-.?Nx");
        }
        if (engine() % 3 == 0) text += "  ";
    }
    return text + (engine() % 2 ? "\ncodes\n1 1 2\n" : "\n");
}

// Header, rows and trailing statements are read in this order from one reader, because the header
// supplies the counts and symbols that the rows are read by.
SymbolMatrix readWholeFile(const std::string& text) {
    // One empty line stands ready in case reading the header stops for a reply; what the console
    // shows is not checked.
    std::istringstream typed("\n");
    std::ostringstream shown;
    Console console(typed, shown, false, false);
    DataFile file;
    file.reader = TextReader(text);
    SymbolMatrix m;
    EXPECT_EQ(readSymbolHeader(console, mosketVariant(), file, mosketSymbolFormat(), m),
              HeaderOutcome::accepted);
    readSymbolRows(file.reader, m, mosketSymbolFormat());
    readTrailingStatements(file.reader, m, mosketSymbolFormat());
    return m;
}

TEST(NewDataSet, ReadsBackAsThePassingCharactersOfTheData) {
    std::mt19937 engine(5);
    for (int round = 0; round < 200; ++round) {
        const int taxa = 2 + static_cast<int>(engine() % 6);
        const int characters = 1 + static_cast<int>(engine() % 7);
        const std::string data = randomLayout(engine, taxa, characters, round % 2 == 0);
        const SymbolMatrix m = readWholeFile(data);
        std::vector<bool> passes;
        for (int k = 0; k < characters; ++k) passes.push_back(engine() % 2 == 0);
        passes[engine() % passes.size()] = true;  // with none, the header's count of 0 is unreadable
        const kelm::testing::ScratchDirectory scratch("kelm-mosket-round-trip");
        const std::string path = (scratch / "new.dat").string();
        {
            TextReader reader(data);
            TextWriter out(path);
            writeNewDataSet(out, reader, m, passes);
            out.close();
        }
        const SymbolMatrix copy = readWholeFile(kelm::testing::readFile(path));

        ASSERT_EQ(copy.taxonCount, taxa) << data;
        ASSERT_EQ(copy.characterCount, std::count(passes.begin(), passes.end(), true)) << data;
        EXPECT_EQ(copy.symbols, m.symbols) << data;
        // The new header line puts a blank of its own before the rest of the first line, which
        // starts with the blank after the count; without a symbols statement that is header text.
        EXPECT_EQ(copy.headerText, (m.defaultSymbolsUsed ? " " : "") + m.headerText) << data;
        EXPECT_EQ(copy.marked, m.marked) << data;
        // The source may end in a codes statement, but the new file must not carry one.
        EXPECT_FALSE(copy.codesGiven) << data;
        // Counts the columns of the copy, which are packed together: if characters 1 and 2 of
        // three pass, they are compared with columns 0 and 1.
        int kept = 0;
        for (int k = 0; k < characters; ++k) {
            if (!passes[static_cast<std::size_t>(k)]) continue;
            for (int t = 0; t < taxa; ++t) {
                ASSERT_EQ(copy.state(t, kept), m.state(t, k)) << data << "\ntaxon " << t << " character " << k;
            }
            ++kept;
        }
    }
}

// The two flags are separate: a line can be refused without being asked for again, as -3 and abc
// are.
struct ThresholdCase {
    const char* typed;
    double value;
    bool refused, askAgain;
};

TEST(Threshold, TypedLines) {
    // Text after a leading number is ignored, and a line without a usable number, inf included,
    // gives 0. Of the two values above 1, 1.5 is asked for again but 1.0000000001 is not. The
    // value stays as typed even when refused, so -3 is still -3 here.
    for (const auto& c : {ThresholdCase{"0.05", 0.05, false, false}, ThresholdCase{"1", 1.0, false, false},
                          ThresholdCase{"0 rest", 0.0, false, false}, ThresholdCase{"1.5", 1.5, true, true},
                          ThresholdCase{"-3", -3.0, true, false}, ThresholdCase{"abc", 0.0, true, false},
                          ThresholdCase{"", 0.0, true, false}, ThresholdCase{"1.0000000001", 1.0000000001, true, false},
                          ThresholdCase{"inf", 0.0, true, false}, ThresholdCase{"2e-1", 0.2, false, false}}) {
        const ThresholdReply reply = readThresholdReply(c.typed);
        EXPECT_DOUBLE_EQ(reply.value, c.value) << c.typed;
        EXPECT_EQ(reply.refused, c.refused) << c.typed;
        EXPECT_EQ(reply.askAgain, c.askAgain) << c.typed;
    }
}

TEST(Threshold, NegativeCountsAsZeroAndTooLargeIsAskedAgain) {
    std::istringstream in("1.5\n2\n-3\n");
    std::ostringstream out;
    Console console(in, out, false, false);
    // 1.5 and 2 are each asked for again; -3 ends the questions and comes back as 0.
    EXPECT_EQ(askThreshold(console, "T => "), 0.0);
    std::string shown = out.str();
    int messages = 0;
    // Searching on from one past the last match finds each message once. Three are due, one for
    // each typed line, since -3 is also answered with the message although it ends the dialogue.
    for (auto at = shown.find("You must enter a number between 0 and 1"); at != std::string::npos;
         at = shown.find("You must enter", at + 1)) {
        ++messages;
    }
    EXPECT_EQ(messages, 3);
}

}  // namespace
}  // namespace kelm::mosket
