/*
 * Splits the selected characters into those that are only named and those that need trials, then
 * merges both into one ascending stream of lines. Only the second kind goes to leQuesneCharacters,
 * whose events drive the output and fill the gaps between analysed characters with the named ones.
 */
#include "programs/tarven/tarven_analysis.h"

#include "common/binary_compatibility.h"

namespace kelm::tarven {

// The equivalence pass reads the member selected_, because the parameter has been moved from by
// then. This relies on selected_ being declared before equivalentTo_.
TarvenAnalysis::TarvenAnalysis(const BinaryMatrix& matrix, std::vector<bool> selected,
                               std::int32_t trials, RandomSource& random)
    : data_(matrix), selected_(std::move(selected)),
      equivalentTo_(equivalencePass(matrix, selected_)), trials_(trials), random_(random) {}

// Uninformative is tested first, so it wins for a character that also has an equivalent.
LineKind TarvenAnalysis::kindOf(int character) const {
    const auto at = static_cast<std::size_t>(character);
    if (!data_.informative()[at]) return LineKind::uninformative;
    if (equivalentTo_[at] != noEquivalent) return LineKind::equivalent;
    return LineKind::analysed;
}

void TarvenAnalysis::computeAll(const std::function<void(int)>& onAnalysing,
                                const std::function<void(const CharacterLine&)>& onLine) {
    const int characterCount = data_.matrix().characterCount;
    std::vector<int> analysed;
    for (int c = 0; c < characterCount; ++c) {
        if (selected(c) && kindOf(c) == LineKind::analysed) analysed.push_back(c);
    }
    // The lines of the characters that are only named, up to (not including) `end`.
    int written = 0;
    // `written` is the first character not yet dealt with. With 0 to 4 selected and 1 and 3
    // analysed, the start of 1 writes 0, the start of 3 writes 2, and the closing call writes 4.
    const auto writeNamedUpTo = [&](int end) {
        for (; written < end; ++written) {
            if (!selected(written)) continue;
            CharacterLine line;
            line.character = written;
            line.kind = kindOf(written);
            if (line.kind == LineKind::equivalent) {
                line.equivalentTo = equivalentTo_[static_cast<std::size_t>(written)];
            }
            onLine(line);
        }
    };
    const CharacterEvents events{
        [&](std::size_t index) {
            const int c = analysed[index];
            writeNamedUpTo(c);
            if (onAnalysing) onAnalysing(c);
        },
        [&](std::size_t index, const LeQuesneResult& result) {
            CharacterLine line;
            line.character = analysed[index];
            line.result = result;
            onLine(line);
            // Steps past the analysed character, which would otherwise be written again as a named
            // one.
            written = line.character + 1;
        }};
    leQuesneCharacters(data_, analysed, trials_, random_, events);
    // Covers the characters after the last analysed one, or all of them when none needed trials.
    writeNamedUpTo(characterCount);
}

std::vector<CharacterLine> TarvenAnalysis::computeAll() {
    std::vector<CharacterLine> lines;
    computeAll({}, [&](const CharacterLine& line) { lines.push_back(line); });
    return lines;
}

}  // namespace kelm::tarven
