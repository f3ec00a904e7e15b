#pragma once
// The ranking report read back, with the layout its writer uses.

#include <string_view>

#include "common/report_table.h"

namespace kelm {

// Throws ReportFormatError when the text is not a whole ranking report.
ReadReport readRankingReport(std::string_view text);

}  // namespace kelm
