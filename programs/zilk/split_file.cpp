/*
 * Reads split files, turns splits into bit sets and writes the parts of a report that describe
 * them. The dialogue accepts a file only after its count and all its split lines have been
 * checked, and records where the first split line begins; each later pass seeks back to that
 * position. The passes rely on that check, so a file has to go through readSplitFileHead before
 * its splits are read.
 */
#include "programs/zilk/split_file.h"

#include <algorithm>

#include "common/dialogue.h"
#include "common/number_format.h"

namespace kelm {

namespace {

constexpr const char* splitPrompt = "Enter SPLIT file name: ";

// The characters of the current line before its end; moves to the next line.
std::size_t lineLength(TextReader& reader) {
    std::size_t length = 0;
    while (!reader.atLineEnd()) {
        reader.readChar();
        ++length;
    }
    reader.skipLine();
    return length;
}

// Read literally, a short line would be read across its line end, shifting every later split,
// and a missing line would become a split that leaves every taxon out. Both are refused.
SplitFileCheck checkSplitLines(TextReader& reader, int splitCount, int taxonCount) {
    for (int k = 1; k <= splitCount; ++k) {
        // If 5 splits are expected and the text ends after three lines, this is met at k = 4 and
        // the message says 3 found.
        if (reader.atEnd()) {
            return {SplitFileProblem::missingSplitLines,
                    "Split file Error - " + std::to_string(splitCount) + " splits expected, " +
                        std::to_string(k - 1) + " found"};
        }
        // Only short lines are refused; a longer one passes, and its extra characters are skipped
        // when the split is read.
        if (lineLength(reader) < static_cast<std::size_t>(taxonCount)) {
            return {SplitFileProblem::shortSplitLine,
                    "Split file Error - split " + std::to_string(k) + " has fewer than " +
                        std::to_string(taxonCount) + " entries"};
        }
    }
    return {};
}

}  // namespace

SplitFileCheck readSplitFileHead(SplitFile& file, int taxonCount) {
    TextReader& reader = file.reader;
    reader.rewind();
    const auto count = reader.tryReadInteger();
    // The upper limit also keeps the later casts of the count to int in range.
    if (!count || *count < 1 || *count > maxSplitCount) {
        return {SplitFileProblem::noSplitCount, "Split file Error - Number of splits expected"};
    }
    const std::string title = reader.readToLineEnd(maxSplitTitleLength);
    reader.skipLine();
    // The position is noted before the check, because checking reads through the split lines and
    // leaves the reader after them.
    const std::size_t firstSplitLine = reader.position();
    SplitFileCheck check = checkSplitLines(reader, static_cast<int>(*count), taxonCount);
    // A refused file keeps its default count, title and position, although its reader has moved.
    if (check.problem != SplitFileProblem::none) return check;
    file.splitCount = static_cast<int>(*count);
    file.title = title;
    file.firstSplitLine = firstSplitLine;
    return check;
}

SplitFile splitFileDialogue(Console& console, int taxonCount) {
    console.clearMessageWindow();
    while (true) {
        OpenedFile opened = askFileToRead(console, splitPrompt);
        // Each attempt starts from a new SplitFile, so nothing of a refused file carries over to
        // the next.
        SplitFile file;
        file.name = std::move(opened.name);
        file.reader = std::move(opened.reader);
        const SplitFileCheck check = readSplitFileHead(file, taxonCount);
        if (check.problem == SplitFileProblem::none) return file;
        console.clearMessageWindow();
        console.writeLine(check.message);
    }
}

SplitPass::SplitPass(SplitFile& file, int taxonCount) : file_(file), taxonCount_(taxonCount) {
    // The pass moves the file's own reader, so two passes over one file must not be interleaved,
    // and the file must outlive the pass.
    file_.reader.seek(file_.firstSplitLine);
}

bool SplitPass::next(std::string& row) {
    if (read_ >= file_.splitCount) return false;
    TextReader& reader = file_.reader;
    row.clear();
    for (int i = 0; i < taxonCount_; ++i) {
        // The dialogue has checked the line's length; past it an entry reads as the end-of-file
        // character, which leaves the taxon out.
        row.push_back(reader.atLineEnd() ? endOfFileChar : reader.readChar());
    }
    // Skips what follows the T-th entry, so the next call starts on the next split's line.
    reader.skipLine();
    ++read_;
    return true;
}

std::vector<std::string> readAllSplits(SplitFile& file, int taxonCount) {
    std::vector<std::string> splits;
    SplitPass pass(file, taxonCount);
    for (std::string row; pass.next(row);) splits.push_back(row);
    return splits;
}

bool isPartialSplit(std::string_view row) {
    // An empty row counts as complete, since all_of holds for an empty range.
    return !std::all_of(row.begin(), row.end(), isSplitSide);
}

SplitSides splitSides(std::string_view row) {
    SplitSides sides;
    for (std::size_t t = 0; t < row.size() && t < 64; ++t) {
        // The 1 has to be 64 bits wide, as shifting an int would fail for the higher taxa. The row
        // "01x1" gives zero = 1 (bit 0) and one = 10 (bits 1 and 3); the x sets no bit on either
        // side.
        const std::uint64_t bit = std::uint64_t{1} << t;
        if (row[t] == '0') sides.zero |= bit;
        if (row[t] == '1') sides.one |= bit;
    }
    return sides;
}

std::string splitColumnsHeading(int taxonCount) {
    // "SPLIT " is itself 6 wide, so 10 taxa need 4 more blanks. From 6 taxa on, the word Index
    // then ends in the same column as an index of up to 8 digits.
    return "SPLIT " + std::string(static_cast<std::size_t>(std::max(0, taxonCount - 6)), ' ') +
           "    Index ";
}

std::string splitColumns(std::string_view row, double index) {
    return std::string(row) + " " + wholeNumber(static_cast<std::int64_t>(index), 8) + "  ";
}

void writeSplitAnalysisSection(TextWriter& report, const std::string& dataName, int taxonCount,
                               int characterCount, const std::string& headerText,
                               const SplitFile& splits, std::string_view afterCharacterCount) {
    report.line();
    report.line("*** ANALYSIS ***");
    report.line();
    // splitCountOf finds the count as the word before the closing "splits", so nothing may be
    // added after it on this line.
    report.line(dataName + " " + std::to_string(taxonCount) + " taxa " +
                std::to_string(characterCount) + std::string(afterCharacterCount) + splits.name +
                " " + std::to_string(splits.splitCount) + " splits");
    report.line(headerText + " " + splits.title);
}

}  // namespace kelm
