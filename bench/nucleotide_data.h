#pragma once
// Random nucleotide data for the benchmarks of the symbol programs: the symbols A C G T - with
// about one entry in fourteen missing, every taxon free, every character its own complex.

#include <random>

#include "common/symbol_matrix.h"

namespace kelm::bench {

inline SymbolMatrix nucleotides(int taxa, int characters) {
    std::mt19937 engine(2024);
    SymbolMatrix m;
    m.taxonCount = taxa;
    m.characterCount = characters;
    m.states.resize(static_cast<std::size_t>(taxa * characters));
    const char alphabet[] = "ACGTACGTACGT-?";
    for (auto& state : m.states) state = alphabet[engine() % 14];
    m.marked.assign(static_cast<std::size_t>(taxa), false);
    for (int j = 0; j < characters; ++j) m.codes.push_back(j + 1);
    return m;
}

}  // namespace kelm::bench
