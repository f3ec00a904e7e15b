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

// The lines of the report that its reader looks for.
namespace pelmor_layout {
inline constexpr const char* matrixCountLabel = "Matrix Incompatibility Count = ";
inline constexpr const char* jackknifeLine = "First and second order jackknife - No randomisation ";
inline constexpr std::size_t jackknifeRuleLength = 42;
inline constexpr std::size_t randomisedRuleLength = 44;
inline constexpr const char* jackknifeHead[] = {"              Incompatibilities      ",
                                                "           1st Order       2nd Order",
                                                "Taxon  %?  Caused  %       Caused   %  "};
inline constexpr const char* randomisedHead[] = {"             Incompatibilities      ",
                                                 "Taxon  %?  Caused  %        Mean       P"};
inline constexpr const char* taxaHeading = "   TAXA";
}  // namespace pelmor_layout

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
