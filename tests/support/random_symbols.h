#pragma once
// Random nucleotide-like symbol data for tests that check a fast analysis against the literal
// rules on many matrices.

#include <random>

#include "common/symbol_matrix.h"

namespace kelm::testing {

// A matrix of the given size whose characters have two to six states of "ACGT-?" each (the
// last '?', missing); codes, parts and marks are left to the caller, drawn from the same engine.
inline SymbolMatrix randomSymbolStates(int taxa, int characters, std::mt19937& engine) {
    SymbolMatrix m;
    m.taxonCount = taxa;
    m.characterCount = characters;
    m.states.resize(static_cast<std::size_t>(taxa * characters));
    const char alphabet[] = "ACGT-?";
    for (int j = 0; j < characters; ++j) {
        const auto states = 2 + engine() % 5;
        for (int t = 0; t < taxa; ++t) m.state(t, j) = alphabet[engine() % states];
    }
    return m;
}

}  // namespace kelm::testing
