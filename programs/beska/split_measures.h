#pragma once
// Support and conflict of a split in a data set. A state straddles the split when its taxa lie
// on both sides. A character supports the split when none of its states straddles; it conflicts
// with it when two states straddle, which is the four-cell cycle of the 2 by 5 state-pair table
// of split side and state (a 2 by 5 table has no other cycle).
//
// Splits are measured 64 at a time, one bit each: per taxon a word of the splits that put it on
// side '1' and one of those that put it on side '0'. A state's taxa ORed together then tell for
// all 64 splits at once whether the state reaches each side, in a few operations per taxon.

#include <array>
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

// The splits of one block of splt.tmp: each its T entries ('1' and '0' for the two sides, any
// other entry for a taxon on neither) and its size, the smaller side's count.
class SplitList {
public:
    explicit SplitList(int taxonCount) : taxonCount_(taxonCount) {}
    void clear() { sizes_.clear(); entries_.clear(); }
    // A line shorter than T leaves its last taxa on neither side.
    void add(std::string_view entries);

    int count() const { return static_cast<int>(sizes_.size()); }
    int size(int index) const { return sizes_[static_cast<std::size_t>(index)]; }
    const char* entries(int index) const {
        return &entries_[static_cast<std::size_t>(index) * static_cast<std::size_t>(taxonCount_)];
    }

private:
    int taxonCount_;
    std::vector<int> sizes_;
    std::vector<char> entries_;
};

// The characters of a data set that can support or conflict with a split (two or more
// distinct states), each with its taxa listed slot by slot, in character order.
class DataSetSets {
public:
    void build(std::span<const char> states, int taxonCount, int characterCount,
               const SymbolSet& symbols, std::span<const CharacterValues> values);

    struct Character {
        std::uint32_t firstTaxon;  // into taxa()
        std::uint8_t slotCount;    // slots that occur
        std::array<std::uint16_t, symbolSlotCount> slotEnd;  // end of each slot's taxa
        bool informative;          // two or more repeated states: may conflict
        double weight;
    };
    int taxonCount() const { return taxonCount_; }
    std::span<const Character> characters() const { return characters_; }
    const std::uint16_t* taxa() const { return taxa_.data(); }

private:
    int taxonCount_ = 0;
    std::vector<Character> characters_;
    std::vector<std::uint16_t> taxa_;
};

struct SplitMeasure {
    double support = 0.0;  // weights of the supporting characters, added in character order
    int conflict = 0;      // informative characters in conflict
};

// Split `index` of `splits` alone.
SplitMeasure measureSplit(const DataSetSets& data, const SplitList& splits, int index);

// The greatest support and least conflict among a data set's splits of one size.
struct SizeBest {
    bool present = false;
    double greatestSupport = 0.0;
    int leastConflict = 0;
};

// Measures every split of `splits` in `data`: `measures` gets one entry per split (when not
// null), `best` one per size 0 to T / 2, reset first (least conflict starts at C).
void measureDataSet(const DataSetSets& data, const SplitList& splits, int characterCount,
                    std::vector<SplitMeasure>* measures, std::vector<SizeBest>& best);

}  // namespace kelm::beska
