// kelm-import at the largest matrices the suite reads: reading a PHYLIP alignment of 500 taxa by
// 20000 sites (the BESKA conversion stage's limits) and writing it as a symbol data file, and
// a 100 by 500 two-state matrix as a binary data file.

#include <benchmark/benchmark.h>

#include "common/random.h"
#include "programs/import/binary_file.h"
#include "programs/import/ncl_input.h"
#include "programs/import/symbol_file.h"

using namespace kelm::import;

namespace {

// Times the import of a large alignment and the writing of both output formats, on data generated
// in memory so that no input file is needed. The PHYLIP text serves two benchmarks: one measures
// parsing it, the other parses it once before its loop and measures only the conversion to symbol
// text. The binary benchmark skips the parser and fills an alignment by hand. Fixed seeds give
// every run the same data.
std::string numbered(const char* prefix, int n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

std::string randomPhylip(int taxa, int sites) {
    kelm::RandomSource random(2024);
    std::string text = std::to_string(taxa) + " " + std::to_string(sites) + "\n";
    for (int t = 0; t < taxa; ++t) {
        text += numbered("taxon", t);
        text += ' ';
        // randomPosition counts from 1, so 1 is subtracted to index the string: a draw of 1 gives
        // A and 5 gives the gap, each symbol being equally likely.
        for (int s = 0; s < sites; ++s) text += "ACGT-"[random.randomPosition(5) - 1];
        text += '\n';
    }
    return text;
}

void BM_ReadPhylip(benchmark::State& state) {
    const std::string text = randomPhylip(500, 20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(readAlignment(text, "big.phy", InputFormat::phylip, DataKind::dna));
}
BENCHMARK(BM_ReadPhylip)->Unit(benchmark::kMillisecond);

void BM_WriteSymbolFile(benchmark::State& state) {
    const Alignment a = readAlignment(randomPhylip(500, 20000), "big.phy", InputFormat::phylip,
                                      DataKind::dna);
    SymbolOptions options;
    options.program = "beska-convert";
    for (auto _ : state) benchmark::DoNotOptimize(symbolDataText(a, options));
}
BENCHMARK(BM_WriteSymbolFile)->Unit(benchmark::kMillisecond);

void BM_WriteBinaryFile(benchmark::State& state) {
    kelm::RandomSource random(7);
    Alignment a;
    a.kind = DataKind::standard;
    // Three symbols are declared, but the rows below draw only 0, 1 and ?, so no column has more
    // than two states.
    a.stateSymbols = "012";
    for (int t = 0; t < 100; ++t) {
        a.taxa.push_back(numbered("t", t));
        std::string row;
        for (int c = 0; c < 500; ++c) row += "01?"[random.randomPosition(3) - 1];
        a.rows.push_back(row);
    }
    // One source number for each of the 500 columns, counted from 1; this must stay in step with
    // the row length above.
    for (int c = 1; c <= 500; ++c) a.sourceNumbers.push_back(c);
    for (auto _ : state) benchmark::DoNotOptimize(binaryDataText(a, {}));
}
BENCHMARK(BM_WriteBinaryFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
