#pragma once
// TARVEN's analysis of the selected characters: uninformative ones and ones identical to an
// earlier selected character are only named; every other one gets its Le Quesne results.

#include <cstdint>
#include <vector>

#include "common/binary_matrix.h"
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
    // `matrix` is prepared (prepareMatrix) and outlives the analysis.
    TarvenAnalysis(const BinaryMatrix& matrix, std::vector<bool> selected);

    bool selected(int character) const { return selected_[static_cast<std::size_t>(character)]; }
    // What the report says of a selected character; kind analysed needs computeLine.
    LineKind kindOf(int character) const;
    CharacterLine computeLine(int character, std::int32_t trials, RandomSource& random) const;

    // Every selected character in ascending order (the draws of a run are made in this order).
    std::vector<CharacterLine> computeAll(std::int32_t trials, RandomSource& random) const;

private:
    LeQuesneData data_;
    std::vector<bool> selected_;
    std::vector<int> equivalentTo_;
};

}  // namespace kelm::tarven
