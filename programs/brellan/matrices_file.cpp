#include "programs/brellan/matrices_file.h"

#include <string_view>

#include "common/dialogue.h"
#include "common/errors.h"
#include "common/number_format.h"

namespace kelm {

namespace {

// Line-break rules: a line end after every Nth entry and after the last (one, when the last is
// an Nth); the minority-state section has no closing line end.
constexpr int codesPerLine = 36;
constexpr int probabilitiesPerLine = 10;
constexpr int flagsPerLine = 50;
constexpr int minorityCountsPerLine = 25;

// BRELLAN's limits; a larger count in the file is not a file BRELLAN wrote.
constexpr int maxTaxonCount = 100;
constexpr int maxCharacterCount = 500;

std::size_t cell(const MatricesFile& file, int i, int j) {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(file.characterCount) +
           static_cast<std::size_t>(j);
}

void endRowLine(TextWriter& out, int entry, int count, int perLine) {
    if ((entry + 1) % perLine == 0 || entry + 1 == count) out.write("\n");
}

// A blank and the number.
void writeEntry(TextWriter& out, std::int64_t value) {
    out.write(" ");
    out.write(std::to_string(value));
}

void writeRowMarker(TextWriter& out, int character) {
    out.write("\n");
    out.line(std::to_string(character + 1) + "*");
}

// Moves past the next occurrence of `marker`; at the end of the file nothing is left to read.
void skipPast(TextReader& in, char marker) {
    while (!in.atEnd()) {
        if (in.readChar() == marker) return;
    }
}

// A section that BRELLAN writes last: a file that ends before it is one that BRELLAN did not
// finish (broken off at its no-incompatibility stop), whose zeros would pass for a ranking.
void skipPastSection(TextReader& in, char marker, const char* where) {
    skipPast(in, marker);
    if (in.atEnd()) throw FatalError(invalidNumber, where);
}

int readCount(TextReader& in, const char* where) {
    return static_cast<int>(in.readInteger(where));
}

// BRELLAN writes each minority-state count followed by a blank and the file ends there: a file
// that ends before a count, or right on its digits, was cut short while it was written, and
// the counts it lacks would read as 0.
int readMinorityCount(TextReader& in) {
    constexpr const char* cutShort = "kelm.tmp, which ends inside its minority-state counts";
    in.skipWhitespace();
    if (in.atEnd()) throw FatalError(readPastEnd, cutShort);
    const int count = readCount(in, "kelm.tmp minority counts");
    if (in.atEnd()) throw FatalError(readPastEnd, cutShort);
    return count;
}

std::string readField(TextReader& in) {
    std::string field;
    field += in.readChar();
    field += in.readChar();
    return field;
}

// Back to the start, past the three head lines and the codes marker.
void rewindToCodes(TextReader& in) {
    in.rewind();
    for (int line = 0; line < 3; ++line) in.skipLine();
    skipPast(in, '*');
}

}  // namespace

std::string matrixCcsrLine(double ccsr) { return "Matrix CCSR = " + fixedPoint(ccsr, 8, 4); }

std::string matrixDeviateLine(double normalDeviate) {
    return "Matrix Normal Deviate = " + fixedPoint(normalDeviate, 8, 4);
}

void writeMatricesHead(TextWriter& out, const MatricesFile& file) {
    out.line(matricesTitleLine);
    out.line(std::to_string(file.taxonCount) + " " + std::to_string(file.characterCount) + " " +
             file.headerText);
    out.line(file.outputName);
}

void writeFlagsAndCodes(TextWriter& out, const MatricesFile& file) {
    out.write(file.polar ? " H" : " N");
    out.write(file.codesGiven ? " M" : " I");
    if (file.constraintGiven) {
        out.write(" C");
        writeEntry(out, static_cast<std::int64_t>(file.constraints.size()));
        for (const std::int64_t character : file.constraints) writeEntry(out, character);
        out.write("\n");
    } else {
        out.write(" N");
    }
    out.write("\n");
    out.line("*");
    for (int c = 0; c < file.characterCount; ++c) {
        writeEntry(out, file.codes[static_cast<std::size_t>(c)]);
        endRowLine(out, c, file.characterCount, codesPerLine);
    }
    out.write("\n");
}

void writeProbabilityMatrix(TextWriter& out, const MatricesFile& file) {
    for (int i = 0; i < file.characterCount; ++i) {
        writeRowMarker(out, i);
        for (int j = 0; j < file.characterCount; ++j) {
            out.write(scientific17(file.probabilities[cell(file, i, j)]));
            out.write(" ");
            endRowLine(out, j, file.characterCount, probabilitiesPerLine);
        }
    }
}

void writeCompatibilityMatrix(TextWriter& out, const MatricesFile& file) {
    for (int i = 0; i < file.characterCount; ++i) {
        writeRowMarker(out, i);
        for (int j = 0; j < file.characterCount; ++j) {
            out.write(file.compatible[cell(file, i, j)] != 0 ? " 1" : " 0");
            endRowLine(out, j, file.characterCount, flagsPerLine);
        }
    }
}

void writeMatrixStatistics(TextWriter& out, const MatricesFile& file) {
    out.write("\n");
    out.line("#");
    out.line(file.ccsrLine);
    out.line(file.deviateLine);
}

void writeMinorityCounts(TextWriter& out, const MatricesFile& file) {
    out.write("\n");
    out.line("%");
    for (int c = 0; c < file.characterCount; ++c) {
        out.write(std::to_string(file.minorityCounts[static_cast<std::size_t>(c)]) + " ");
        if ((c + 1) % minorityCountsPerLine == 0) out.write("\n");
    }
}

void writeMatricesFile(TextWriter& out, const MatricesFile& file) {
    writeMatricesHead(out, file);
    writeFlagsAndCodes(out, file);
    writeProbabilityMatrix(out, file);
    writeCompatibilityMatrix(out, file);
    writeMatrixStatistics(out, file);
    writeMinorityCounts(out, file);
}

void readMatricesHead(TextReader& in, MatricesFile& file) {
    in.skipLine();
    if (in.atEnd()) throw FatalError(readPastEnd, "kelm.tmp, which ends before its counts");
    file.taxonCount = readCount(in, "kelm.tmp counts");
    file.characterCount = readCount(in, "kelm.tmp counts");
    if (file.taxonCount < 1 || file.taxonCount > maxTaxonCount || file.characterCount < 0 ||
        file.characterCount > maxCharacterCount) {
        throw FatalError(invalidNumber, "kelm.tmp counts");
    }
    file.headerText = in.readToLineEnd(maxHeaderTextLength);
    in.skipLine();
    if (in.atEnd()) throw FatalError(readPastEnd, "kelm.tmp, which ends before its output file name");
    file.outputName = in.readToLineEnd(maxNameLength);
    in.skipLine();
}

void readMatricesFlags(TextReader& in, MatricesFile& file) {
    file.polar = readField(in) == " H";
    file.codesGiven = readField(in) == " M";
    file.constraintGiven = readField(in) == " C";
    file.constraints.clear();
    if (file.constraintGiven) {
        // The count is held in 8 bits, as the file carries it.
        const auto count = static_cast<std::uint8_t>(in.readInteger("kelm.tmp constraints"));
        for (int k = 0; k < count; ++k) file.constraints.push_back(in.readInteger("kelm.tmp constraints"));
    }
    in.skipLine();
}

void readMatricesStatistics(TextReader& in, MatricesFile& file) {
    skipPastSection(in, '#', "kelm.tmp, which ends before its statistics");
    in.skipLine();
    file.ccsrLine = in.readToLineEnd(maxStatisticsLineLength);
    in.skipLine();
    file.deviateLine = in.readToLineEnd(maxStatisticsLineLength);
    in.skipLine();
    skipPastSection(in, '%', "kelm.tmp, which ends before its minority-state counts");
    file.minorityCounts.assign(static_cast<std::size_t>(file.characterCount), 0);
    for (auto& count : file.minorityCounts) count = readMinorityCount(in);
}

void readMatricesRows(TextReader& in, MatricesFile& file) {
    const auto n = static_cast<std::size_t>(file.characterCount);
    rewindToCodes(in);
    file.codes.assign(n, 0);
    for (auto& code : file.codes) code = in.readInteger("kelm.tmp codes");

    file.probabilities.assign(n * n, 1.0);
    for (int i = 0; i < file.characterCount; ++i) {
        skipPast(in, '*');
        in.skipLine();
        for (int j = 0; j < file.characterCount; ++j) {
            file.probabilities[cell(file, i, j)] = in.readReal("kelm.tmp probability matrix");
        }
    }
    file.compatible.assign(n * n, 1);
    for (int i = 0; i < file.characterCount; ++i) {
        skipPast(in, '*');
        in.skipLine();
        for (int j = 0; j < file.characterCount; ++j) {
            file.compatible[cell(file, i, j)] =
                in.readInteger("kelm.tmp compatibility matrix") == 0 ? 0 : 1;
        }
    }
}

MatricesFile readMatricesFile(TextReader& in) {
    MatricesFile file;
    readMatricesHead(in, file);
    readMatricesFlags(in, file);
    readMatricesStatistics(in, file);
    readMatricesRows(in, file);
    return file;
}

}  // namespace kelm
