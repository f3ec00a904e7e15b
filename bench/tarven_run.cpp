// A whole TARVEN analysis at the program's limits: 100 taxa, 500 characters, 10000 trials, every
// character approximated by random permutation. The thread count is KELM_THREADS (default: all
// cores); run once with KELM_THREADS=1 to compare.

#include <benchmark/benchmark.h>

#include <random>

#include "common/binary_matrix.h"
#include "common/parallel.h"
#include "common/random.h"
#include "programs/tarven/tarven_analysis.h"

namespace {

// Times the construction of a TarvenAnalysis and its computeAll on a random matrix, for the
// numbers of characters and trials given as benchmark arguments. The matrix comes from a fixed
// seed and is built before the timed loop. Its codes run from 1 upwards, so no two characters
// share one.
kelm::BinaryMatrix limitMatrix(int characters) {
    std::mt19937 generator(2024);
    kelm::BinaryMatrix m;
    m.taxonCount = 100;
    m.characterCount = characters;
    m.entries.resize(static_cast<std::size_t>(m.taxonCount) * static_cast<std::size_t>(characters));
    for (auto& entry : m.entries) entry = generator() % 25 == 0 ? '?' : static_cast<char>('0' + generator() % 2);
    for (int c = 0; c < characters; ++c) m.codes.push_back(c + 1);
    return m;
}

void BM_TarvenRun(benchmark::State& state) {
    const int characters = static_cast<int>(state.range(0));
    const std::int32_t trials = static_cast<std::int32_t>(state.range(1));
    const kelm::BinaryMatrix matrix = limitMatrix(characters);
    for (auto _ : state) {
        // Seeded afresh inside the loop, so that every iteration starts from the same random
        // state.
        kelm::RandomSource random(7);
        kelm::tarven::TarvenAnalysis analysis(matrix, std::vector<bool>(static_cast<std::size_t>(characters), true),
                                              trials, random);
        benchmark::DoNotOptimize(analysis.computeAll());
    }
    state.counters["threads"] = kelm::workerThreadCount();
    // The rate multiplies this figure by the iterations and divides by the time: 500 characters at
    // 10000 trials are 5000000 trials an iteration. UseRealTime below makes that wall-clock time,
    // which is what shows the gain from worker threads.
    state.counters["trials/s"] = benchmark::Counter(
        static_cast<double>(characters) * trials, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TarvenRun)
    ->ArgNames({"characters", "trials"})
    ->Args({100, 10000})
    ->Args({500, 10000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
