#pragma once
// Compatibility of two-state characters and the per-character summaries.
//
// Two characters are incompatible when all four state pairs (0,0), (0,1), (1,0), (1,1) occur
// among the taxa that have a "0" or "1" in both; in polar data the ancestor's pair is added.
// The test works on bit sets: for every character one set of members in state 0 and one in
// state 1, so a pair test is a few word-wide ANDs.
//
// Members of the sets: rows 0 to taxonCount - 1 of the matrix, then, when the ancestor is held
// apart (TARVEN after prepareMatrix), the ancestor as member taxonCount. With the ancestor still
// in row 0 (BRELLAN) its row is member 0, which adds its pair just the same.

#include <cstdint>
#include <span>
#include <vector>

#include "common/binary_matrix.h"

namespace kelm {

using StateWord = std::uint64_t;
inline constexpr int stateWordBits = 64;

class BinaryStateSets {
public:
    BinaryStateSets() = default;
    // Empty sets for `memberCount` members and `characterCount` characters.
    BinaryStateSets(int memberCount, int characterCount);
    // The sets of every character of the matrix (members as above).
    explicit BinaryStateSets(const BinaryMatrix& matrix);

    int memberCount() const { return members_; }
    int wordCount() const { return words_; }
    int characterCount() const { return characters_; }

    // Each set is wordCount() words; member m is bit m % 64 of word m / 64.
    const StateWord* zeros(int character) const { return &bits_[offset(character)]; }
    const StateWord* ones(int character) const { return &bits_[offset(character) + words()]; }
    StateWord* zeros(int character) { return &bits_[offset(character)]; }
    StateWord* ones(int character) { return &bits_[offset(character) + words()]; }

    // Replaces a character's sets from one symbol per member.
    void setCharacter(int character, std::span<const char> memberStates);

private:
    std::size_t words() const { return static_cast<std::size_t>(words_); }
    std::size_t offset(int character) const {
        return static_cast<std::size_t>(character) * 2 * words();
    }

    int members_ = 0;
    int words_ = 0;
    int characters_ = 0;
    std::vector<StateWord> bits_;
};

// Number of words that hold a set of `memberCount` members.
inline int stateWordCount(int memberCount) { return (memberCount + stateWordBits - 1) / stateWordBits; }

// Puts `member` into the set held in `set`.
inline void addMember(StateWord* set, int member) {
    set[member / stateWordBits] |= StateWord{1} << (member % stateWordBits);
}

// The pair test on two characters' sets of `words` words each.
inline bool setsIncompatible(const StateWord* zerosA, const StateWord* onesA,
                             const StateWord* zerosB, const StateWord* onesB, int words) {
    StateWord p00 = 0, p01 = 0, p10 = 0, p11 = 0;
    for (int w = 0; w < words; ++w) {
        p00 |= zerosA[w] & zerosB[w];
        p01 |= zerosA[w] & onesB[w];
        p10 |= onesA[w] & zerosB[w];
        p11 |= onesA[w] & onesB[w];
    }
    return p00 != 0 && p01 != 0 && p10 != 0 && p11 != 0;
}

inline bool pairIncompatible(const BinaryStateSets& sets, int i, int j) {
    return setsIncompatible(sets.zeros(i), sets.ones(i), sets.zeros(j), sets.ones(j),
                            sets.wordCount());
}

// How many of the characters `against` are incompatible with the sets (zeros, ones). This is the
// kernel of every count over arrangements: no allocation, one pair test per listed character.
int countIncompatible(const BinaryStateSets& sets, const StateWord* zeros, const StateWord* ones,
                      std::span<const int> against);

struct StateCounts {
    int ones = 0;
    int zeros = 0;
    int missing = 0;
};

// Ones, zeros and "?" over the ordinary taxa; in polar data the ancestor's "0" or "1" is added
// to zeros or ones (its "?" is not counted as missing).
StateCounts stateCounts(const BinaryMatrix& matrix, int character);

// At least two of each state, the ancestor's included. An uninformative character can never be
// incompatible with another.
inline bool isInformative(const StateCounts& counts) { return counts.ones >= 2 && counts.zeros >= 2; }
std::vector<bool> informativeFlags(const BinaryMatrix& matrix);

// Equivalence pass: for every selected character, the lowest-numbered earlier selected character
// whose entries (ancestor's included) are the same symbols, or noEquivalent.
inline constexpr int noEquivalent = -1;
std::vector<int> equivalencePass(const BinaryMatrix& matrix, const std::vector<bool>& selected);

// The characters that can be incompatible with `character`: informative, with a code other than
// its own.
std::vector<int> incompatibilityCandidates(const BinaryMatrix& matrix,
                                           const std::vector<bool>& informative, int character);

// Number of characters incompatible with `character` among those with another code; 0 for an
// uninformative character.
int incompatibilityCount(const BinaryStateSets& sets, const BinaryMatrix& matrix,
                         const std::vector<bool>& informative, int character);

// The smaller of the ones and zeros counts over the ordinary taxa (the ancestor never counts).
int minorityStateCount(const BinaryMatrix& matrix, int character);

}  // namespace kelm
