#pragma once
// MOSKET's report read back, with the layout its writer uses.

#include <string_view>

#include "common/report_table.h"

namespace kelm::mosket {

// Throws ReportFormatError when the text is not a whole MOSKET report.
ReadReport readMosketReport(std::string_view text);

}  // namespace kelm::mosket
