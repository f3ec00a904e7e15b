// The binary pair test on 100 taxa by 500 characters: every pair of characters tested, by the
// bit-parallel kernel and by the symbol-by-symbol rule it replaces.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/binary_compatibility.h"

namespace {

using kelm::BinaryMatrix;

// Times one count of incompatible pairs in two ways on matrices drawn from fixed seeds, so both
// sides work on identical data. Each BM_ function builds its matrix before the timed loop, and the
// loop then tests every ordered pair (i, j) and reports pairs as items. The literal side reads the
// symbols again for each pair, while the bit-parallel side packs them once into BinaryStateSets
// and loops over the sets. The 99 taxa and the ancestor held apart make 100 members, so a set
// takes two 64-bit words.
BinaryMatrix randomMatrix(int taxa, int characters, bool polar) {
    std::mt19937 generator(17);
    const char symbols[] = {'0', '1', '0', '1', '0', '1', '0', '1', '0', '1', '?'};
    BinaryMatrix m;
    m.taxonCount = taxa;
    m.characterCount = characters;
    m.entries.resize(static_cast<std::size_t>(taxa) * static_cast<std::size_t>(characters));
    for (auto& entry : m.entries) entry = symbols[generator() % 11];
    for (int c = 0; c < characters; ++c) m.codes.push_back(c + 1);
    if (polar) {
        m.polar = m.ancestorApart = true;
        for (int c = 0; c < characters; ++c) m.ancestor.push_back(symbols[generator() % 11]);
    }
    return m;
}

// The rule as written: presence flags of the four state pairs, taxon by taxon.
bool literalIncompatible(const BinaryMatrix& m, int i, int j) {
    bool present[2][2] = {{false, false}, {false, false}};
    const auto note = [&](char a, char b) {
        // Both symbols are tested before the subtraction, which gives a valid index only for '0'
        // and '1'. A pair with "?" on either side sets no flag.
        if (kelm::isBinaryState(a) && kelm::isBinaryState(b)) present[a - '0'][b - '0'] = true;
    };
    for (int t = 0; t < m.taxonCount; ++t) note(m.entry(t, i), m.entry(t, j));
    if (m.polar) note(m.ancestorState(i), m.ancestorState(j));
    return present[0][0] && present[0][1] && present[1][0] && present[1][1];
}

// A sparser matrix too: few ones per character, so that many pairs are compatible.
BinaryMatrix sparse(int taxa, int characters) {
    BinaryMatrix m = randomMatrix(taxa, characters, true);
    std::mt19937 generator(3);
    // Only the taxa are redrawn, about one in eight a '1' and none "?"; the ancestor keeps the
    // symbols randomMatrix gave it.
    for (auto& entry : m.entries) entry = generator() % 8 == 0 ? '1' : '0';
    return m;
}

void allPairsLiteral(benchmark::State& state, const BinaryMatrix& m) {
    for (auto _ : state) {
        int incompatible = 0;
        for (int i = 0; i < m.characterCount; ++i) {
            // A character paired with itself shows only (0,0) and (1,1), so the diagonal adds
            // nothing; each other pair is met in both orders.
            for (int j = 0; j < m.characterCount; ++j) incompatible += literalIncompatible(m, i, j);
        }
        benchmark::DoNotOptimize(incompatible);
    }
    // Ordered pairs are the items: 500 characters make 250000 an iteration, the same figure as in
    // allPairsBitParallel.
    state.SetItemsProcessed(state.iterations() * m.characterCount * m.characterCount);
}

void allPairsBitParallel(benchmark::State& state, const BinaryMatrix& m) {
    const kelm::BinaryStateSets sets(m);
    std::vector<int> all(static_cast<std::size_t>(m.characterCount));
    // The list holds i itself too, so that the kernel does as many pair tests as the literal loop.
    for (int c = 0; c < m.characterCount; ++c) all[static_cast<std::size_t>(c)] = c;
    for (auto _ : state) {
        int incompatible = 0;
        for (int i = 0; i < m.characterCount; ++i) {
            incompatible += kelm::countIncompatible(sets, sets.zeros(i), sets.ones(i), all);
        }
        benchmark::DoNotOptimize(incompatible);
    }
    state.SetItemsProcessed(state.iterations() * m.characterCount * m.characterCount);
}

void BM_PairsLiteral_Random(benchmark::State& s) { allPairsLiteral(s, randomMatrix(99, 500, true)); }
void BM_PairsBitParallel_Random(benchmark::State& s) { allPairsBitParallel(s, randomMatrix(99, 500, true)); }
void BM_PairsLiteral_Sparse(benchmark::State& s) { allPairsLiteral(s, sparse(99, 500)); }
void BM_PairsBitParallel_Sparse(benchmark::State& s) { allPairsBitParallel(s, sparse(99, 500)); }

BENCHMARK(BM_PairsLiteral_Random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairsBitParallel_Random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairsLiteral_Sparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairsBitParallel_Sparse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
