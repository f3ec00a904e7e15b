#pragma once
// The a posteriori splits of a data set: every bipartition of the taxa that a character without
// missing entries defines, each recorded once per data set, in the order first offered.
//
// A data set is held character by character: the states of character j are
// states[j * taxonCount ...], one byte per taxon, '?' for a missing entry.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelm::beska {

inline constexpr int maxNamedStates = 5;

// The states of a character in the order they first occur (taxon 1 first, '?' skipped), each
// with the number of taxa showing it. A sixth distinct state is not named; its taxa count as
// missing.
struct CharacterClasses {
    int namedCount = 0;
    int missingCount = 0;  // taxa showing no named state
    std::array<char, maxNamedStates> states{};
    std::array<int, maxNamedStates> counts{};

    bool yieldsSplits() const { return missingCount == 0 && namedCount >= 2; }
};

CharacterClasses classifyCharacter(std::span<const char> states);

// The splits a character with `namedCount` states (2 to 5) defines, in the order they are
// offered: the digit of each named state, A first ("0100" gives B alone the '1' side).
std::span<const std::string_view> splitOrder(int namedCount);

// A set of taxa, 64 to a word, taxon 1 in bit 0 of word 0.
inline int taxonWords(int taxonCount) { return (taxonCount + 63) / 64; }

// The splits recorded for one data set, told apart by their entries (not by their code, which
// above 64 taxa can be shared by two different splits). Storage grows as needed and is kept
// from one data set to the next.
class SplitRecorder {
public:
    explicit SplitRecorder(int taxonCount);

    void clear();
    // Records the split whose '1' side is `oneSide` (words() words) unless it is recorded
    // already; true when it is new.
    bool record(const std::uint64_t* oneSide);

    int count() const { return count_; }
    int words() const { return words_; }
    const std::uint64_t* split(int index) const {
        return &splits_[static_cast<std::size_t>(index) * static_cast<std::size_t>(words_)];
    }

private:
    std::size_t hashOf(const std::uint64_t* oneSide) const;
    void grow();

    int words_;
    int count_ = 0;
    std::vector<std::uint64_t> splits_;
    std::vector<std::int32_t> slots_;  // open addressing: split index, or -1
};

// Offers every split of every character of the data set, in character order, to `recorder`
// (cleared first).
void extractSplits(std::span<const char> states, int taxonCount, int characterCount,
                   SplitRecorder& recorder);

// The block of splt.tmp for the recorded splits, appended to `block`. Each split's code is its
// split index added up in a real with a 64-bit significand from `powers`
// (powersOfTwo<long double>): exact up to 64 taxa; above, two splits may share a code.
void appendSplitBlock(const SplitRecorder& recorder, int taxonCount,
                      const std::vector<long double>& powers, std::string& block);

}  // namespace kelm::beska
