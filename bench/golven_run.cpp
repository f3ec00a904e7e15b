// GOLVEN at its limits: 75 taxa, 750 characters. The whole trial loop (1000 trials: draws,
// permutations, bit-set counts) against the literal taxon-by-taxon rules (a few trials, the
// same per-trial work). KELM_THREADS sets the number of worker threads of the fast loop.
#include <benchmark/benchmark.h>


#include "bench/nesting_data.h"
#include "common/parallel.h"
#include "programs/golven/golven_analysis.h"
#include "tests/golven/literal_nesting.h"

namespace {

using namespace kelm::golven;

// The nesting benchmark data in two partitions of 375 characters.
NestingMatrix limitMatrix() {
    NestingMatrix m = kelm::bench::nestedGroups(75, 750, 75);
    for (int c = 0; c < m.characterCount; ++c) {
        m.partitions[static_cast<std::size_t>(c)] = c < 375 ? '1' : '2';
    }
    markEligible(m);
    return m;
}

GolvenSettings settings(std::int32_t trials) {
    GolvenSettings s;
    s.treatment = Treatment::permuteBoth;
    s.holdMissing = true;
    s.trials = trials;
    return s;
}

void fastTrials(benchmark::State& state) {
    const NestingMatrix m = limitMatrix();
    const auto trials = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        kelm::RandomSource random(42);
        benchmark::DoNotOptimize(analyseNesting(m, settings(trials), random));
    }
    state.SetItemsProcessed(state.iterations() * trials);
    state.counters["threads"] = kelm::workerThreadCount();
}
BENCHMARK(fastTrials)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void literalTrials(benchmark::State& state) {
    const NestingMatrix data = limitMatrix();
    const auto trials = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        NestingMatrix m = data;
        kelm::RandomSource random(42);
        for (std::int32_t t = 0; t < trials; ++t) {
            literal::permute(m, noPartition, true, random);
            benchmark::DoNotOptimize(literal::count(m, Treatment::permuteBoth));
        }
    }
    state.SetItemsProcessed(state.iterations() * trials);
}
BENCHMARK(literalTrials)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
