// The permuted data sets: the fast build (characters drawn on the workers from jumped states,
// checked in order) against the literal rule, the missing-entries repair, translation.
#include <gtest/gtest.h>

#include <random>

#include "common/errors.h"
#include "programs/beska/permutation.h"
#include "tests/support/program_run.h"

namespace {

using namespace kelm;
using namespace kelm::beska;
using kelm::testing::readFile;
using kelm::testing::ScratchDirectory;

// The rule as it stands: per character a drawPermutation of the taxa, then for every taxon i
// with a missing entry (ascending) the taxon h with p(h) = i takes p(i) and p(i) becomes i;
// taxon i gets the observed state of p(i).
std::string permutedLiterally(const DataSet& observed, bool holdMissing, RandomSource& random) {
    std::string text;
    for (int j = 0; j < observed.characterCount; ++j) {
        const auto states = observed.character(j);
        std::vector<int> p = drawPermutation(random, observed.taxonCount);
        for (int i = 0; i < observed.taxonCount && holdMissing; ++i) {
            if (states[static_cast<std::size_t>(i)] != '?' || p[static_cast<std::size_t>(i)] == i) continue;
            const auto h = std::find(p.begin(), p.end(), i);
            *h = p[static_cast<std::size_t>(i)];
            p[static_cast<std::size_t>(i)] = i;
        }
        for (const int source : p) text += states[static_cast<std::size_t>(source)];
        text += '\n';
    }
    return text + "\n";
}

std::string permutedFast(const DataSet& observed, std::int64_t trials, bool holdMissing,
                         RandomSource& random, unsigned workers,
                         std::vector<std::int64_t>* shown = nullptr,
                         const PermutationSchedule& schedule = {}) {
    const ScratchDirectory dir("kelm-beska-permute");
    const auto path = (dir / "perm.tmp").string();
    {
        TextWriter out(path);
        writePermutedDataSets(out, observed, trials, holdMissing, random,
                              [&](std::int64_t trial) { if (shown) shown->push_back(trial); },
                              workers, schedule);
        out.close();
    }
    return readFile(path);
}

std::string permutedFast(const DataSet& observed, std::int64_t trials, bool holdMissing,
                         std::uint64_t seed, unsigned workers, std::vector<std::int64_t>* shown = nullptr) {
    RandomSource random(seed);
    return permutedFast(observed, trials, holdMissing, random, workers, shown);
}

DataSet randomDataSet(std::mt19937& generator, int taxa, int characters) {
    static const char states[] = "ACGT-??";
    DataSet data{taxa, characters, {}};
    std::uniform_int_distribution<int> pick(0, 6);
    for (int k = 0; k < taxa * characters; ++k) data.states.push_back(states[pick(generator)]);
    return data;
}

TEST(BeskaPermutation, FastBuildMatchesTheLiteralRuleOnRandomMatrices) {
    std::mt19937 generator(7);
    for (int round = 0; round < 40; ++round) {
        const int taxa = 1 + round * 13 % 500;
        const int characters = 1 + round * 7 % 30;
        const DataSet observed = randomDataSet(generator, taxa, characters);
        const bool hold = round % 2 == 0;
        const std::int64_t trials = 1 + round % 4;
        RandomSource literal(static_cast<std::uint64_t>(round));
        std::string expected;
        for (std::int64_t k = 0; k < trials; ++k) expected += permutedLiterally(observed, hold, literal);
        for (const unsigned workers : {1u, 4u}) {
            EXPECT_EQ(permutedFast(observed, trials, hold, static_cast<std::uint64_t>(round), workers),
                      expected)
                << "round " << round << ", " << workers << " workers";
        }
    }
}

// However the work is cut into units and blocks, and however many workers draw them, the data
// sets are those of one thread drawing character after character, and the source ends where
// that thread leaves it. A call count per character that is not T starts every unit after the
// first in the wrong place, as a rejected draw would: each is then drawn again in order.
TEST(BeskaPermutation, AnyCutOfTheWorkGivesTheDrawsInOrder) {
    std::mt19937 generator(11);
    const DataSet observed = randomDataSet(generator, 37, 9);
    constexpr std::int64_t trials = 7;
    const struct {
        PermutationSchedule schedule;
        unsigned workers;
    } cases[] = {
        {{}, 3},
        {{1, 1, 0}, 4},     // a block per character
        {{4, 3, 0}, 2},     // units and blocks across the data sets' ends
        {{5, 2, 0}, 64},    // far more workers than units
        {{3, 2, 0}, 1},
        {{4, 3, 38}, 5},    // every unit but the first drawn again
        {{2, 4, 36}, 1},
    };
    for (const bool hold : {false, true}) {
        RandomSource literal(3);
        std::string expected;
        for (std::int64_t k = 0; k < trials; ++k) expected += permutedLiterally(observed, hold, literal);
        for (const auto& c : cases) {
            const auto& s = c.schedule;
            RandomSource random(3);
            std::vector<std::int64_t> shown;
            EXPECT_EQ(permutedFast(observed, trials, hold, random, c.workers, &shown, s), expected)
                << s.charactersPerUnit << " " << s.unitsPerBlock << " " << s.callsPerCharacter;
            EXPECT_TRUE(random == literal) << s.charactersPerUnit << " " << s.unitsPerBlock;
            EXPECT_EQ(shown, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
        }
    }
}

TEST(BeskaPermutation, MissingEntryRepair) {
    // Observed A ? C G and the drawn p = 2, 4, 1, 3 (0-based 1, 3, 0, 2).
    const std::string observed = "A?CG";
    const struct {
        std::vector<int> missing;
        std::string permuted;
    } cases[] = {{{1}, "G?AC"}, {{}, "?GAC"}};
    for (const auto& c : cases) {
        std::vector<int> perm{1, 3, 0, 2};
        std::vector<int> inverse(4);
        std::string permuted(4, ' ');
        permuteHoldingMissing(observed, perm, c.missing, inverse, permuted);
        EXPECT_EQ(permuted, c.permuted);
    }
}

TEST(BeskaPermutation, OneTaxonRepeatsTheDataAndNoCharactersLeavesEmptyLines) {
    const DataSet one{1, 3, {'A', '?', 'C'}};
    std::vector<std::int64_t> shown;
    EXPECT_EQ(permutedFast(one, 3, false, 5, 3, &shown), "A\n?\nC\n\nA\n?\nC\n\nA\n?\nC\n\n");
    EXPECT_EQ(shown, (std::vector<std::int64_t>{1, 2, 3}));
    const DataSet none{4, 0, {}};
    EXPECT_EQ(permutedFast(none, 2, true, 5, 3), "\n\n");
}

TEST(BeskaPermutation, ObservedDataSetTranslated) {
    SymbolSet withDot = SymbolSet::unfilled();
    withDot.slots = {'A', 'C', '.', 'T', '-'};
    const struct {
        std::string line;
        SymbolSet symbols;
        std::string states;
    } cases[] = {
        {"ANc? 1", SymbolSet::defaults(), "A???"},  // no symbol: missing
        {"A.C. 2", SymbolSet::defaults(), "A?C?"},  // '.' is no symbol here
        {"C.A. 3", withDot, "CCAC"},               // '.' copies taxon 1
        {".A.C 4", withDot, "?A?C"},               // taxon 1's own '.' has nothing to copy
    };
    for (const auto& c : cases) {
        TextReader reader{c.line + "\n"};
        const DataSet data = readObservedDataSet(reader, 4, 1, c.symbols);
        EXPECT_EQ(data.character(0), c.states) << c.line;
    }
}

TEST(BeskaPermutation, ConvertedFileCutShortIsRefused) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"AC 1\nAG 2\n", "Runtime error 100 at convert.dat, which ends before the line of character 3."},
        {"AC 1\nA", "Runtime error 100 at convert.dat line 3, which holds fewer than 2 states."},
    };
    for (const auto& c : cases) {
        TextReader reader{c.text};
        try {
            readObservedDataSet(reader, 2, 3, SymbolSet::defaults());
            ADD_FAILURE() << c.text;
        } catch (const FatalError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(BeskaPermutation, FirstMissingEntryNoticedOnce) {
    TextReader reader{"AC 1\nAN 2\n?? 3\n"};
    int noticed = 0;
    const DataSet data = readObservedDataSet(reader, 2, 3, SymbolSet::defaults(), [&] { ++noticed; });
    EXPECT_EQ(dataSetText(data), "AC\nA?\n??\n");
    EXPECT_EQ(noticed, 1);
}

}  // namespace
