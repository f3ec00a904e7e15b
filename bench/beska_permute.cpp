// beska-permute at the procedure's limits: 500 taxa by 5000 characters, 100 trials, so perm.tmp
// is about 253 MB. In the same run: a plain sequential write of a file of the same size (what
// the disk allows), and PHYLIP's seqboot permuting the species of every character of the same
// matrix 100 times (Debian's phylip package; skipped when it is not installed).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/nucleotide_data.h"
#include "common/parallel.h"
#include "common/report.h"
#include "programs/beska/permutation.h"

namespace {

namespace fs = std::filesystem;

constexpr int taxa = 500;
constexpr int characters = 5000;
constexpr std::int64_t trials = 100;
const char* const seqboot = "/usr/lib/phylip/bin/seqboot";

kelm::beska::DataSet observed() {
    const kelm::SymbolMatrix matrix = kelm::bench::nucleotides(taxa, characters);
    return {taxa, characters, matrix.states};
}

// The permuted data sets and their empty lines.
std::int64_t permutedBytes() {
    return trials * (static_cast<std::int64_t>(characters) * (taxa + 1) + 1);
}

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "kelm-bench-beska-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void BM_PermutedDataSets(benchmark::State& state) {
    const kelm::beska::DataSet data = observed();
    const ScratchDirectory dir;
    const std::string path = (dir.path() / "perm.tmp").string();
    const auto workers = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        kelm::TextWriter out(path);
        kelm::RandomSource random(1);
        kelm::beska::writePermutedDataSets(out, data, trials, false, random, {}, workers);
        out.close();
    }
    state.SetBytesProcessed(state.iterations() * permutedBytes());
}
BENCHMARK(BM_PermutedDataSets)
    ->Arg(1)
    ->Arg(static_cast<int>(kelm::workerThreadCount()))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_PlainSequentialWrite(benchmark::State& state) {
    const ScratchDirectory dir;
    const std::string path = (dir.path() / "plain.tmp").string();
    const std::string block(std::size_t{4} << 20, 'A');
    for (auto _ : state) {
        kelm::TextWriter out(path);
        for (std::int64_t left = permutedBytes(); left > 0;) {
            const auto part = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
            out.write(std::string_view(block).substr(0, part));
            left -= static_cast<std::int64_t>(part);
        }
        out.close();
    }
    state.SetBytesProcessed(state.iterations() * permutedBytes());
}
BENCHMARK(BM_PlainSequentialWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// seqboot's menu: J twice selects "Permute species for each character", R sets the replicates,
// progress off, Y accepts, then the odd seed.
void BM_Seqboot(benchmark::State& state) {
    if (access(seqboot, X_OK) != 0) {
        state.SkipWithError("seqboot not installed (Debian package phylip)");
        return;
    }
    const kelm::beska::DataSet data = observed();
    const ScratchDirectory dir;
    {
        std::ofstream infile(dir.path() / "infile");
        infile << taxa << ' ' << characters << '\n';
        for (int t = 0; t < taxa; ++t) {
            std::string name(1, 't');
            name += std::to_string(t + 1);
            name.resize(10, ' ');
            infile << name;
            for (int j = 0; j < characters; ++j) {
                infile << data.states[static_cast<std::size_t>(j) * taxa + static_cast<std::size_t>(t)];
            }
            infile << '\n';
        }
        std::ofstream(dir.path() / "answers") << "J\nJ\nR\n" << trials << "\n2\nY\n5\n";
    }
    const std::string command = "cd '" + dir.path().string() + "' && rm -f outfile && " + seqboot +
                                " < answers > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("seqboot failed");
    }
    const auto written = static_cast<std::int64_t>(fs::file_size(dir.path() / "outfile"));
    state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_Seqboot)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
