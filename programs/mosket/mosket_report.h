#pragma once
// MOSKET's report lines and its new data set.

#include <cstdint>
#include <string>
#include <vector>

#include "common/report.h"
#include "common/symbol_matrix.h"
#include "common/text_reader.h"
#include "programs/mosket/mosket_analysis.h"

namespace kelm::mosket {

inline constexpr const char* reportTitle = "MOSKET   - Le Quesne Probability randomisation test";
// The column heads above the character rows, and the rest of an uninformative or equivalent
// character's row.
inline constexpr const char* resultsHead[] = {
    "       Incompatibilities   Le Quesne        Minimum",
    "  N     Obs    Expected   Probability   Probability/Obs"};
inline constexpr const char* uninformativeText = "  --------------- Uninformative ----------------";
inline constexpr const char* equivalentText = "  Equivalent to Character ";
inline constexpr const char* reportThresholdLabel = "Le Quesne probabilities => ";

struct ReportSettings {
    std::string dataName;
    std::int32_t trials = 1;
    int decimals = 1;  // of the probabilities
    bool missingHeld = false;
    double reportThreshold = 0.0;
};

// Everything up to and including the rule under the column heads.
void writeMosketHead(TextWriter& report, const SymbolMatrix& matrix,
                     const ReportSettings& settings);

// The row of character k (0-based), without its line end.
std::string characterRow(int k, const CharacterResult& result, const ReportSettings& settings);

// The rows of the reported characters.
void writeCharacterRows(TextWriter& report, const std::vector<CharacterResult>& results,
                        const ReportSettings& settings);

// The data file copied with the passing characters' states only: the header line with the
// new character count, then each taxon's name and states on one line.
void writeNewDataSet(TextWriter& out, TextReader& data, const SymbolMatrix& matrix,
                     const std::vector<bool>& passes);

}  // namespace kelm::mosket
