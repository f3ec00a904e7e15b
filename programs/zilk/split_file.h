#pragma once
// The split file: bipartitions of the taxa of a data file, one per line.
//
// Line 1: the number of splits (at least 1) and, after it, the file's title. Then one split per
// line: its first T characters (T the number of taxa of the data file) are the entries of taxa
// 1 to T, '1' for the split's '1' side, '0' for its '0' side, anything else for a taxon the split
// leaves out. Characters after the T-th are ignored, as are lines after the last split.
//
// The split file dialogue reads the count and title and checks that every split line is there
// with its T entries; passes over the splits then read them again from the start, one line at a
// time, from the copy of the file read by the dialogue.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/report.h"
#include "common/text_reader.h"

namespace kelm {

inline constexpr int maxSplitCount = 65535;
inline constexpr std::size_t maxSplitTitleLength = 255;

struct SplitFile {
    std::string name;
    TextReader reader;
    int splitCount = 0;
    std::string title;               // everything after the count on its line, blanks included
    std::size_t firstSplitLine = 0;  // position of the first split line in the reader
};

enum class SplitFileProblem { none, noSplitCount, shortSplitLine, missingSplitLines };

// What reading a split file's first line and checking its split lines found.
struct SplitFileCheck {
    SplitFileProblem problem = SplitFileProblem::none;
    std::string message;  // the refusal shown in the message window
};

// Reads the count and title of a freshly opened split file and checks its split lines for
// `taxonCount` entries each. On success the file's count, title and first split line are set.
SplitFileCheck readSplitFileHead(SplitFile& file, int taxonCount);

// The split file dialogue: asks for the name until a file opens and passes its checks; every
// refusal clears the message window and writes its message above the prompt.
SplitFile splitFileDialogue(Console& console, int taxonCount);

// One pass over the splits, in file order. Each split is its T entries exactly as read.
class SplitPass {
public:
    SplitPass(SplitFile& file, int taxonCount);
    // Reads the next split into `row`; false after the last one.
    bool next(std::string& row);
    int splitNumber() const { return read_; }  // 1-based number of the split last read

private:
    SplitFile& file_;
    int taxonCount_;
    int read_ = 0;
};

// Every split of the file, in order (one pass).
std::vector<std::string> readAllSplits(SplitFile& file, int taxonCount);

// A split leaves a taxon out when its entry is neither '0' nor '1'.
inline bool isSplitSide(char entry) { return entry == '0' || entry == '1'; }
bool isPartialSplit(std::string_view row);

// p(i) = 2^(T - i) for taxa i = 1..T (0-based here: powers[0] = 2^(T - 1), powers[T - 1] = 1),
// built from 1 by doubling towards taxon 1.
template <typename Real = double>
std::vector<Real> powersOfTwo(int taxonCount) {
    std::vector<Real> powers(static_cast<std::size_t>(taxonCount));
    Real power = 1;
    for (int i = taxonCount - 1; i >= 0; --i) {
        powers[static_cast<std::size_t>(i)] = power;
        power = power * 2;
    }
    return powers;
}

// The split read as a base-2 number whose first digit is taxon 1; 0 for a partial split. With
// doubles it is exact for up to 53 taxa.
template <typename Real = double>
Real splitIndex(std::string_view row, const std::vector<Real>& powers) {
    if (isPartialSplit(row)) return 0;
    Real index = 0;
    for (std::size_t i = 0; i < row.size() && i < powers.size(); ++i) {
        if (row[i] == '1') index += powers[i];
    }
    return index;
}

// The two sides of a split over at most 64 taxa: bit t for taxon t (0-based).
struct SplitSides {
    std::uint64_t zero = 0;
    std::uint64_t one = 0;
};
SplitSides splitSides(std::string_view row);

// The columns that open every split results table: "SPLIT ", T - 6 blanks when T > 6, then
// "    Index ".
std::string splitColumnsHeading(int taxonCount);
// The split's entries, a blank, the index right-aligned in 8 (wider when it needs to be), two
// blanks.
std::string splitColumns(std::string_view row, double index);

// The report's analysis section with the split file added: the data file line ends, after the
// character count and `afterCharacterCount` (" characters " or " characters; "), with the split
// file name, its number of splits and " splits"; the header text line ends with a blank and the
// split file's title.
void writeSplitAnalysisSection(TextWriter& report, const std::string& dataName, int taxonCount,
                               int characterCount, const std::string& headerText,
                               const SplitFile& splits, std::string_view afterCharacterCount);

}  // namespace kelm
