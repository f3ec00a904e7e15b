#pragma once
// DESTRIMO's report read back, with the layout its writer uses.

#include <string_view>

#include "common/report_table.h"

namespace kelm::destrimo {

// Throws ReportFormatError when the text is not a whole DESTRIMO report.
ReadReport readDestrimoReport(std::string_view text);

}  // namespace kelm::destrimo
