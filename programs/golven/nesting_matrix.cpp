/*
 * Fills a nesting matrix in stages: the rows set the sizes and the defaults, then the optional
 * statements overwrite codes and partitions in place. Both stages read from one reader, so each
 * search for a keyword starts where the values before it ended. Eligibility is worked out from the
 * entries alone and needs only the rows.
 */
#include "programs/golven/nesting_matrix.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/binary_matrix.h"

namespace kelm::golven {

namespace {

enum class Statement { none, codes, parts };

// Tests lines from the reader's position on (the rest of the current line first) for a keyword
// line; a keyword on the last line, with nothing after it, is none.
Statement nextStatement(TextReader& reader, StatementSet statements) {
    while (!reader.atEnd()) {
        const std::string line = reader.readLine();
        // A line shorter than five characters gives a shorter view that simply matches nothing.
        // Text after the keyword is dropped with its line, so the values are read from the next
        // line on.
        const std::string_view keyword = std::string_view(line).substr(0, 5);
        Statement found = Statement::none;
        if (keyword == "codes") found = Statement::codes;
        if (keyword == "parts" && statements == StatementSet::codesAndParts) found = Statement::parts;
        if (found != Statement::none) return reader.atEnd() ? Statement::none : found;
    }
    return Statement::none;
}

void readParts(TextReader& reader, NestingMatrix& matrix) {
    // Clearing first lets a later statement replace an earlier one whole, and leaves characters
    // without a symbol in no partition when the file ends early. From "1 x2" character 0 gets '1'
    // and character 1 gets '2'.
    std::fill(matrix.partitions.begin(), matrix.partitions.end(), noPartition);
    std::size_t next = 0;
    while (next < matrix.partitions.size() && !reader.atEnd()) {
        const char c = reader.readChar();
        if (c == '1' || c == '2') matrix.partitions[next++] = c;
    }
}

}  // namespace

bool NestingMatrix::hasMissingEntry() const {
    return std::find(entries.begin(), entries.end(), missingEntry) != entries.end();
}

NestingMatrix readNestingRows(TextReader& reader, int taxonCount, int characterCount) {
    BinaryMatrix records = readTaxonRecords(reader, taxonCount, characterCount);
    NestingMatrix matrix;
    matrix.taxonCount = taxonCount;
    matrix.characterCount = characterCount;
    matrix.entries = std::move(records.entries);
    for (char& entry : matrix.entries) {
        if (!isBinaryState(entry)) entry = missingEntry;
    }
    matrix.held = std::move(records.markedNames);
    matrix.anyHeld = std::find(matrix.held.begin(), matrix.held.end(), true) != matrix.held.end();
    matrix.codes = std::move(records.codes);
    matrix.truncatedRecord = records.truncatedRecord;
    matrix.partitions.assign(static_cast<std::size_t>(characterCount), noPartition);
    return matrix;
}

void readNestingStatements(TextReader& reader, NestingMatrix& matrix, StatementSet statements,
                           const std::function<void()>& onParts) {
    while (true) {
        switch (nextStatement(reader, statements)) {
        case Statement::none:
            return;
        case Statement::codes:
            matrix.codes = readCodes(reader, matrix.characterCount, NumberChecking::checked);
            matrix.codesGiven = true;
            // Where only `codes` is looked for, the search ends at the first statement.
            if (statements == StatementSet::codesOnly) return;
            break;
        case Statement::parts:
            readParts(reader, matrix);
            matrix.partsGiven = true;
            // Runs before the next statement is looked for, so a `codes` statement further on is
            // not yet in the matrix. The test is needed because calling an empty std::function
            // throws.
            if (onParts) onParts();
            break;
        }
    }
}

// Missing entries count for neither state: 1 1 0 ? is eligible, 1 0 0 ? is not. The counts do not
// depend on the order of the taxa, so the flags also hold for a reordered column.
void markEligible(NestingMatrix& matrix) {
    matrix.eligible.assign(static_cast<std::size_t>(matrix.characterCount), false);
    for (int c = 0; c < matrix.characterCount; ++c) {
        const auto column = matrix.column(c);
        const auto ones = std::count(column.begin(), column.end(), stateOne);
        const auto zeros = std::count(column.begin(), column.end(), stateZero);
        matrix.eligible[static_cast<std::size_t>(c)] = ones >= 2 && zeros >= 1;
    }
}

}  // namespace kelm::golven
