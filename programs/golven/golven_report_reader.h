#pragma once
// GOLVEN's report read back, with the layout its writer uses.

#include <string_view>

#include "common/report_table.h"

namespace kelm::golven {

// Throws ReportFormatError when the text is not a whole GOLVEN report.
ReadReport readGolvenReport(std::string_view text);

}  // namespace kelm::golven
