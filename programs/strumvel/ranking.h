#pragma once
// Iterative character ranking on the matrices of kelm.tmp: each iteration deletes the least
// reliable unconstrained character(s), by highest CCSR or lowest normal deviate, until the
// remaining characters are mutually compatible.

#include <cstdint>
#include <vector>

#include "programs/brellan/matrices_file.h"

namespace kelm {

enum class RankingCriterion { ccsr = 1, normalDeviate = 2 };

// One character's statistics against the characters remaining in a pass.
struct CharacterStatistics {
    int observed = 0;        // O: remaining characters incompatible with it
    double expected = 0.0;   // E
    double informative = 0;  // K: remaining characters with a probability other than 1
    double ccsr = 0.0;
    double normalDeviate = 0.0;
    bool uniformRow = false;  // every probability of its row is 1
};

struct RankingIteration {
    int number = 0;
    std::vector<int> deleted;  // 0-based, in character order
    double selected = 0.0;     // the CCSR or normal deviate of the deleted characters
    double reducedDeviate = 0.0;
    double reducedCcsr = 0.0;
    std::uint64_t weight = 1;  // absolute character weight
};

struct RankingResult {
    std::vector<CharacterStatistics> firstPass;
    double meanObserved = 0.0;  // over the characters without a uniform row
    double meanCcsr = 0.0;
    double meanDeviate = 0.0;
    std::vector<RankingIteration> iterations;
    std::vector<int> coreSet;  // 0-based, in character order
    double coreMeanFirstCcsr = 0.0;
    std::uint64_t coreWeight = 1;
};

// Weight products above this restart the absolute character weight at 1.
inline constexpr std::uint64_t weightResetLimit = 10000;

RankingResult rankCharacters(const MatricesFile& matrices, RankingCriterion criterion);

}  // namespace kelm
