// DESTRIMO's trials at the program's limits: 50 taxa, 1000 nucleotide characters in three
// partitions (codon positions), 10000 trials. labelPermutation is the program's analysis;
// retestEveryPair makes the same draws and hands on the labels in the same way, but decides every
// pair of a partition again in every trial with the state-set pair test, as a trial would without
// the pairs found once. KELM_THREADS sets the worker threads of labelPermutation.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/multistate_compatibility.h"
#include "common/parallel.h"
#include "common/permutation_draws.h"
#include "programs/destrimo/partition_analysis.h"

#include "bench/nucleotide_data.h"

namespace {

using namespace kelm;

SymbolMatrix codonPartitions() {
    SymbolMatrix m = bench::nucleotides(50, 1000);
    for (int j = 0; j < m.characterCount; ++j) m.partLabels.push_back(static_cast<char>('1' + j % 3));
    m.partsGiven = true;
    m.partitionCount = 3;
    return m;
}

int trialsOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void labelPermutation(benchmark::State& state) {
    const SymbolMatrix m = codonPartitions();
    const auto counts = countCharacterStates(m);
    for (auto _ : state) {
        RandomSource random(42);
        benchmark::DoNotOptimize(destrimo::analysePartitions(m, counts, trialsOf(state), random));
    }
    state.counters["threads"] = workerThreadCount();
}

// The within counts of every trial, each pair of a partition tested again.
void retestEveryPair(benchmark::State& state) {
    const SymbolMatrix m = codonPartitions();
    const auto counts = countCharacterStates(m);
    const StateSets sets(m);
    const auto c = static_cast<std::size_t>(m.characterCount);
    for (auto _ : state) {
        RandomSource random(42);
        std::vector<int> partitions, next(c), perm(c), pool(c);
        for (const char label : m.partLabels) partitions.push_back(destrimo::partitionOf(label));
        std::vector<DrawnPosition> positions(c);
        std::vector<std::vector<int>> members(destrimo::maxPartitions);
        std::int64_t withinSum = 0;
        for (int trial = 0; trial < trialsOf(state); ++trial) {
            drawPositions(random, positions);
            buildPermutation(positions, perm, pool);
            for (std::size_t j = 0; j < c; ++j) next[j] = partitions[static_cast<std::size_t>(perm[j])];
            partitions.swap(next);
            for (auto& part : members) part.clear();
            for (std::size_t j = 0; j < c; ++j) {
                if (partitions[j] >= 0 && isInformative(counts[j])) {
                    members[static_cast<std::size_t>(partitions[j])].push_back(static_cast<int>(j));
                }
            }
            for (const auto& part : members) {
                for (std::size_t a = 0; a < part.size(); ++a) {
                    for (std::size_t b = a + 1; b < part.size(); ++b) {
                        const int i = part[a], j = part[b];
                        if (m.codes[static_cast<std::size_t>(i)] == m.codes[static_cast<std::size_t>(j)]) continue;
                        withinSum += multistateIncompatible(sets, counts, i, j);
                    }
                }
            }
        }
        benchmark::DoNotOptimize(withinSum);
    }
}

BENCHMARK(labelPermutation)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(retestEveryPair)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
