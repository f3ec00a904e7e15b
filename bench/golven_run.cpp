// GOLVEN at its limits: 75 taxa, 750 characters. The whole trial loop (1000 trials: draws,
// permutations, bit-set counts) against the literal taxon-by-taxon rules (a few trials, the
// same per-trial work). KELM_THREADS sets the number of worker threads of the fast loop.
#include <benchmark/benchmark.h>

#include <random>

#include "common/parallel.h"
#include "programs/golven/golven_analysis.h"
#include "tests/golven/literal_nesting.h"

namespace {

using namespace kelm::golven;

// Nested groups with noise and a few missing entries, in two partitions, some complexes.
NestingMatrix limitMatrix() {
    NestingMatrix m;
    m.taxonCount = 75;
    m.characterCount = 750;
    std::mt19937 gen(75);
    std::uniform_int_distribution<> taxon(0, 74);
    std::uniform_real_distribution<> unit(0.0, 1.0);
    for (int c = 0; c < m.characterCount; ++c) {
        const int first = taxon(gen), last = std::min(74, first + taxon(gen) / 3 + 1);
        for (int t = 0; t < m.taxonCount; ++t) {
            char state = t >= first && t <= last ? '1' : '0';
            if (unit(gen) < 0.05) state = state == '1' ? '0' : '1';
            if (unit(gen) < 0.05) state = '?';
            m.entries.push_back(state);
        }
        m.codes.push_back(c % 10 == 0 ? c : c + 1);  // every tenth pairs up with the one before
        m.partitions.push_back(c < 375 ? '1' : '2');
    }
    m.held.assign(75, false);
    m.held[0] = m.held[1] = true;
    m.anyHeld = true;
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
