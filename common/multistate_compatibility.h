#pragma once
// Compatibility of two unordered multistate characters. Join state a of the first character to
// state b of the second whenever some taxon has both; the characters are compatible when this
// graph of co-occurring states has no cycle.
//
// Characters are held as state sets: per character one set of taxa for each of the five symbol
// slots, 64 taxa to a machine word. A cell (a, b) of the state-pair table is then one AND of two
// sets, and a pair test costs 25 word operations for up to 64 taxa, with no allocation.

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "common/symbol_matrix.h"

namespace kelm {

// Per character, from the states as read: how many slots occur, and how many occur in more
// than one taxon. Missing entries count for no slot.
struct StateCount {
    int distinctStateCount = 0;
    int repeatedStateCount = 0;
};

inline bool isInformative(const StateCount& count) { return count.repeatedStateCount >= 2; }

// One character's states; an entry that is no symbol counts for no slot, and a symbol held by two
// slots counts in the first of them.
StateCount countColumnStates(std::span<const char> column, const SymbolSet& symbols);
std::vector<StateCount> countCharacterStates(const SymbolMatrix& matrix);

// The 5 by 5 table of co-occurring slots: cell (a, b) is bit 5a + b.
struct StatePairTable {
    std::uint32_t cells = 0;

    static constexpr std::uint32_t bit(int a, int b) { return 1u << (5 * a + b); }
    bool has(int a, int b) const { return (cells & bit(a, b)) != 0; }
    void set(int a, int b) { cells |= bit(a, b); }
    int pairCount() const { return std::popcount(cells); }
};

// True when the table's graph has a cycle: leaf edges (a cell alone in its row or in its
// column) are pruned until none is left; what remains, if anything, holds a cycle.
bool hasCycle(StatePairTable table);

// The decision on a table, given the two characters' distinct state counts added up. More pairs
// than vertices minus one is a cycle at once; fewer than four pairs can hold none; otherwise the
// pruning decides. The counts come from the data as read and may exceed the states present in
// the table (missing entries, replaced taxa), so the first rule is only a shortcut.
bool incompatibleTable(StatePairTable table, int vertexCount);

// The state sets of every character of a matrix.
class StateSets {
public:
    StateSets() = default;
    explicit StateSets(const SymbolMatrix& matrix);
    // Empty sets, for characters to be assigned one by one (by several threads, one each).
    StateSets(int taxonCount, int characterCount);

    static int wordsFor(int taxonCount) { return (taxonCount + 63) / 64; }
    int words() const { return words_; }

    // The sets of character j: slot s occupies words [s * words(), (s + 1) * words()).
    const std::uint64_t* character(int j) const { return &bits_[offset(j)]; }
    std::uint64_t* character(int j) { return &bits_[offset(j)]; }

    // Rebuilds character j's sets from a column of states.
    void assign(int j, std::span<const char> column, const SymbolSet& symbols);
    // Changes one taxon's state in character j.
    void setState(int taxon, int j, char state, const SymbolSet& symbols);

    // Writes the sets of a column into `out` (5 * words entries).
    static void build(std::span<const char> column, const SymbolSet& symbols, std::uint64_t* out,
                      int words);

private:
    std::size_t offset(int j) const {
        return static_cast<std::size_t>(j) * symbolSlotCount * static_cast<std::size_t>(words_);
    }

    int words_ = 1;
    std::vector<std::uint64_t> bits_;
};

// The state-pair table of two characters given by their sets.
inline StatePairTable statePairTable(const std::uint64_t* first, const std::uint64_t* second,
                                     int words) {
    std::uint32_t cells = 0;
    if (words == 1) {
        for (int a = 0; a < symbolSlotCount; ++a) {
            const std::uint64_t taxa = first[a];
            for (int b = 0; b < symbolSlotCount; ++b) {
                cells |= static_cast<std::uint32_t>((taxa & second[b]) != 0) << (5 * a + b);
            }
        }
        return StatePairTable{cells};
    }
    for (int a = 0; a < symbolSlotCount; ++a) {
        for (int b = 0; b < symbolSlotCount; ++b) {
            const std::uint64_t* x = first + a * words;
            const std::uint64_t* y = second + b * words;
            std::uint64_t common = 0;
            for (int w = 0; w < words; ++w) common |= x[w] & y[w];
            cells |= static_cast<std::uint32_t>(common != 0) << (5 * a + b);
        }
    }
    return StatePairTable{cells};
}

// The pair test on state sets; vertexCount is the two distinct state counts added up.
inline bool multistateIncompatible(const std::uint64_t* first, const std::uint64_t* second,
                                   int words, int vertexCount) {
    if (words != 1) return incompatibleTable(statePairTable(first, second, words), vertexCount);
    // Row by row, so that the first rule can settle the pair before the table is complete. The
    // cells of a row are counted by table: the build targets no particular processor, and a
    // portable popcount costs more than the rest of the row.
    constexpr std::uint8_t rowCells[32] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                           1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5};
    std::uint32_t cells = 0;
    int pairs = 0;
    for (int a = 0; a < symbolSlotCount; ++a) {
        const std::uint64_t taxa = first[a];
        std::uint32_t row = 0;
        for (int b = 0; b < symbolSlotCount; ++b) {
            row |= static_cast<std::uint32_t>((taxa & second[b]) != 0) << b;
        }
        cells |= row << (5 * a);
        pairs += rowCells[row];
        if (pairs >= vertexCount) return true;
    }
    if (pairs <= 3) return false;
    return hasCycle(StatePairTable{cells});
}

// Characters i and j of `sets`, with the state counts of the data as read.
inline bool multistateIncompatible(const StateSets& sets, std::span<const StateCount> counts,
                                   int i, int j) {
    return multistateIncompatible(sets.character(i), sets.character(j), sets.words(),
                                  counts[static_cast<std::size_t>(i)].distinctStateCount +
                                      counts[static_cast<std::size_t>(j)].distinctStateCount);
}

}  // namespace kelm
