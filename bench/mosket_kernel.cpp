// The multistate pair test on 50 taxa of nucleotide data: state sets against the cell-by-cell
// reference. Each iteration tests every pair of 200 characters.
#include <benchmark/benchmark.h>

#include <random>

#include "common/multistate_compatibility.h"
#include "tests/symbols/literal_compatibility.h"

#include "bench/nucleotide_data.h"

namespace {

using kelm::bench::nucleotides;

// Runs two versions of the same pair test over one shared matrix, so their times can be compared
// directly. Both visit each unordered pair once and sum the results, which keeps the calls from
// being optimised away. The counts are computed from the matrix, so the matrix must stay defined
// first: globals in a file are initialised in order of definition.
const kelm::SymbolMatrix matrix = nucleotides(50, 200);
const std::vector<kelm::StateCount> counts = kelm::countCharacterStates(matrix);

void stateSets(benchmark::State& state) {
    // Built once before the loop, so the cost of making the sets is not part of the measured time.
    const kelm::StateSets sets(matrix);
    for (auto _ : state) {
        int incompatible = 0;
        for (int i = 0; i < matrix.characterCount; ++i) {
            for (int j = i + 1; j < matrix.characterCount; ++j) {
                incompatible += kelm::multistateIncompatible(sets, counts, i, j);
            }
        }
        benchmark::DoNotOptimize(incompatible);
    }
    // 200 characters give 200 * 199 / 2 = 19900 pairs per iteration; these numbers must change
    // together with the matrix size above.
    state.SetItemsProcessed(state.iterations() * 200 * 199 / 2);
}
BENCHMARK(stateSets);

void literalReference(benchmark::State& state) {
    for (auto _ : state) {
        int incompatible = 0;
        for (int i = 0; i < matrix.characterCount; ++i) {
            for (int j = i + 1; j < matrix.characterCount; ++j) {
                incompatible += kelm::reference::literalIncompatible(matrix, counts, i, j);
            }
        }
        benchmark::DoNotOptimize(incompatible);
    }
    state.SetItemsProcessed(state.iterations() * 200 * 199 / 2);
}
BENCHMARK(literalReference);

}  // namespace

BENCHMARK_MAIN();
