#pragma once
// Support and conflict of a split in a data set, on state sets: per character one set of taxa
// for each symbol slot that occurs in it. A state straddles the split when its taxa lie on both
// sides. A character supports the split when none of its states straddles; it conflicts with it
// when two states straddle, which is the four-cell cycle of the 2 by 5 state-pair table of split
// side and state (a 2 by 5 table has no other cycle).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/symbol_matrix.h"

namespace kelm::beska {

// Per character, from the observed data set, used unchanged for every data set: a permutation
// moves states between taxa but keeps their frequencies and the number of missing entries.
struct CharacterValues {
    int distinctStateCount = 0;  // slots that occur
    int repeatedStateCount = 0;  // slots that occur in more than one taxon
    int missingCount = 0;
    double weight = 0.0;
};

// (k - 1) / (2^(k - 1) - 1) for k distinct states, halved for each missing entry; 0 below 2.
double characterWeight(int distinctStateCount, int missingCount);

// `states` holds a data set character by character, T states each. A symbol held by two slots
// is one state, in the first of them.
std::vector<CharacterValues> characterValues(std::span<const char> states, int taxonCount,
                                             int characterCount, const SymbolSet& symbols);

// The splits of one block of splt.tmp as taxon sets: side '1', side '0' (a taxon whose entry is
// neither is on no side), and the size, the smaller side's count.
class SplitSideSets {
public:
    explicit SplitSideSets(int taxonCount);
    void clear() { sizes_.clear(); sides_.clear(); }
    void add(std::string_view entries);

    int count() const { return static_cast<int>(sizes_.size()); }
    int words() const { return words_; }
    int size(int index) const { return sizes_[static_cast<std::size_t>(index)]; }
    const std::uint64_t* oneSide(int index) const {
        return &sides_[static_cast<std::size_t>(index) * 2 * static_cast<std::size_t>(words_)];
    }
    const std::uint64_t* zeroSide(int index) const { return oneSide(index) + words_; }

private:
    int taxonCount_;
    int words_;
    std::vector<int> sizes_;
    std::vector<std::uint64_t> sides_;
};

// The characters of a data set that can support or conflict with a split (two or more
// distinct states), with the sets of the slots that occur in them, in character order.
class DataSetSets {
public:
    void build(std::span<const char> states, int taxonCount, int characterCount,
               const SymbolSet& symbols, std::span<const CharacterValues> values);

    struct Character {
        std::uint32_t offset;  // into sets(), slotCount * words words
        std::uint8_t slotCount;
        bool informative;      // two or more repeated states: may conflict
        double weight;
    };
    int words() const { return words_; }
    std::span<const Character> characters() const { return characters_; }
    const std::uint64_t* sets() const { return sets_.data(); }

private:
    int words_ = 1;
    std::vector<Character> characters_;
    std::vector<std::uint64_t> sets_;
};

struct SplitMeasure {
    double support = 0.0;  // weights of the supporting characters, added in character order
    int conflict = 0;      // informative characters in conflict
};

SplitMeasure measureSplit(const DataSetSets& data, const std::uint64_t* oneSide,
                          const std::uint64_t* zeroSide);

// The greatest support and least conflict among a data set's splits of one size.
struct SizeBest {
    bool present = false;
    double greatestSupport = 0.0;
    int leastConflict = 0;
};

// Measures every split of `splits` in `data`: `measures` gets one entry per split (when not
// null), `best` one per size 0 to T / 2, reset first (least conflict starts at C).
void measureDataSet(const DataSetSets& data, const SplitSideSets& splits, int characterCount,
                    std::vector<SplitMeasure>* measures, std::vector<SizeBest>& best);

}  // namespace kelm::beska
