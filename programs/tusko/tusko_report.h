#pragma once
// TUSKO's report: head with the split file, settings, and the results table of the splits.

#include <cstdint>
#include <string>
#include <vector>

#include "common/report.h"
#include "programs/tusko/split_nesting.h"

namespace kelm::tusko {

inline constexpr const char* reportTitle = "TUSKO    - A priori split nesting randomization tests";

// The results table's rule, and what its head writes after the split columns.
inline constexpr std::size_t tableRuleLength = 49;
inline constexpr const char* resultsColumnsHead = "   Nesting       PTP     Mean";

struct ReportSettings {
    std::string dataName;
    std::string headerText;
    std::int32_t trials = 1;
    bool holdMissing = false;
};

// Date and program lines, analysis with the split file, settings, the results marker.
void writeTuskoHead(TextWriter& report, const NestingMatrix& matrix, const SplitFile& splits,
                    const ReportSettings& settings);

// The results table: rule, heading, rule, one row per split, rule.
void writeSplitTable(TextWriter& report, const std::vector<std::string>& splits,
                     const std::vector<SplitResult>& results, int taxonCount, std::int32_t trials);

// One split's row.
std::string splitRow(const std::string& split, double index, const SplitResult& result,
                     std::int32_t trials);

}  // namespace kelm::tusko
