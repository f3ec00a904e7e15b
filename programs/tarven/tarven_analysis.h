#pragma once
// TARVEN's analysis of the selected characters: uninformative ones and ones identical to an
// earlier selected character are only named; every other one gets its Le Quesne results.

#include <cstdint>
#include <functional>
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
    // `matrix` is prepared (prepareMatrix) and outlives the analysis; so does `random`, from
    // which the permutations of every approximate character are drawn in character order.
    TarvenAnalysis(const BinaryMatrix& matrix, std::vector<bool> selected, std::int32_t trials,
                   RandomSource& random);

    bool selected(int character) const { return selected_[static_cast<std::size_t>(character)]; }
    // What the report says of a selected character.
    LineKind kindOf(int character) const;

    // Every selected character's line, handed to onLine in ascending order as soon as it is
    // complete; onAnalysing(character) as an analysed character's trials begin. Both are
    // called on the calling thread.
    void computeAll(const std::function<void(int)>& onAnalysing,
                    const std::function<void(const CharacterLine&)>& onLine);
    std::vector<CharacterLine> computeAll();

private:
    LeQuesneData data_;
    std::vector<bool> selected_;
    std::vector<int> equivalentTo_;
    std::int32_t trials_;
    RandomSource& random_;
};

}  // namespace kelm::tarven
