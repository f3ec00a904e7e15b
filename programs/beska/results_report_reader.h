#pragma once
// The report of beska-results read back, with the layout its writer uses.

#include <string_view>

#include "common/report_table.h"

namespace kelm::beska {

// Throws ReportFormatError when the text is not a whole report of beska-results.
ReadReport readResultsReport(std::string_view text);

}  // namespace kelm::beska
