#pragma once
// Two-state data for the benchmarks of the nesting programs: each character a run of taxa in
// state 1 (nested groups), one entry in twenty flipped and one in twenty missing; every tenth
// character pairs up with the one before in a complex; taxa 1 and 2 held; no partitions.
// Eligibility is left to the caller, after any partitions are set.

#include <algorithm>
#include <random>

#include "programs/golven/nesting_matrix.h"

namespace kelm::bench {

inline golven::NestingMatrix nestedGroups(int taxa, int characters, unsigned seed) {
    golven::NestingMatrix m;
    m.taxonCount = taxa;
    m.characterCount = characters;
    std::mt19937 gen(seed);
    std::uniform_int_distribution<> taxon(0, taxa - 1);
    std::uniform_real_distribution<> unit(0.0, 1.0);
    for (int c = 0; c < characters; ++c) {
        const int first = taxon(gen), last = std::min(taxa - 1, first + taxon(gen) / 3 + 1);
        for (int t = 0; t < taxa; ++t) {
            char state = t >= first && t <= last ? '1' : '0';
            if (unit(gen) < 0.05) state = state == '1' ? '0' : '1';
            if (unit(gen) < 0.05) state = '?';
            m.entries.push_back(state);
        }
        m.codes.push_back(c % 10 == 0 ? c : c + 1);
    }
    m.partitions.assign(static_cast<std::size_t>(characters), golven::noPartition);
    m.held.assign(static_cast<std::size_t>(taxa), false);
    m.held[0] = m.held[1] = true;
    m.anyHeld = true;
    return m;
}

}  // namespace kelm::bench
