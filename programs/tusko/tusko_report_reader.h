#pragma once
// TUSKO's report read back, with the layout its writer uses.

#include <string_view>

#include "common/report_table.h"

namespace kelm::tusko {

// Throws ReportFormatError when the text is not a whole TUSKO report.
ReadReport readTuskoReport(std::string_view text);

}  // namespace kelm::tusko
