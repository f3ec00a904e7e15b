// ZILK at its limits: 50 taxa, 1000 nucleotide characters, 50 splits (one in five partial, their
// missing entries held), 1000 trials per split; against the literal loop (the 2 by 5 table
// taxon by taxon and the support scan pair by pair) on fewer trials. The figure to compare is
// the time per pass (one split, as read or randomised, against every character): items/s.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "common/multistate_compatibility.h"
#include "common/parallel.h"
#include "programs/zilk/zilk_analysis.h"
#include "tests/zilk/literal_split_tests.h"

#include "bench/nucleotide_data.h"

namespace {

using namespace kelm;

const SymbolMatrix matrix = bench::nucleotides(50, 1000);

std::vector<std::string> randomSplits() {
    std::mt19937 engine(7);
    std::vector<std::string> splits;
    for (int s = 0; s < 50; ++s) {
        std::string row;
        for (int t = 0; t < 50; ++t) {
            row.push_back(s % 5 == 0 && engine() % 10 == 0 ? '?' : engine() % 2 == 0 ? '0' : '1');
        }
        splits.push_back(row);
    }
    return splits;
}
const std::vector<std::string> splits = randomSplits();

zilk::Settings settings(std::int32_t trials) {
    zilk::Settings s;
    s.trials = trials;
    s.holdMissing = true;
    return s;
}

// range(0): trials per split; range(1): worker threads, 0 for all cores.
void splitLoop(benchmark::State& state) {
    const auto values = zilk::characterValues(matrix, countCharacterStates(matrix));
    const zilk::SplitTester tester(matrix, values);
    const auto trials = static_cast<std::int32_t>(state.range(0));
    const unsigned workers =
        state.range(1) == 0 ? workerThreadCount() : static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        RandomSource random(42);
        zilk::SplitHooks hooks;
        double sum = 0;
        hooks.splitDone = [&](int, const zilk::SplitResult& r) { sum += r.supportMean; };
        zilk::analyseSplits(tester, splits, settings(trials), random, hooks, workers);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 50 * (trials + 1));
    state.counters["threads"] = workers;
}
BENCHMARK(splitLoop)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

void literalLoop(benchmark::State& state) {
    const auto trials = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        RandomSource random(42);
        benchmark::DoNotOptimize(zilk::reference::literalRun(matrix, splits, settings(trials), random));
    }
    state.SetItemsProcessed(state.iterations() * 50 * (trials + 1));
}
BENCHMARK(literalLoop)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

// The part of a trial that runs on one thread, in order: one random split of 50 taxa.
void randomSplit(benchmark::State& state) {
    RandomSource random(42);
    zilk::RandomSplit split(splits[0]);
    for (auto _ : state) {
        split.randomise(random, true);
        benchmark::DoNotOptimize(split.sides());
    }
}
BENCHMARK(randomSplit);

// The part that runs on the calling thread, in order: the scratch line written and the trial
// folded, here into a file as the program does.
void scratchLine(benchmark::State& state) {
    const zilk::TrialValue value = zilk::asWritten(zilk::PassValue{123, 45.678});
    TextWriter file("/dev/null");
    for (auto _ : state) {
        file.line(value.line.view());
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(scratchLine);

}  // namespace

BENCHMARK_MAIN();
