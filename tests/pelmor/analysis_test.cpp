#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "programs/pelmor/jackknife.h"
#include "programs/pelmor/trial_tables.h"
#include "tests/pelmor/literal_jackknife.h"

namespace kelm::pelmor {
namespace {

struct MatrixShape {
    int taxa;
    int characters;
    int alphabet;       // states a character may use, 2 to 5
    double missing;     // share of missing entries
    bool fourSymbols;   // a statement of four symbols: '&' in slot 5 is a state
};

// Skewed states, so that the matrices hold compatible pairs, cells of one or two taxa and
// taxa that break pairs; some taxa excluded, one all missing, some characters sharing a code.
SymbolMatrix randomMatrix(const MatrixShape& shape, unsigned seed) {
    std::mt19937 engine(seed);
    SymbolMatrix m;
    m.taxonCount = shape.taxa;
    m.characterCount = shape.characters;
    if (shape.fourSymbols) m.symbols.slots = {'A', 'C', 'G', 'A', '&'};
    const std::string states = shape.fourSymbols ? "ACG&" : "ACGT-";
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    m.states.resize(static_cast<std::size_t>(shape.taxa * shape.characters));
    for (int j = 0; j < shape.characters; ++j) {
        const int used = 1 + static_cast<int>(engine() % static_cast<unsigned>(std::min<int>(shape.alphabet, static_cast<int>(states.size()))));
        for (int t = 0; t < shape.taxa; ++t) {
            // Mostly the first state, then fewer of each later one.
            int s = 0;
            while (s + 1 < used && unit(engine) < 0.45) ++s;
            m.state(t, j) = unit(engine) < shape.missing ? missingState : states[static_cast<std::size_t>(s)];
        }
    }
    for (int j = 0; j < shape.characters; ++j) m.state(shape.taxa - 1, j) = missingState;
    m.marked.assign(static_cast<std::size_t>(shape.taxa), false);
    for (int t = 0; t < shape.taxa; ++t) {
        m.marked[static_cast<std::size_t>(t)] = engine() % 6 == 0;
        m.anyMarked = m.anyMarked || m.marked[static_cast<std::size_t>(t)];
    }
    for (int j = 0; j < shape.characters; ++j) {
        m.codes.push_back(engine() % 5 == 0 ? 0 : j + 1);
    }
    return m;
}

void expectSameResults(const JackknifeResult& fast, const JackknifeResult& literal,
                       const std::string& what) {
    ASSERT_EQ(fast.matrixCount, literal.matrixCount) << what;
    ASSERT_EQ(fast.taxa.size(), literal.taxa.size()) << what;
    for (std::size_t k = 0; k < fast.taxa.size(); ++k) {
        const auto& a = fast.taxa[k];
        const auto& b = literal.taxa[k];
        const std::string taxon = what + " taxon " + std::to_string(b.taxon + 1);
        EXPECT_EQ(a.taxon, b.taxon) << taxon;
        EXPECT_EQ(a.caused, b.caused) << taxon;
        EXPECT_EQ(a.secondOrderSum, b.secondOrderSum) << taxon;
        EXPECT_EQ(a.mean, b.mean) << taxon;  // the same additions in the same order
        EXPECT_EQ(a.extremeCount, b.extremeCount) << taxon;
    }
}

TEST(Jackknife, EqualsTheLiteralTaxonLoopOnRandomMatrices) {
    const MatrixShape shapes[] = {
        {6, 5, 2, 0.1, false},   // two-state characters: many compatible pairs
        {9, 12, 3, 0.15, false},
        {12, 20, 5, 0.05, false},
        {10, 14, 4, 0.2, true},  // '&' a state, 'A' in two slots
        {70, 9, 4, 0.1, false},  // state sets of two words
    };
    const unsigned seeds = std::getenv("KELM_SANITIZED") != nullptr ? 4 : 12;
    for (const auto& shape : shapes) {
        for (unsigned seed = 1; seed <= seeds; ++seed) {
            const SymbolMatrix m = randomMatrix(shape, seed * 7919u + static_cast<unsigned>(shape.taxa));
            const auto counts = countCharacterStates(m);
            for (const Model model : {Model::noRandomisation, Model::equiprobable, Model::empirical}) {
                // The native counting loop where this processor has it, the portable one always.
                const KernelSet kernels = seed % 2 == 0 ? kernelSet() : KernelSet::portable;
                const std::string what = std::to_string(shape.taxa) + "x" + std::to_string(shape.characters) +
                                         " seed " + std::to_string(seed) + " model " +
                                         std::to_string(static_cast<int>(model));
                RandomSource fastRandom(seed);
                RandomSource literalRandom(seed);
                const std::int32_t trials = shape.taxa > 20 ? 3 : 25;
                expectSameResults(jackknife(m, counts, model, trials, fastRandom, {}, kernels),
                                  reference::literalJackknife(m, counts, model, trials, literalRandom), what);
                // Exactly the same draws, no more.
                EXPECT_EQ(fastRandom.next(), literalRandom.next()) << what;
            }
        }
    }
}

TEST(Jackknife, ReportsProgressInTaxonAndTrialOrder) {
    const SymbolMatrix m = randomMatrix({8, 6, 3, 0.1, false}, 5);
    RandomSource random(3);
    std::string seen;
    JackknifeProgress progress;
    progress.taxonBegins = [&](int t) { seen.append(1, 't').append(std::to_string(t + 1)); };
    progress.trialDone = [&](int, std::int64_t trial) { seen.append(1, '.').append(std::to_string(trial)); };
    const auto result = jackknife(m, countCharacterStates(m), Model::empirical, 2, random, progress);
    std::string expected;
    for (const auto& taxon : result.taxa) expected.append(1, 't').append(std::to_string(taxon.taxon + 1)).append(".1.2");
    EXPECT_EQ(seen, expected);
}

// A symbol held by two slots is one state, in the first of them.
TEST(Jackknife, EquiprobableStatesAreListedOnceInOrderOfOccurrence) {
    SymbolMatrix m;
    m.taxonCount = 6;
    m.characterCount = 1;
    m.symbols.slots = {'A', 'C', 'A', '&', '&'};
    m.states = {'C', '?', 'A', 'A', '&', 'C'};
    const auto listed = statesInOrderOfOccurrence(m, countCharacterStates(m));
    EXPECT_EQ(listed[0], (std::vector<std::int8_t>{1, 0, 3}));
    EXPECT_EQ(countCharacterStates(m)[0].distinctStateCount, 3);
}

TEST(TrialTables, BreakingCellsAreThoseThatMakeACompatibleTableIncompatible) {
    std::mt19937 engine(11);
    int checked = 0;
    while (checked < 20000) {
        std::uint32_t cells = 0;
        const int pairs = 1 + static_cast<int>(engine() % 8);
        for (int k = 0; k < pairs; ++k) cells |= 1u << (engine() % 25);
        const int vertexCount = 4 + static_cast<int>(engine() % 7);
        if (incompatibleTable(StatePairTable{cells}, vertexCount)) continue;
        ++checked;
        std::uint32_t expected = 0;
        for (int cell = 0; cell < 25; ++cell) {
            if (incompatibleTable(StatePairTable{cells | 1u << cell}, vertexCount)) expected |= 1u << cell;
        }
        ASSERT_EQ(cellsThatBreak(cells, vertexCount), expected) << std::hex << cells << " " << vertexCount;
    }
}

}  // namespace
}  // namespace kelm::pelmor
