#include "programs/tarven/tarven_analysis.h"

#include "common/binary_compatibility.h"

namespace kelm::tarven {

TarvenAnalysis::TarvenAnalysis(const BinaryMatrix& matrix, std::vector<bool> selected,
                               std::int32_t trials, RandomSource& random)
    : data_(matrix), selected_(std::move(selected)),
      equivalentTo_(equivalencePass(matrix, selected_)), trials_(trials) {
    std::int64_t permuted = 0;
    for (int c = 0; c < matrix.characterCount; ++c) {
        if (this->selected(c) && kindOf(c) == LineKind::analysed &&
            drawsPermutations(data_, c, trials)) {
            ++permuted;
        }
    }
    draws_ = std::make_unique<PermutationStream>(random, matrix.taxonCount, permuted, trials,
                                                 scoringBatch);
}

LineKind TarvenAnalysis::kindOf(int character) const {
    const auto at = static_cast<std::size_t>(character);
    if (!data_.informative()[at]) return LineKind::uninformative;
    if (equivalentTo_[at] != noEquivalent) return LineKind::equivalent;
    return LineKind::analysed;
}

CharacterLine TarvenAnalysis::computeLine(int character) {
    CharacterLine line;
    line.character = character;
    line.kind = kindOf(character);
    if (line.kind == LineKind::equivalent) {
        line.equivalentTo = equivalentTo_[static_cast<std::size_t>(character)];
    }
    if (line.kind == LineKind::analysed) line.result = leQuesne(data_, character, trials_, *draws_);
    return line;
}

std::vector<CharacterLine> TarvenAnalysis::computeAll() {
    std::vector<CharacterLine> lines;
    for (int c = 0; c < data_.matrix().characterCount; ++c) {
        if (selected(c)) lines.push_back(computeLine(c));
    }
    return lines;
}

}  // namespace kelm::tarven
