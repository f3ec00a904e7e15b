// The randomisation step of every trial: a permutation of the taxa drawn from the run's source,
// with held taxa made fixed points, applied to a saved column.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/random.h"

namespace {

void drawAndHold(benchmark::State& state) {
    const auto taxa = static_cast<int>(state.range(0));
    const auto held = static_cast<int>(state.range(1));
    kelm::RandomSource random(42);
    std::vector<int> perm(static_cast<std::size_t>(taxa)), pool(perm.size());
    std::vector<char> saved(perm.size(), 'A'), column(perm.size());
    for (auto _ : state) {
        kelm::drawPermutation(random, perm, pool);
        for (int i = 0; i < held; ++i) kelm::fixPoint(perm, i * (taxa / held));
        kelm::permuteCharacter<char>(column, saved, perm);
        benchmark::DoNotOptimize(column.data());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// 50 taxa (MOSKET, TUSKO, ZILK), 100 (TARVEN, PELMOR), 500 (BESKA); none or 5 held.
BENCHMARK(drawAndHold)->Args({50, 0})->Args({50, 5})->Args({100, 5})->Args({500, 5});

BENCHMARK_MAIN();
