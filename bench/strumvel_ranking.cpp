// STRUMVEL at its limit (500 characters): reading kelm.tmp and ranking the characters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

#include "common/random.h"
#include "common/report.h"
#include "programs/strumvel/ranking.h"

namespace {

// Builds a synthetic matrices file in memory and times two things on it: parsing its text form and
// ranking its characters. The parsing benchmark gets its text by writing the matrices with the
// library's own writer and reading the file back, so the input follows the real format. The
// ranking benchmark uses the matrices directly, without going through text.
constexpr int characters = 500;

// Symmetric random matrices: probabilities spread over (0, 1], about one pair in four
// incompatible, so that the ranking runs through hundreds of iterations.
kelm::MatricesFile randomMatrices() {
    kelm::RandomSource random(2024);
    kelm::MatricesFile m;
    m.taxonCount = 100;
    m.characterCount = characters;
    m.headerText = " bench";
    m.outputName = "ranking.txt";
    const auto n = static_cast<std::size_t>(characters);
    // Both matrices are n by n, stored row by row. The loop below fills only pairs with i < j, so
    // the diagonal keeps these starting values: probability 1 and compatible.
    m.probabilities.assign(n * n, 1.0);
    m.compatible.assign(n * n, 1);
    for (std::size_t i = 0; i < n; ++i) {
        m.codes.push_back(static_cast<std::int64_t>(i + 1));
        m.minorityCounts.push_back(static_cast<int>(random.randomPosition(50)));
        for (std::size_t j = i + 1; j < n; ++j) {
            // Draws of 1 to 1000 give 0.001 to 1.000, so a probability is never zero.
            const double p = static_cast<double>(random.randomPosition(1000)) / 1000.0;
            const std::uint8_t compatible = random.randomPosition(4) == 1 ? 0 : 1;
            // One draw is stored at both (i, j) and (j, i), which keeps the matrices symmetric.
            m.probabilities[i * n + j] = m.probabilities[j * n + i] = p;
            m.compatible[i * n + j] = m.compatible[j * n + i] = compatible;
        }
    }
    m.ccsrLine = kelm::matrixCcsrLine(1.0);
    m.deviateLine = kelm::matrixDeviateLine(0.0);
    return m;
}

std::string matricesText(const kelm::MatricesFile& m) {
    const std::string path = "/tmp/kelm_bench_" + std::to_string(::getpid()) + ".tmp";
    kelm::TextWriter out(path);
    kelm::writeMatricesFile(out, m);
    // Closed before the file is read back, so that no text is still waiting in the writer.
    out.close();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

void BM_ReadMatricesFile(benchmark::State& state) {
    const std::string text = matricesText(randomMatrices());
    for (auto _ : state) {
        // A new reader for each iteration, so every parse starts at the beginning of the text.
        kelm::TextReader reader(text);
        benchmark::DoNotOptimize(kelm::readMatricesFile(reader));
    }
}
BENCHMARK(BM_ReadMatricesFile)->Unit(benchmark::kMillisecond);

void BM_Rank(benchmark::State& state) {
    const kelm::MatricesFile m = randomMatrices();
    const auto criterion = static_cast<kelm::RankingCriterion>(state.range(0));
    std::size_t iterations = 0;
    for (auto _ : state) {
        const kelm::RankingResult result = kelm::rankCharacters(m, criterion);
        // Overwritten on each pass, so the counter reports the number of ranking steps in the last
        // run, not a total.
        iterations = result.iterations.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["iterations"] = static_cast<double>(iterations);
}
BENCHMARK(BM_Rank)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
