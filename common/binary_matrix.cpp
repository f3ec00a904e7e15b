/*
 * Reads a data matrix from text and brings it into the form the pair tests use. Both read
 * functions first take the taxon records through readTaxonRecords, then look for keyword lines in
 * the text. readTarvenMatrix searches on from the end of the records and finishes with
 * prepareMatrix, which moves the ancestor out of the rows and turns letters into digits.
 * readBrellanMatrix goes back to the start between its two searches and leaves the ancestor in row
 * 0. Entries are stored character by character, so one character's states lie side by side.
 */
#include "common/binary_matrix.h"

#include <algorithm>

#include "common/errors.h"

namespace kelm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The start of a record: skips to the name and reads it; true when it holds an asterisk.
bool readName(TextReader& reader) {
    // The first character is taken without a line-end test, since the skip has just moved to it.
    // The name then runs to the first blank, which is consumed, or to the line end, which is left
    // for readStates.
    reader.skipWhitespace();
    bool asterisk = reader.readChar() == '*';
    while (!reader.atLineEnd()) {
        const char c = reader.readChar();
        if (isBlank(c)) break;
        asterisk = asterisk || c == '*';
    }
    return asterisk;
}

// The states of one record; false when the end of the file cut the record short.
bool readStates(TextReader& reader, BinaryMatrix& matrix, int taxon) {
    bool complete = true;
    int count = 0;
    // Only symbols that are stored advance the count, so blanks and line breaks may fall anywhere
    // among the states.
    while (count < matrix.characterCount) {
        // Any number of line ends is crossed, empty lines included: a line end is never a state.
        while (reader.atLineEnd() && !reader.atEnd()) reader.skipLine();
        const char c = reader.readChar();
        if (isBlank(c)) continue;
        // Reading goes on after the end of the file, filling the rest of the record with
        // endOfFileChar, so the count still reaches its limit and the loop ends.
        if (c == endOfFileChar && reader.atEnd()) complete = false;
        matrix.setEntry(taxon, count, c);
        ++count;
    }
    return complete;
}

std::int64_t readNumber(TextReader& reader, NumberChecking checking, const char* where) {
    if (checking == NumberChecking::checked) return reader.readInteger(where);
    // Unchecked reading turns a number that cannot be read into 0.
    return reader.tryReadInteger().value_or(0);
}

}  // namespace

BinaryMatrix readTaxonRecords(TextReader& reader, int taxonCount, int characterCount) {
    BinaryMatrix matrix;
    matrix.taxonCount = taxonCount;
    matrix.characterCount = characterCount;
    matrix.entries.assign(static_cast<std::size_t>(taxonCount) * static_cast<std::size_t>(characterCount),
                          endOfFileChar);
    matrix.codes.resize(static_cast<std::size_t>(characterCount));
    matrix.markedNames.assign(static_cast<std::size_t>(taxonCount), false);
    // Until a codes statement replaces them, each character has a code of its own, 1 for the
    // first.
    for (int c = 0; c < characterCount; ++c) matrix.codes[static_cast<std::size_t>(c)] = c + 1;
    for (int t = 0; t < taxonCount; ++t) {
        // Skipped before the end test, so that blank lines after the last record do not pass for
        // the start of another.
        reader.skipWhitespace();
        const bool started = !reader.atEnd();
        const bool asterisk = readName(reader);
        // The first record's name alone decides whether the data are polar; asterisks in later
        // names are only noted in markedNames.
        if (t == 0) matrix.polar = asterisk;
        matrix.markedNames[static_cast<std::size_t>(t)] = asterisk;
        const bool complete = readStates(reader, matrix, t);
        // Keeps the number of the first record cut short, counted from 1, with 0 for none. If the
        // file stops inside record 3 of 5, records 4 and 5 fail as well but the value stays 3.
        if ((!started || !complete) && matrix.truncatedRecord == 0) matrix.truncatedRecord = t + 1;
    }
    return matrix;
}

bool findStatement(TextReader& reader, std::string_view keyword, LastLineKeyword lastLine) {
    while (true) {
        const std::string line = reader.readLine();
        // Five characters are compared from the start of the line, so a keyword must have exactly
        // five letters. On a match the reader stands at the start of the next line, where the
        // numbers are read.
        if (std::string_view(line).substr(0, 5) == keyword) {
            return lastLine == LastLineKeyword::counts || !reader.atEnd();
        }
        if (reader.atEnd()) return false;
    }
}

std::vector<std::int64_t> readCodes(TextReader& reader, int characterCount, NumberChecking checking) {
    std::vector<std::int64_t> codes(static_cast<std::size_t>(characterCount));
    for (auto& code : codes) code = readNumber(reader, checking, "codes statement");
    return codes;
}

std::vector<std::int64_t> readConstraints(TextReader& reader, NumberChecking checking) {
    const std::int64_t count =
        std::clamp<std::int64_t>(readNumber(reader, checking, "const statement"), 0, 255);
    std::vector<std::int64_t> numbers(static_cast<std::size_t>(count));
    for (auto& number : numbers) number = readNumber(reader, checking, "const statement");
    return numbers;
}

void prepareMatrix(BinaryMatrix& matrix) {
    const auto characters = static_cast<std::size_t>(matrix.characterCount);
    // The ancestorApart test makes a second call harmless: without it another row would be taken
    // for the ancestor.
    if (matrix.polar && !matrix.ancestorApart && matrix.taxonCount > 0) {
        const auto oldRows = static_cast<std::size_t>(matrix.taxonCount);
        std::vector<char> rest;
        rest.reserve((oldRows - 1) * characters);
        matrix.ancestor.resize(characters);
        for (std::size_t c = 0; c < characters; ++c) {
            // Columns are found by the old row count, so taxonCount must not change until the loop
            // is done. With three rows and the columns 011 and 100, the ancestor becomes 01 and
            // the rest 1100.
            const char* column = matrix.entries.data() + c * oldRows;
            matrix.ancestor[c] = column[0];
            rest.insert(rest.end(), column + 1, column + oldRows);
        }
        matrix.entries = std::move(rest);
        matrix.taxonCount -= 1;
        matrix.ancestorApart = true;
    }
    // Without characters there is no column 0 to look at.
    if (matrix.characterCount == 0) return;
    // The first character's taxa decide for the whole matrix: one 'A' or 'B' there converts all
    // entries and the ancestor, and other symbols stay as they are.
    const auto first = matrix.column(0);
    const bool lettered = std::any_of(first.begin(), first.end(),
                                      [](char c) { return c == 'A' || c == 'B'; });
    if (!lettered) return;
    const auto convert = [](char& c) {
        if (c == 'A') c = stateZero;
        if (c == 'B') c = stateOne;
    };
    std::for_each(matrix.entries.begin(), matrix.entries.end(), convert);
    std::for_each(matrix.ancestor.begin(), matrix.ancestor.end(), convert);
}

BinaryMatrix readTarvenMatrix(TextReader& reader, int taxonCount, int characterCount) {
    BinaryMatrix matrix = readTaxonRecords(reader, taxonCount, characterCount);
    if (findStatement(reader, "codes", LastLineKeyword::ignored)) {
        matrix.codes = readCodes(reader, characterCount, NumberChecking::checked);
        matrix.codesGiven = true;
    }
    prepareMatrix(matrix);
    return matrix;
}

BinaryMatrix readBrellanMatrix(TextReader& reader, int taxonCount, int characterCount) {
    BinaryMatrix matrix = readTaxonRecords(reader, taxonCount, characterCount);
    if (findStatement(reader, "const", LastLineKeyword::counts)) {
        matrix.constraintsGiven = true;
        // The count is read twice, first as written for constraintCount and then again, within its
        // limits, by readConstraints; the position is kept for that second reading.
        const std::size_t listStart = reader.position();
        matrix.constraintCount = reader.tryReadInteger().value_or(0);
        reader.seek(listStart);
        // A count of 300 is recorded, but the list stays empty.
        if (matrix.constraintCount <= 255) {
            matrix.constraints = readConstraints(reader, NumberChecking::unchecked);
        }
    }
    // The search for const may have run to the end of the file; starting again finds a codes
    // statement on either side of it.
    reader.rewind();
    if (findStatement(reader, "codes", LastLineKeyword::counts)) {
        matrix.codes = readCodes(reader, characterCount, NumberChecking::unchecked);
        matrix.codesGiven = true;
    }
    return matrix;
}

}  // namespace kelm
