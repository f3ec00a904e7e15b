#pragma once
// The pair test written out cell by cell, symbol by symbol, as the reference that the state-set
// test is checked and timed against.

#include <array>
#include <vector>

#include "common/multistate_compatibility.h"
#include "common/symbol_matrix.h"

namespace kelm::reference {

using Table = std::array<std::array<bool, 5>, 5>;

inline Table literalPairTable(const SymbolMatrix& m, int i, int j) {
    Table table{};
    for (int t = 0; t < m.taxonCount; ++t) {
        for (int a = 0; a < 5; ++a) {
            for (int b = 0; b < 5; ++b) {
                // A symbol held by two slots is a state of the first only.
                if (m.symbols.slotOf(m.state(t, i)) == a && m.symbols.slotOf(m.state(t, j)) == b) {
                    table[a][b] = true;
                }
            }
        }
    }
    return table;
}

// A set cell with no other partner in its row or in its column.
inline bool isLeafCell(const Table& table, int a, int b) {
    for (int c = 0; c < 5; ++c) {
        if (c == a || !table[c][b]) continue;
        for (int d = 0; d < 5; ++d) {
            if (d != b && table[a][d]) return false;
        }
    }
    return true;
}

// compatibleUpTo: the pair count up to which a pair that the first rule leaves is compatible
// without pruning; 3 is sound, 4 is the older bound that misses four-cycles when the distinct
// counts exceed the states present.
// The decision on a table whose two characters have `vertexCount` distinct states together.
inline bool literalTableIncompatible(Table table, int vertexCount, int compatibleUpTo = 3) {
    int pairs = 0;
    for (const auto& row : table) {
        for (const bool cell : row) pairs += cell;
    }
    if (pairs > vertexCount - 1) return true;
    if (pairs <= compatibleUpTo) return false;
    int remaining = 0;
    bool leafRemains = false;
    do {
        for (int a = 0; a < 5; ++a) {
            for (int b = 0; b < 5; ++b) {
                if (!table[a][b]) continue;
                bool inner = false;
                for (int c = 0; c < 5; ++c) {
                    if (c == a || !table[c][b]) continue;
                    for (int d = 0; d < 5; ++d) {
                        if (d == b || !table[a][d]) continue;
                        inner = true;
                        if (table[c][d]) return true;
                    }
                }
                if (!inner) table[a][b] = false;
            }
        }
        remaining = 0;
        leafRemains = false;
        for (int a = 0; a < 5; ++a) {
            for (int b = 0; b < 5; ++b) {
                if (!table[a][b]) continue;
                ++remaining;
                leafRemains = leafRemains || isLeafCell(table, a, b);
            }
        }
    } while (leafRemains && remaining >= 4);
    return remaining > 3;
}

inline bool literalIncompatible(const SymbolMatrix& m, const std::vector<StateCount>& counts,
                                int i, int j, int compatibleUpTo = 3) {
    return literalTableIncompatible(
        literalPairTable(m, i, j),
        counts[i].distinctStateCount + counts[j].distinctStateCount, compatibleUpTo);
}

}  // namespace kelm::reference
