#pragma once
// The matrices file kelm.tmp: BRELLAN writes it, STRUMVEL reads it (once) and deletes it.
//
// Sections in file order: title, counts and header text, output name, flags (polarity, codes,
// constraint list), codes "*", one "i*" row per character of the probability matrix and then of
// the compatibility matrix, the statistics "#" and the minority-state counts "%". The reader
// depends only on the markers and the counts, never on where lines end inside a section.

#include <cstdint>
#include <string>
#include <vector>

#include "common/report.h"
#include "common/text_reader.h"

namespace kelm {

inline constexpr const char* matricesFileName = "kelm.tmp";
inline constexpr const char* matricesTitleLine =
    "KELM 4.0 -  BRELLAN Compatibility and Probability Matrices";
// The file carries the constraint count in 8 bits.
inline constexpr int maxConstraintCount = 255;
// The reader keeps at most this many characters of each statistics line.
inline constexpr std::size_t maxStatisticsLineLength = 50;

struct MatricesFile {
    int taxonCount = 0;
    int characterCount = 0;
    // Writer: the data file's header text. Reader: the rest of the counts line, so it begins
    // with the blank written after the character count.
    std::string headerText;
    std::string outputName;
    bool polar = false;
    bool codesGiven = false;
    bool constraintGiven = false;
    std::vector<std::int64_t> constraints;  // character numbers as listed (1-based)
    std::vector<std::int64_t> codes;        // one per character

    // Row-major, characterCount by characterCount.
    std::vector<double> probabilities;
    std::vector<std::uint8_t> compatible;  // 1 compatible, 0 incompatible

    std::string ccsrLine;       // "Matrix CCSR = " and the value
    std::string deviateLine;    // "Matrix Normal Deviate = " and the value
    std::vector<int> minorityCounts;

    double probability(int i, int j) const {
        return probabilities[static_cast<std::size_t>(i) * static_cast<std::size_t>(characterCount) +
                             static_cast<std::size_t>(j)];
    }
    bool isCompatible(int i, int j) const {
        return compatible[static_cast<std::size_t>(i) * static_cast<std::size_t>(characterCount) +
                          static_cast<std::size_t>(j)] != 0;
    }
};

std::string matrixCcsrLine(double ccsr);
std::string matrixDeviateLine(double normalDeviate);

// Writing, section by section in file order; writeMatricesFile writes them all.
void writeMatricesHead(TextWriter& out, const MatricesFile& file);       // title to output name
void writeFlagsAndCodes(TextWriter& out, const MatricesFile& file);
void writeProbabilityMatrix(TextWriter& out, const MatricesFile& file);
void writeCompatibilityMatrix(TextWriter& out, const MatricesFile& file);
void writeMatrixStatistics(TextWriter& out, const MatricesFile& file);
void writeMinorityCounts(TextWriter& out, const MatricesFile& file);
void writeMatricesFile(TextWriter& out, const MatricesFile& file);

// Reading, in the reader's steps: the head (title, counts, header text, output name), the flags
// line with the constraint list, the statistics lines with the minority-state counts, then the
// codes and the two matrices. STRUMVEL writes to its report between the steps, so that a fatal
// error leaves the report as far as it had got. Text where a number belongs is the fatal error
// 106; a number read past the end of the file is 0.
void readMatricesHead(TextReader& in, MatricesFile& file);
void readMatricesFlags(TextReader& in, MatricesFile& file);
void readMatricesStatistics(TextReader& in, MatricesFile& file);
void readMatricesRows(TextReader& in, MatricesFile& file);
MatricesFile readMatricesFile(TextReader& in);

}  // namespace kelm
