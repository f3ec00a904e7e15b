#pragma once
// ZILK's report: the head with the split file, the settings, and one row per split.

#include <cstdint>
#include <string>

#include "common/report.h"
#include "common/symbol_matrix.h"
#include "programs/zilk/split_file.h"
#include "programs/zilk/zilk_analysis.h"

namespace kelm::zilk {

inline constexpr const char* reportTitle =
    "ZILK     - Split support and conflict R-randomization tests";

// What the table head writes after the split columns.
inline constexpr const char* resultsColumnsHead = "Conflict  ZILK    Mean   Support     ZILK   Mean   ";

struct ReportSettings {
    std::string dataName;
    std::int32_t trials = 1;
    int decimals = 1;  // of the PTPs
    bool holdMissing = false;
    bool comparableOnly = false;
};

// The rule of 69 hyphens around the results table.
std::string resultsRule();

// Everything up to and including the rule under the column heads.
void writeZilkHead(TextWriter& report, const SymbolMatrix& matrix, const SplitFile& splits,
                   const ReportSettings& settings);

// A split's row, without its line end.
std::string splitRow(const SplitResult& result, const ReportSettings& settings);

}  // namespace kelm::zilk
