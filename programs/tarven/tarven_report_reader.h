#pragma once
// TARVEN's report read back, with the layout its writer uses.

#include <string_view>

#include "common/report_table.h"

namespace kelm::tarven {

// Throws ReportFormatError when the text is not a whole TARVEN report.
ReadReport readTarvenReport(std::string_view text);

}  // namespace kelm::tarven
