// BRELLAN at its limits (100 taxa, 500 characters): reading the data, computing the two
// matrices, writing kelm.tmp.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <string>

#include "common/random.h"
#include "common/report.h"
#include "programs/brellan/brellan.h"

namespace {

// Times reading, computing and writing separately, each on the same generated text, because the
// generator is reseeded with a fixed number on every call. Each benchmark runs the stages before
// its own ahead of its loop, so that work stays out of the measured time.
constexpr int taxa = 100;
constexpr int characters = 500;

// Random binary data with a few missing entries, as the records of a data file.
std::string dataRecords() {
    kelm::RandomSource random(12345);
    std::string text;
    for (int t = 0; t < taxa; ++t) {
        text += (t == 0 ? "anc* " : "taxon" + std::to_string(t) + " ");
        for (int c = 0; c < characters; ++c) {
            // Draws run from 1 to 20: 1 gives '?', 2 to 10 give '0' and 11 to 20 give '1', so
            // about 5% of the entries are missing, 45% are 0 and 50% are 1.
            const std::uint32_t draw = random.randomPosition(20);
            text += draw == 1 ? '?' : (draw <= 10 ? '0' : '1');
        }
        text += '\n';
    }
    return text;
}

kelm::BinaryMatrix readData(const std::string& records) {
    kelm::TextReader reader(records);
    return kelm::readBrellanMatrix(reader, taxa, characters);
}

void BM_ReadData(benchmark::State& state) {
    const std::string records = dataRecords();
    for (auto _ : state) benchmark::DoNotOptimize(readData(records));
}
BENCHMARK(BM_ReadData)->Unit(benchmark::kMillisecond);

void BM_ComputeMatrices(benchmark::State& state) {
    const kelm::BinaryMatrix data = readData(dataRecords());
    for (auto _ : state) benchmark::DoNotOptimize(kelm::computeMatrices(data));
}
BENCHMARK(BM_ComputeMatrices)->Unit(benchmark::kMillisecond);

void BM_WriteMatricesFile(benchmark::State& state) {
    const kelm::BinaryMatrix data = readData(dataRecords());
    const kelm::MatricesFile file = kelm::matricesFileContent(
        data, kelm::computeMatrices(data), " bench", "ranking.txt");
    // The process id in the name keeps two benchmark processes running at once from writing the
    // same file. Each iteration opens this path anew, and it is removed only after the last one.
    const std::string path = "/tmp/kelm_bench_" + std::to_string(::getpid()) + ".tmp";
    for (auto _ : state) {
        kelm::TextWriter out(path);
        kelm::writeMatricesFile(out, file);
        out.close();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteMatricesFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
