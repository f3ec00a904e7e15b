#pragma once
// MOSKET's analysis: for each selected character, its Le Quesne probability, estimated by
// permuting the character's states among the taxa and counting its incompatibilities with the
// other informative characters of the whole matrix.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/multistate_compatibility.h"
#include "common/random.h"
#include "common/symbol_matrix.h"

namespace kelm::mosket {

struct Settings {
    std::int32_t trials = 1;
    std::vector<bool> selected;  // per character
    bool holdMissing = false;    // missing entries keep their taxa in every permutation
};

enum class CharacterKind { notSelected, uninformative, equivalent, tested };

struct CharacterResult {
    CharacterKind kind = CharacterKind::notSelected;
    int equivalentTo = -1;  // the earlier identical character (equivalent)
    // Tested characters:
    int observed = 0;
    std::int64_t extremeCount = 0;  // trials with no more incompatibilities, plus the data
    std::int64_t sum = 0;           // incompatibilities over all trials
    int minimum = 0;
    std::int64_t minimumFrequency = 0;  // trials reaching the minimum, plus the data if it does

    // The Le Quesne probability; 0 for a character that was not tested.
    double probability(std::int32_t trials) const;
    double expected(std::int32_t trials) const;
    double minimumProbability(std::int32_t trials) const;
};

// Per character: the lowest-numbered selected, informative, identical character, or -1.
std::vector<int> findEquivalentCharacters(const SymbolMatrix& matrix,
                                          const std::vector<StateCount>& counts,
                                          const std::vector<bool>& selected);

// The characters that character k is counted against: every other informative character of
// the whole matrix, selected or not, whose code differs from k's.
std::vector<int> comparedCharacters(const SymbolMatrix& matrix,
                                    const std::vector<StateCount>& counts, int k);

// The character loop. Exactly one permutation of the taxa is drawn per trial, character after
// character and trial after trial; the trials are counted on all cores. onCharacter(k) is
// called, on the calling thread and in ascending order, for every selected character as the
// loop reaches it.
std::vector<CharacterResult> analyseCharacters(const SymbolMatrix& matrix,
                                               const std::vector<StateCount>& counts,
                                               const Settings& settings, RandomSource& random,
                                               const std::function<void(int)>& onCharacter = {});

// A character's row appears in the report when its probability reaches the report threshold.
bool isReported(const CharacterResult& result, std::int32_t trials, double reportThreshold);

// The characters written to a new data set: reported tested characters whose probability does
// not exceed the pass threshold, and reported equivalent characters whose reference passed.
std::vector<bool> passingCharacters(const std::vector<CharacterResult>& results,
                                    std::int32_t trials, double reportThreshold,
                                    double passThreshold);

}  // namespace kelm::mosket
