/*
 * Builds the bit sets of a matrix's characters and derives from them, or from the matrix itself,
 * the counts and flags that describe each character. The constructor packs one column at a time
 * through setCharacter, and countIncompatible then runs the pair test on the packed words. The
 * summaries (stateCounts, equivalencePass, minorityStateCount) read the symbols directly.
 * incompatibilityCount joins the two sides: it picks candidates by flag and code from the matrix
 * and counts them on the sets, so the sets and the matrix passed to it must describe the same
 * data.
 */
#include "common/binary_compatibility.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kelm {

// bits_ is sized from words_, which the class declares earlier and so initialises first. The words
// start at zero, which makes every set empty; 100 members and 500 characters take 500 * 2 * 2 =
// 2000 words.
BinaryStateSets::BinaryStateSets(int memberCount, int characterCount)
    : members_(memberCount), words_(stateWordCount(memberCount)), characters_(characterCount),
      bits_(static_cast<std::size_t>(characterCount) * 2 * static_cast<std::size_t>(words_)) {}

BinaryStateSets::BinaryStateSets(const BinaryMatrix& matrix)
    : BinaryStateSets(matrix.taxonCount + (matrix.ancestorApart ? 1 : 0), matrix.characterCount) {
    std::vector<char> states(static_cast<std::size_t>(members_));
    for (int c = 0; c < characters_; ++c) {
        const auto column = matrix.column(c);
        std::copy(column.begin(), column.end(), states.begin());
        // An ancestor held apart has one more member reserved for it above, so the last place is
        // free after the column is copied.
        if (matrix.ancestorApart) states.back() = matrix.ancestorState(c);
        setCharacter(c, states);
    }
}

// Old bits are cleared first because addMember only sets bits. A member whose symbol is neither
// '0' nor '1' ends up in neither set and so cannot add a state pair. memberStates may hold at most
// memberCount() symbols, or bits could land in the words of the next set.
void BinaryStateSets::setCharacter(int character, std::span<const char> memberStates) {
    StateWord* zeroSet = zeros(character);
    StateWord* oneSet = ones(character);
    std::fill(zeroSet, zeroSet + words_, StateWord{0});
    std::fill(oneSet, oneSet + words_, StateWord{0});
    for (std::size_t m = 0; m < memberStates.size(); ++m) {
        if (memberStates[m] == stateZero) addMember(zeroSet, static_cast<int>(m));
        if (memberStates[m] == stateOne) addMember(oneSet, static_cast<int>(m));
    }
}

namespace {

// The count over sets of Words words, a width fixed at compile time so that the word loop
// unrolls; Words = 0 takes the width of `sets`.
template <int Words>
int countIncompatibleOver(const BinaryStateSets& sets, const StateWord* zeros,
                          const StateWord* ones, std::span<const int> against) {
    const int words = Words > 0 ? Words : sets.wordCount();
    int count = 0;
    for (const int j : against) {
        count += setsIncompatible(zeros, ones, sets.zeros(j), sets.ones(j), words) ? 1 : 0;
    }
    return count;
}

// Ones, zeros and "?" over the ordinary taxa alone.
StateCounts ordinaryStateCounts(const BinaryMatrix& matrix, int character) {
    StateCounts counts;
    const auto column = matrix.column(character);
    for (std::size_t t = static_cast<std::size_t>(matrix.firstOrdinaryTaxon()); t < column.size(); ++t) {
        counts.ones += column[t] == stateOne ? 1 : 0;
        counts.zeros += column[t] == stateZero ? 1 : 0;
        counts.missing += column[t] == stateMissing ? 1 : 0;
    }
    return counts;
}

}  // namespace

int countIncompatible(const BinaryStateSets& sets, const StateWord* zeros, const StateWord* ones,
                      std::span<const int> against) {
    // One word serves up to 64 members and two words up to 128; larger sets take the loop with the
    // width read at run time. The result is the same on each path.
    switch (sets.wordCount()) {
        case 1: return countIncompatibleOver<1>(sets, zeros, ones, against);
        case 2: return countIncompatibleOver<2>(sets, zeros, ones, against);
        default: return countIncompatibleOver<0>(sets, zeros, ones, against);
    }
}

StateCounts stateCounts(const BinaryMatrix& matrix, int character) {
    StateCounts counts = ordinaryStateCounts(matrix, character);
    // The ancestor's state can be read only when it is held apart or there is a row 0 to hold it.
    if (matrix.polar && (matrix.ancestorApart || matrix.taxonCount > 0)) {
        const char ancestor = matrix.ancestorState(character);
        counts.ones += ancestor == stateOne ? 1 : 0;
        counts.zeros += ancestor == stateZero ? 1 : 0;
    }
    return counts;
}

std::vector<bool> informativeFlags(const BinaryMatrix& matrix) {
    std::vector<bool> flags(static_cast<std::size_t>(matrix.characterCount));
    for (int c = 0; c < matrix.characterCount; ++c) {
        // The ancestor can tip the balance: one '1' among the taxa and a '1' in the ancestor make
        // the two ones needed.
        flags[static_cast<std::size_t>(c)] = isInformative(stateCounts(matrix, c));
    }
    return flags;
}

// Symbols are compared exactly, so "?" matches only "?" and 0011 is not equivalent to 1100.
// Unselected characters are skipped and never serve as the first of a group.
std::vector<int> equivalencePass(const BinaryMatrix& matrix, const std::vector<bool>& selected) {
    std::vector<int> equivalentTo(static_cast<std::size_t>(matrix.characterCount), noEquivalent);
    // The first selected character with each set of entries, the ancestor's last.
    std::unordered_map<std::string, int> firstWith;
    std::string entries;
    for (int c = 0; c < matrix.characterCount; ++c) {
        if (!selected[static_cast<std::size_t>(c)]) continue;
        const auto column = matrix.column(c);
        entries.assign(column.begin(), column.end());
        if (matrix.ancestorApart) entries.push_back(matrix.ancestorState(c));
        const auto [first, isNew] = firstWith.try_emplace(entries, c);
        // try_emplace keeps the index already stored, so later copies all point to the first: if
        // characters 0, 3 and 5 are alike, 3 and 5 both get 0.
        if (!isNew) equivalentTo[static_cast<std::size_t>(c)] = first->second;
    }
    return equivalentTo;
}

std::vector<int> incompatibilityCandidates(const BinaryMatrix& matrix,
                                           const std::vector<bool>& informative, int character) {
    std::vector<int> candidates;
    const std::int64_t code = matrix.codes[static_cast<std::size_t>(character)];
    for (int j = 0; j < matrix.characterCount; ++j) {
        const auto at = static_cast<std::size_t>(j);
        // The code test also leaves out the character itself.
        if (informative[at] && matrix.codes[at] != code) candidates.push_back(j);
    }
    return candidates;
}

int incompatibilityCount(const BinaryStateSets& sets, const BinaryMatrix& matrix,
                         const std::vector<bool>& informative, int character) {
    // All four state pairs need two zeros and two ones in each character, so the answer is known
    // without a pair test.
    if (!informative[static_cast<std::size_t>(character)]) return 0;
    const auto candidates = incompatibilityCandidates(matrix, informative, character);
    return countIncompatible(sets, sets.zeros(character), sets.ones(character), candidates);
}

int minorityStateCount(const BinaryMatrix& matrix, int character) {
    const StateCounts counts = ordinaryStateCounts(matrix, character);
    return std::min(counts.ones, counts.zeros);
}

}  // namespace kelm
