#pragma once
// PELMOR's report: settings, the matrix count, one table row per tested taxon, the taxon list.

#include <cstdint>
#include <string>

#include "common/report.h"
#include "common/symbol_matrix.h"
#include "programs/pelmor/jackknife.h"

namespace kelm::pelmor {

inline constexpr const char* reportTitle =
    "PELMOR   - Taxon Jackknife Compatibility Measures and Tests";

struct ReportSettings {
    std::string dataName;
    Model model = Model::noRandomisation;
    std::int32_t trials = 0;
    int decimals = 1;  // of the tail probabilities
    ReportTime started = ReportTime::now();  // of the date line: when the analysis began
};

// Everything from the title line to the table head.
void writePelmorHead(TextWriter& report, const SymbolMatrix& matrix, const ReportSettings& settings,
                     std::int64_t matrixCount);

// The table row of a tested taxon, without its line end.
std::string taxonRow(const SymbolMatrix& matrix, const TaxonResult& taxon, std::int64_t matrixCount,
                     const ReportSettings& settings);

// The rows, the table's closing rule, an empty line and the list of every taxon's name.
void writeTaxonRowsAndList(TextWriter& report, const SymbolMatrix& matrix,
                           const JackknifeResult& result, const ReportSettings& settings);

}  // namespace kelm::pelmor
