// MOSKET at its limits against the literal rules, for whole-process timing of both on the same
// file in the same run (bench/limits.sh):
//   bench_mosket_reference write FILE      writes 50 taxa x 1000 nucleotide characters
//   bench_mosket_reference run FILE TRIALS the literal character loop with missing entries held:
//                                          the step-by-step pool and the cell-by-cell pair test
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/nucleotide_data.h"
#include "bench/reference_program.h"
#include "common/multistate_compatibility.h"
#include "common/random.h"
#include "common/symbol_matrix.h"
#include "common/text_reader.h"
#include "tests/mosket/reference_loop.h"

namespace {

int writeData(const char* path) {
    const kelm::SymbolMatrix m = kelm::bench::nucleotides(50, 1000);
    std::ofstream out(path);
    out << m.taxonCount << ' ' << m.characterCount << " 5 A C G T - MOSKET at its limits: random nucleotides\n";
    for (int t = 0; t < m.taxonCount; ++t) {
        std::string row = "taxon" + std::to_string(t + 1) + ' ';
        for (int j = 0; j < m.characterCount; ++j) row.push_back(m.state(t, j));
        out << row << '\n';
    }
    return out ? 0 : 1;
}

int runReference(const char* path, std::int32_t trials) {
    auto reader = kelm::TextReader::open(path);
    if (!reader) return 1;
    kelm::SymbolMatrix m;
    m.taxonCount = static_cast<int>(reader->readInteger("header"));
    m.characterCount = static_cast<int>(reader->readInteger("header"));
    kelm::readSymbolRows(*reader, m, kelm::mosketSymbolFormat());
    kelm::readTrailingStatements(*reader, m, kelm::mosketSymbolFormat());
    const auto counts = kelm::countCharacterStates(m);
    kelm::mosket::Settings settings;
    settings.trials = trials;
    settings.holdMissing = true;
    settings.selected.assign(static_cast<std::size_t>(m.characterCount), true);
    kelm::RandomSource random = kelm::bench::referenceRandomSource();
    std::int64_t extreme = 0;
    for (const auto& result : kelm::mosket::reference::referenceLoop(m, counts, settings, random)) {
        extreme += result.extremeCount;
    }
    std::printf("sum of extreme counts %lld\n", static_cast<long long>(extreme));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kelm::bench::referenceProgramMain(argc, argv, writeData, runReference);
}
