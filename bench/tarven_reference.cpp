// TARVEN at its limits against the literal rules, for whole-process timing of both on the same
// file in the same run (bench/limits.sh):
//   bench_tarven_reference write FILE      writes 100 taxa x 500 characters, every character
//                                          approximated by random permutation
//   bench_tarven_reference run FILE TRIALS the literal Le Quesne computation of every character:
//                                          the step-by-step pool and the cell-by-cell pair test
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "bench/reference_program.h"
#include "common/binary_compatibility.h"
#include "common/binary_matrix.h"
#include "common/random.h"
#include "common/text_reader.h"
#include "tests/tarven/literal_le_quesne.h"

namespace {

int writeData(const char* path) {
    constexpr int taxa = 100, characters = 500;
    std::mt19937 generator(2024);
    std::ofstream out(path);
    out << taxa << ' ' << characters << " TARVEN at its limits: random two-state characters\n";
    for (int t = 0; t < taxa; ++t) {
        std::string row = "taxon" + std::to_string(t + 1) + ' ';
        for (int c = 0; c < characters; ++c) {
            row.push_back(generator() % 25 == 0 ? '?' : static_cast<char>('0' + generator() % 2));
        }
        out << row << '\n';
    }
    return out ? 0 : 1;
}

int runReference(const char* path, std::int32_t trials) {
    auto reader = kelm::TextReader::open(path);
    if (!reader) return 1;
    const auto taxa = static_cast<int>(reader->readInteger("header"));
    const auto characters = static_cast<int>(reader->readInteger("header"));
    reader->skipLine();
    const kelm::BinaryMatrix matrix = kelm::readTarvenMatrix(*reader, taxa, characters);
    const auto informative = kelm::informativeFlags(matrix);
    const auto equivalentTo = kelm::equivalencePass(matrix, std::vector<bool>(informative.size(), true));
    kelm::RandomSource random = kelm::bench::referenceRandomSource();
    double probabilities = 0;
    for (int c = 0; c < characters; ++c) {
        if (!informative[static_cast<std::size_t>(c)] || equivalentTo[static_cast<std::size_t>(c)] != kelm::noEquivalent) continue;
        probabilities += kelm::tarven::reference::literalLeQuesne(matrix, c, trials, random).probability;
    }
    std::printf("sum of Le Quesne probabilities %.6f\n", probabilities);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kelm::bench::referenceProgramMain(argc, argv, writeData, runReference);
}
