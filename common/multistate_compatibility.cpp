/*
 * Reduces columns of symbols to state counts and to bit sets of taxa per slot, and decides from a
 * table of co-occurring slots whether two characters conflict. The sets can be rebuilt from a
 * column or changed one taxon at a time; the counts are computed separately and do not follow such
 * changes. The table decision tries two cheap rules on the number of pairs and prunes leaves when
 * neither settles it.
 */
#include "common/multistate_compatibility.h"

#include <algorithm>

namespace kelm {

namespace {

// Row 0 is bits 0 to 4 and column 0 is bits 0, 5, 10, 15 and 20; shifting by 5 * line or by line
// gives the others.
constexpr std::uint32_t rowMask = 0x1Fu;
constexpr std::uint32_t columnMask = 1u | 1u << 5 | 1u << 10 | 1u << 15 | 1u << 20;

// One bit set, tested without counting bits: the portable build has no popcount instruction.
bool singleCell(std::uint32_t cells) { return cells != 0 && (cells & (cells - 1)) == 0; }

bool atLeastFourCells(std::uint32_t cells) {
    for (int i = 0; i < 3; ++i) cells &= cells - 1;
    return cells != 0;
}

// Cells that are alone in their row or in their column.
std::uint32_t leafCells(std::uint32_t cells) {
    std::uint32_t leaves = 0;
    for (int line = 0; line < symbolSlotCount; ++line) {
        const std::uint32_t row = cells & (rowMask << (5 * line));
        const std::uint32_t column = cells & (columnMask << line);
        if (singleCell(row)) leaves |= row;
        if (singleCell(column)) leaves |= column;
    }
    return leaves;
}

}  // namespace

StateCount countColumnStates(std::span<const char> column, const SymbolSet& symbols) {
    std::array<int, symbolSlotCount> perSlot{};
    for (const char state : column) {
        const int slot = symbols.slotOf(state);
        if (slot >= 0) ++perSlot[static_cast<std::size_t>(slot)];
    }
    StateCount count;
    // Slot counts 3, 1, 0, 2, 0 give three distinct states and two repeated ones.
    count.distinctStateCount = static_cast<int>(std::count_if(perSlot.begin(), perSlot.end(), [](int n) { return n > 0; }));
    count.repeatedStateCount = static_cast<int>(std::count_if(perSlot.begin(), perSlot.end(), [](int n) { return n > 1; }));
    return count;
}

std::vector<StateCount> countCharacterStates(const SymbolMatrix& matrix) {
    std::vector<StateCount> counts(static_cast<std::size_t>(matrix.characterCount));
    for (int j = 0; j < matrix.characterCount; ++j) {
        counts[static_cast<std::size_t>(j)] = countColumnStates(matrix.column(j), matrix.symbols);
    }
    return counts;
}

bool hasCycle(StatePairTable table) {
    // A leaf edge lies on no cycle, so removing all of them at once keeps every cycle; the order
    // of removal does not change what is left at the end.
    std::uint32_t cells = table.cells;
    // A cycle needs two rows and two columns, hence four cells. Cells 0, 1, 5 and 6 (0x63) form
    // one: no row or column holds a single cell, so no leaf is found. A pass that finds leaves
    // removes at least one cell, so the loop ends.
    while (atLeastFourCells(cells)) {
        const std::uint32_t leaves = leafCells(cells);
        if (leaves == 0) return true;
        cells &= ~leaves;
    }
    return false;
}

bool incompatibleTable(StatePairTable table, int vertexCount) {
    const int pairs = table.pairCount();
    if (pairs > vertexCount - 1) return true;
    if (pairs <= 3) return false;
    return hasCycle(table);
}

StateSets::StateSets(const SymbolMatrix& matrix) : StateSets(matrix.taxonCount, matrix.characterCount) {
    for (int j = 0; j < matrix.characterCount; ++j) assign(j, matrix.column(j), matrix.symbols);
}

StateSets::StateSets(int taxonCount, int characterCount)
    : words_(wordsFor(taxonCount)),
      bits_(static_cast<std::size_t>(characterCount) * symbolSlotCount * static_cast<std::size_t>(words_)) {}

void StateSets::build(std::span<const char> column, const SymbolSet& symbols, std::uint64_t* out,
                      int words) {
    std::fill(out, out + symbolSlotCount * words, 0);
    for (std::size_t t = 0; t < column.size(); ++t) {
        const int slot = symbols.slotOf(column[t]);
        // Taxon 70 in slot 2, with two words per slot, goes to word 2 * 2 + 1 = 5, bit 6.
        if (slot >= 0) out[static_cast<std::size_t>(slot * words) + t / 64] |= std::uint64_t{1} << (t % 64);
    }
}

void StateSets::assign(int j, std::span<const char> column, const SymbolSet& symbols) {
    build(column, symbols, character(j), words_);
}

void StateSets::setState(int taxon, int j, char state, const SymbolSet& symbols) {
    std::uint64_t* sets = character(j);
    const auto word = static_cast<std::size_t>(taxon / 64);
    const std::uint64_t bit = std::uint64_t{1} << (taxon % 64);
    // A state without a slot gives a negative number that matches no s, so the taxon is cleared
    // from all five sets and counts as missing.
    const int slot = symbols.slotOf(state);
    for (int s = 0; s < symbolSlotCount; ++s) {
        std::uint64_t& w = sets[static_cast<std::size_t>(s * words_) + word];
        w = s == slot ? (w | bit) : (w & ~bit);
    }
}

}  // namespace kelm
