// PELMOR's taxon loop at the program's limits: 100 taxa, 500 characters, without randomisation
// and with equiprobable or empirical random taxa (100 trials per taxon), against the literal
// loop that recounts the whole matrix after every change (tests/pelmor/literal_jackknife.h).
// KELM_THREADS sets the number of worker threads.
//
// Two kinds of data: random nucleotides (every pair incompatible many times over, so hardly a
// pair depends on one taxon) and characters evolved on a random tree with few changes, where
// most pairs are compatible and many depend on the tested taxon's states, as in real data.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/nucleotide_data.h"
#include "common/parallel.h"
#include "programs/pelmor/jackknife.h"
#include "tests/pelmor/literal_jackknife.h"

namespace {

using kelm::pelmor::Model;

// Characters evolved on a random binary tree: each edge changes the state with probability
// `change`; one entry in twenty is missing.
kelm::SymbolMatrix treeCharacters(int taxa, int characters, double change) {
    std::mt19937 engine(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Nodes 0..taxa-1 are the leaves; each join makes a new node, the last is the root.
    std::vector<int> parent(static_cast<std::size_t>(2 * taxa - 1), -1);
    std::vector<int> open(static_cast<std::size_t>(taxa));
    for (int t = 0; t < taxa; ++t) open[static_cast<std::size_t>(t)] = t;
    for (int node = taxa; node < 2 * taxa - 1; ++node) {
        for (int k = 0; k < 2; ++k) {
            const std::size_t pick = engine() % open.size();
            parent[static_cast<std::size_t>(open[pick])] = node;
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        open.push_back(node);
    }
    kelm::SymbolMatrix m = kelm::bench::nucleotides(taxa, characters);
    const char alphabet[] = "ACGT-";
    std::vector<char> state(parent.size());
    for (int j = 0; j < characters; ++j) {
        for (int node = 2 * taxa - 2; node >= 0; --node) {
            const int up = parent[static_cast<std::size_t>(node)];
            char s = up < 0 ? alphabet[engine() % 4] : state[static_cast<std::size_t>(up)];
            if (up >= 0 && unit(engine) < change) s = alphabet[engine() % 5];
            state[static_cast<std::size_t>(node)] = s;
        }
        for (int t = 0; t < taxa; ++t) {
            m.state(t, j) = unit(engine) < 0.05 ? kelm::missingState : state[static_cast<std::size_t>(t)];
        }
    }
    return m;
}

kelm::SymbolMatrix benchData(int kind, int taxa) {
    return kind == 0 ? kelm::bench::nucleotides(taxa, 500) : treeCharacters(taxa, 500, 0.02);
}

// range(0): data kind (0 random nucleotides, 1 tree), range(1): model, range(2): taxa.
template <bool literal>
void taxonLoop(benchmark::State& state) {
    const kelm::SymbolMatrix matrix = benchData(static_cast<int>(state.range(0)), static_cast<int>(state.range(2)));
    const auto counts = kelm::countCharacterStates(matrix);
    const auto model = static_cast<Model>(state.range(1));
    const std::int32_t trials = model == Model::noRandomisation ? 0 : 100;
    std::int64_t matrixCount = 0;
    for (auto _ : state) {
        kelm::RandomSource random(42);
        const auto result = literal ? kelm::reference::literalJackknife(matrix, counts, model, trials, random)
                                    : kelm::pelmor::jackknife(matrix, counts, model, trials, random);
        matrixCount = result.matrixCount;
        benchmark::DoNotOptimize(result);
    }
    state.counters["threads"] = literal ? 1 : kelm::workerThreadCount();
    state.counters["pairs"] = static_cast<double>(kelm::pelmor::countedPairs(matrix, counts).size());
    state.counters["incompatible"] = static_cast<double>(matrixCount);
}

// The literal loop takes a minute or more a run: models 0 and 2 only.
template <bool literal>
void limits(benchmark::internal::Benchmark* b) {
    for (const int kind : {0, 1}) {
        for (const int model : {0, 1, 2}) {
            if (!literal || model != 1) b->Args({kind, model, 100});
        }
    }
    b->ArgNames({"data", "model", "taxa"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
BENCHMARK(taxonLoop<false>)->Name("fast")->Apply(limits<false>);
BENCHMARK(taxonLoop<true>)->Name("literal")->Apply(limits<true>);

}  // namespace

BENCHMARK_MAIN();
