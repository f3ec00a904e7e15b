// TUSKO at its limits: 50 taxa, 1000 characters, 100 splits. The whole trial loop (1000 trials:
// draws, permutations, split counts) against the literal in-place trial and taxon-by-taxon count
// of every split (a few trials, the same work a trial). KELM_THREADS sets the worker threads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/nesting_data.h"
#include "common/parallel.h"
#include "programs/tusko/split_nesting.h"
#include "tests/golven/literal_nesting.h"

namespace {

using kelm::golven::NestingMatrix;

// Times split nesting trials on one matrix and one list of 100 splits, through analyseSplits and
// through a literal loop. Both start from the same data and the same random seed, and both report
// trials as items, so their rates compare although the literal side runs 20 trials against 1000.
NestingMatrix limitMatrix() {
    NestingMatrix m = kelm::bench::nestedGroups(50, 1000, 50);
    kelm::golven::markEligible(m);
    return m;
}

// Clades of a caterpillar-like tree and some partial splits.
std::vector<std::string> limitSplits() {
    std::vector<std::string> splits;
    for (int s = 0; s < 100; ++s) {
        std::string row(50, '0');
        // The group starts at taxon 0 to 24 and has 2 to 24 members, so it ends at taxon 47 at the
        // latest. For s = 30 it starts at 5 with size 2 + 7 = 9 and covers taxa 5 to 13.
        const int first = s % 25, size = 2 + s % 23;
        for (int t = first; t < std::min(50, first + size); ++t) row[static_cast<std::size_t>(t)] = '1';
        // Taxon 49 lies outside every group, so the "?" replaces a '0' and leaves the group whole.
        if (s % 10 == 0) row[49] = '?';
        splits.push_back(row);
    }
    return splits;
}

void fastTrials(benchmark::State& state) {
    const NestingMatrix m = limitMatrix();
    const auto splits = limitSplits();
    const auto trials = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        kelm::RandomSource random(42);
        benchmark::DoNotOptimize(kelm::tusko::analyseSplits(m, splits, true, trials, random));
    }
    state.SetItemsProcessed(state.iterations() * trials);
    state.counters["threads"] = kelm::workerThreadCount();
}
BENCHMARK(fastTrials)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void literalTrials(benchmark::State& state) {
    const NestingMatrix data = limitMatrix();
    const auto splits = limitSplits();
    const auto trials = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        // Trials rearrange m in place, each starting from the arrangement the last one left; the
        // fresh copy gives every iteration the same start.
        NestingMatrix m = data;
        kelm::RandomSource random(42);
        for (std::int32_t t = 0; t < trials; ++t) {
            kelm::golven::literal::permute(m, kelm::golven::noPartition, true, random);
            for (const std::string& split : splits) {
                int nested = 0;
                for (int c = 0; c < m.characterCount; ++c) {
                    if (!m.eligible[static_cast<std::size_t>(c)]) continue;
                    int a = 0, b = 0;
                    for (int k = 0; k < m.taxonCount; ++k) {
                        const char s = split[static_cast<std::size_t>(k)], e = m.entry(k, c);
                        // a counts taxa outside the group that have a '1', b those inside it that
                        // have a '0'. A "?" in the split or the entry adds to neither.
                        a += s == '0' && e == '1';
                        b += s == '1' && e == '0';
                    }
                    // With a == 0 all known ones lie within the group, with b == 0 the group lies
                    // within the ones. Split 1100 against entries 100? gives a = 0 and b = 1,
                    // which is nested.
                    nested += a == 0 || b == 0;
                }
                benchmark::DoNotOptimize(nested);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * trials);
}
BENCHMARK(literalTrials)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
