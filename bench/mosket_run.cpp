// A whole MOSKET character loop at the program's limits: 50 taxa, 1000 nucleotide characters,
// 1000 trials per character. KELM_THREADS sets the number of worker threads.
#include <benchmark/benchmark.h>

#include <random>

#include "common/parallel.h"
#include "programs/mosket/mosket_analysis.h"

#include "bench/nucleotide_data.h"

namespace {

using kelm::bench::nucleotides;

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
