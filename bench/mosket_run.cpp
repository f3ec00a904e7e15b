// A whole MOSKET character loop at the program's limits: 50 taxa, 1000 nucleotide characters,
// 1000 trials per character. KELM_THREADS sets the number of worker threads.
#include <benchmark/benchmark.h>

#include <random>

#include "common/parallel.h"
#include "programs/mosket/mosket_analysis.h"

namespace {

kelm::SymbolMatrix nucleotides(int taxa, int characters) {
    std::mt19937 engine(2024);
    kelm::SymbolMatrix m;
    m.taxonCount = taxa;
    m.characterCount = characters;
    m.states.resize(static_cast<std::size_t>(taxa * characters));
    const char alphabet[] = "ACGTACGTACGT-?";
    for (auto& state : m.states) state = alphabet[engine() % 14];
    m.marked.assign(static_cast<std::size_t>(taxa), false);
    for (int j = 0; j < characters; ++j) m.codes.push_back(j + 1);
    return m;
}

void characterLoop(benchmark::State& state) {
    const kelm::SymbolMatrix matrix = nucleotides(50, 1000);
    const auto counts = kelm::countCharacterStates(matrix);
    kelm::mosket::Settings settings;
    settings.trials = static_cast<std::int32_t>(state.range(0));
    settings.holdMissing = true;
    settings.selected.assign(1000, true);
    for (auto _ : state) {
        kelm::RandomSource random(42);
        benchmark::DoNotOptimize(kelm::mosket::analyseCharacters(matrix, counts, settings, random));
    }
    state.counters["threads"] = kelm::workerThreadCount();
}
BENCHMARK(characterLoop)->Arg(1000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
