#pragma once
// The binary data matrix file and its reader.
//
// A binary data file holds, after its header line (read by the data-file dialogue), one record
// per taxon: a name (no blanks) and one state symbol per character. "0" and "1" are the states,
// "?" a missing entry; any other symbol is kept as read and takes part in no pair. An asterisk in
// the name of taxon 1 makes the data polar, taxon 1 being the hypothetical ancestor. After the
// records come optional statements, each introduced by a keyword line whose first five
// characters are the keyword: `codes` (one interdependence code per character) and, for
// BRELLAN, `const` (a count k and k constraint character numbers).
//
// The pieces below are the reading steps; readTarvenMatrix and readBrellanMatrix put them
// together in each program's order, and further programs can combine them their own way.
//
// Taxa and characters are 0-based in memory; codes and constraint numbers keep the values of
// the file (characters numbered from 1).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/text_reader.h"

namespace kelm {

inline constexpr char stateZero = '0';
inline constexpr char stateOne = '1';
inline constexpr char stateMissing = '?';

inline bool isBinaryState(char symbol) { return symbol == stateZero || symbol == stateOne; }

struct BinaryMatrix {
    int taxonCount = 0;  // rows held in `entries`
    int characterCount = 0;
    // Column-major: entry (t, c) is entries[c * taxonCount + t], one symbol as read.
    std::vector<char> entries;
    bool polar = false;
    // Per row as read: the taxon's name holds an asterisk (for taxon 1, the polarity mark).
    std::vector<bool> markedNames;
    // Polar data after prepareMatrix: the ancestor's row is held apart in `ancestor` and the
    // rows are the other taxa only. Otherwise (BRELLAN) the ancestor stays as row 0.
    bool ancestorApart = false;
    std::vector<char> ancestor;
    // One code per character; without a `codes` statement character c has code c + 1.
    std::vector<std::int64_t> codes;
    bool codesGiven = false;
    std::vector<std::int64_t> constraints;  // BRELLAN's `const` character numbers
    bool constraintsGiven = false;          // a `const` statement was read
    std::int64_t constraintCount = 0;       // its count as read (the list is read up to 255)
    // The file record (1-based, the ancestor being record 1) that the end of the file cut
    // short, 0 when every record is complete. Its missing states hold endOfFileChar.
    int truncatedRecord = 0;

    char entry(int taxon, int character) const { return entries[index(taxon, character)]; }
    void setEntry(int taxon, int character, char symbol) {
        entries[index(taxon, character)] = symbol;
    }
    std::span<char> column(int character) {
        return {entries.data() + index(0, character), static_cast<std::size_t>(taxonCount)};
    }
    std::span<const char> column(int character) const {
        return {entries.data() + index(0, character), static_cast<std::size_t>(taxonCount)};
    }

    // The first row that is not the ancestor: 1 for polar data with the ancestor in row 0.
    int firstOrdinaryTaxon() const { return polar && !ancestorApart ? 1 : 0; }
    // The ancestor's state of a character (polar data only).
    char ancestorState(int character) const {
        return ancestorApart ? ancestor[static_cast<std::size_t>(character)] : entry(0, character);
    }

private:
    std::size_t index(int taxon, int character) const {
        return static_cast<std::size_t>(character) * static_cast<std::size_t>(taxonCount) +
               static_cast<std::size_t>(taxon);
    }
};

// Reads the taxon records, the reader standing at the start of the first record. Leaves the
// reader right after the last state of the last record. Sets the polarity flag and, when the
// file ends inside the matrix, truncatedRecord. Line ends inside a record are crossed, empty
// lines included, so a record may run over any number of lines.
BinaryMatrix readTaxonRecords(TextReader& reader, int taxonCount, int characterCount);

// Whether a keyword line that is the last line of the file is taken as the statement.
enum class LastLineKeyword { counts, ignored };

// Tests lines from the reader's position on (the rest of the current line first): true when a
// line whose first five characters equal `keyword` was found, the reader then standing at the
// start of the next line.
bool findStatement(TextReader& reader, std::string_view keyword, LastLineKeyword lastLine);

// Checked: text that is not a whole number is the fatal error 106. Unchecked: it reads as 0.
enum class NumberChecking { checked, unchecked };

// One code per character, free format; codes cut off by the end of the file read as 0.
std::vector<std::int64_t> readCodes(TextReader& reader, int characterCount, NumberChecking checking);

// The `const` statement: a count k, then k character numbers. The count is kept to the range
// 0 to 255 that the matrices file stores it in.
std::vector<std::int64_t> readConstraints(TextReader& reader, NumberChecking checking);

// TARVEN's preparation: in polar data the ancestor's row goes apart and the other taxa move up
// one row; then, when the entry for character 1 of any taxon is "A" or "B", every "A" becomes
// "0" and every "B" becomes "1", in the taxa and in the ancestor's row alike.
void prepareMatrix(BinaryMatrix& matrix);

// TARVEN: records, `codes` searched from the end of the records (a `codes` line that is the last
// line of the file counts as none), codes read with checking, then prepareMatrix.
BinaryMatrix readTarvenMatrix(TextReader& reader, int taxonCount, int characterCount);

// BRELLAN: records, `const` searched from the end of the records, then `codes` searched from the
// first line of the file; numbers read without checking; the ancestor stays as row 0. A `const`
// count above 255 is kept in constraintCount with no list read, for the program to refuse.
BinaryMatrix readBrellanMatrix(TextReader& reader, int taxonCount, int characterCount);

}  // namespace kelm
