/*
 * Turns the data file's taxon rows into one line of states per character and writes the characters
 * that pass a filter. The matrix from readTransposed is marked column by column in
 * retainedCharacters, while convertHeaderLine builds the first line around the offset found by
 * splitFirstLine. writeConvertFile then joins header, matrix and marks, so the retained count in
 * the header must be the number of marks set.
 */
#include "programs/beska/conversion.h"

#include <algorithm>

#include "common/dialogue.h"
#include "common/multistate_compatibility.h"
#include "common/report.h"

namespace kelm::beska {

FirstLine splitFirstLine(std::string line) {
    TextReader reader{line};
    reader.tryReadInteger();
    reader.tryReadInteger();
    // Clamped so that a later substr from this offset cannot throw, and computed before the line
    // is moved from.
    const std::size_t after = std::min(reader.position(), line.size());
    return FirstLine{std::move(line), after};
}

TransposedMatrix readTransposed(TextReader& reader, int taxonCount, int characterCount,
                                const ConversionHooks& hooks) {
    TransposedMatrix matrix;
    matrix.taxonCount = taxonCount;
    matrix.characterCount = characterCount;
    const auto taxa = static_cast<std::size_t>(taxonCount);
    matrix.states.assign(taxa * static_cast<std::size_t>(characterCount), missingState);
    bool questionMarkMet = false;

    reader.rewind();
    reader.skipLine();
    for (int t = 0; t < taxonCount; ++t) {
        readTaxonName(reader);
        for (int j = 0; j < characterCount; ++j) {
            const char state = readStateCharacter(reader);
            // Both tests must hold, so the character value alone does not end the reading. Entries
            // not reached keep missingState from the fill above.
            if (state == endOfFileChar && reader.atEnd()) {
                matrix.truncatedTaxon = t + 1;
                return matrix;
            }
            // With 3 taxa, the second taxon's third character goes to 2 * 3 + 1 = 7.
            matrix.states[static_cast<std::size_t>(j) * taxa + static_cast<std::size_t>(t)] = state;
            if (state == missingState && !questionMarkMet) {
                questionMarkMet = true;
                if (hooks.firstQuestionMark) hooks.firstQuestionMark();
            }
        }
        if (hooks.taxonRead) hooks.taxonRead();
    }
    return matrix;
}

std::vector<bool> retainedCharacters(const TransposedMatrix& matrix, const SymbolSet& symbols,
                                     CharacterFilter filter) {
    std::vector<bool> retained(static_cast<std::size_t>(matrix.characterCount), true);
    if (filter == CharacterFilter::all) return retained;
    for (int j = 0; j < matrix.characterCount; ++j) {
        const auto column = matrix.character(j);
        // With A and C as symbols, the column AAAC has two distinct states but only one repeated,
        // so it is split informative and not parsimony informative; AACC is both.
        const StateCount count = countColumnStates({column.data(), column.size()}, symbols);
        retained[static_cast<std::size_t>(j)] = filter == CharacterFilter::splitInformative
                                                    ? count.distinctStateCount >= 2
                                                    : count.repeatedStateCount >= 2;
    }
    return retained;
}

std::string convertHeaderLine(const FirstLine& first, CharacterFilter filter, int taxonCount,
                              int retainedCount, bool defaultSymbolsUsed) {
    const std::string statement = defaultSymbolsUsed ? defaultSymbolsStatement : "";
    if (filter == CharacterFilter::all) {
        // The length limit applies before the default statement is inserted, so the result can be
        // longer. The cut may also fall before the counts end, hence the second clamp.
        const std::string copied = first.whole.substr(0, maxHeaderTextLength);
        const std::size_t split = std::min(first.afterCharacters, copied.size());
        return copied.substr(0, split) + statement + copied.substr(split);
    }
    return std::to_string(taxonCount) + " " + std::to_string(retainedCount) + " " + statement +
           first.whole.substr(first.afterCharacters, maxHeaderTextLength);
}

void writeConvertFile(const std::string& path, const std::string& headerLine,
                      const TransposedMatrix& matrix, const std::vector<bool>& retained) {
    TextWriter file(path);
    file.line(headerLine);
    std::string block;
    for (int j = 0; j < matrix.characterCount; ++j) {
        if (!retained[static_cast<std::size_t>(j)]) continue;
        // Numbers come from the data file, so dropped characters leave gaps: keeping the first and
        // third gives 1 and 3.
        block += convertLine(matrix.character(j), j + 1);
        block += '\n';
        if (block.size() >= (1u << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    file.close();
}

}  // namespace kelm::beska
