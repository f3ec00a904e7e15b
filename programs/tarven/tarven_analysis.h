#pragma once
// TARVEN's analysis of the selected characters: uninformative ones and ones identical to an
// earlier selected character are only named; every other one gets its Le Quesne results.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/binary_matrix.h"
#include "common/permutation_draws.h"
#include "common/random.h"
#include "programs/tarven/le_quesne.h"

namespace kelm::tarven {

enum class LineKind { uninformative, equivalent, analysed };

struct CharacterLine {
    int character = 0;      // 0-based
    LineKind kind = LineKind::analysed;
    int equivalentTo = 0;   // 0-based, for LineKind::equivalent
    LeQuesneResult result;  // for LineKind::analysed
};

class TarvenAnalysis {
public:
    // `matrix` is prepared (prepareMatrix) and outlives the analysis. The permutations of every
    // approximate character are drawn from `random` in character order, ahead of their use.
    TarvenAnalysis(const BinaryMatrix& matrix, std::vector<bool> selected, std::int32_t trials,
                   RandomSource& random);

    bool selected(int character) const { return selected_[static_cast<std::size_t>(character)]; }
    // What the report says of a selected character; kind analysed needs computeLine.
    LineKind kindOf(int character) const;
    // The line of a selected character. Called for the selected characters in ascending order.
    CharacterLine computeLine(int character);

    // Every selected character in ascending order.
    std::vector<CharacterLine> computeAll();

private:
    LeQuesneData data_;
    std::vector<bool> selected_;
    std::vector<int> equivalentTo_;
    std::int32_t trials_;
    std::unique_ptr<PermutationStream> draws_;
};

}  // namespace kelm::tarven
