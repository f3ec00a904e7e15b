#pragma once
// PELMOR's report read back, with the layout its writer uses.

#include <string_view>

#include "common/report_table.h"

namespace kelm::pelmor {

// Throws ReportFormatError when the text is not a whole PELMOR report.
ReadReport readPelmorReport(std::string_view text);

}  // namespace kelm::pelmor
