#pragma once
// ZILK's report read back, with the layout its writer uses.

#include <string_view>

#include "common/report_table.h"

namespace kelm::zilk {

// Throws ReportFormatError when the text is not a whole ZILK report.
ReadReport readZilkReport(std::string_view text);

}  // namespace kelm::zilk
