#pragma once
// The polar binary matrix of the nesting tests (GOLVEN, and TUSKO without partitions).
//
// The rows are read as binary data records: a name, then one state per character, across any
// number of line ends. A '*' anywhere in a name holds that taxon in every permutation; every
// symbol other than '0' and '1' is read as '?'. After the rows come optional statements, each
// introduced by a line whose first five characters are its keyword: `codes` (one integer per
// character; equal codes make a complex) and, in GOLVEN, `parts` (a '1' or '2' per character,
// everything else passed over). A keyword on the file's last line is no statement.
//
// Taxa and characters are 0-based in memory; codes keep the values of the file.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/text_reader.h"

namespace kelm::golven {

inline constexpr char missingEntry = '?';
inline constexpr char noPartition = 0;

struct NestingMatrix {
    int taxonCount = 0;
    int characterCount = 0;
    std::vector<char> entries;  // column-major: '0', '1' or '?'
    std::vector<bool> held;     // per taxon: its name holds a '*'
    bool anyHeld = false;
    std::vector<std::int64_t> codes;  // character c has code c + 1 unless a statement gives one
    bool codesGiven = false;
    std::vector<char> partitions;  // per character: '1', '2' or noPartition
    bool partsGiven = false;
    std::vector<bool> eligible;  // at least two '1' and one '0' in the data as read
    // The record (1-based) that the end of the file cut short, 0 when every record is whole.
    int truncatedRecord = 0;

    char entry(int taxon, int character) const { return entries[at(taxon, character)]; }
    std::span<char> column(int character) {
        return {entries.data() + at(0, character), static_cast<std::size_t>(taxonCount)};
    }
    std::span<const char> column(int character) const {
        return {entries.data() + at(0, character), static_cast<std::size_t>(taxonCount)};
    }
    bool hasMissingEntry() const;

private:
    std::size_t at(int taxon, int character) const {
        return static_cast<std::size_t>(character) * static_cast<std::size_t>(taxonCount) +
               static_cast<std::size_t>(taxon);
    }
};

// Reads the rows from the reader's position (the line after the header text). A file that ends
// inside the rows sets truncatedRecord (and gives '?' for every state still to be read).
NestingMatrix readNestingRows(TextReader& reader, int taxonCount, int characterCount);

// Which statements are looked for after the rows.
enum class StatementSet { codesOnly, codesAndParts };

// Reads the statements that follow the rows, up to the end of the file, or with codesOnly up to
// the first `codes` statement. `onParts` is called after each `parts` statement (the partition
// menu).
void readNestingStatements(TextReader& reader, NestingMatrix& matrix, StatementSet statements,
                           const std::function<void()>& onParts = {});

// Sets the eligible flags from the entries.
void markEligible(NestingMatrix& matrix);

}  // namespace kelm::golven
