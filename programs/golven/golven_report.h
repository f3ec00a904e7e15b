#pragma once
// GOLVEN's report: head and settings, then one section per tabulated count slot.

#include <cstdint>
#include <string>

#include "common/report.h"
#include "programs/golven/golven_analysis.h"

namespace kelm::golven {

inline constexpr const char* reportTitle = "GOLVEN   - Matrix nesting randomisation test";

struct ReportSettings {
    std::string dataName;
    std::string headerText;
    std::int32_t trials = 1;
    bool holdMissing = false;
    Treatment treatment = Treatment::ignore;
};

// Date and program lines, analysis and settings, and the results marker.
void writeGolvenHead(TextWriter& report, const NestingMatrix& matrix, const ReportSettings& settings);

// The sections of the treatment, in order.
void writeSections(TextWriter& report, const GolvenResult& result, const ReportSettings& settings);

}  // namespace kelm::golven
