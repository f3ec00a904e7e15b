#pragma once
// kelm-report's command line: reads each report, recognises the program that wrote it and writes
// its tables and figure whole (a refused report writes nothing).

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/report_table.h"

namespace kelm::report {

inline constexpr int reportDone = 0;
inline constexpr int reportRefused = 1;  // a report could not be read or its files written
inline constexpr int reportUsage = 2;    // the command line itself is wrong

std::string usageText();

// The report read with the reader of the program its title line names. Throws
// ReportFormatError for a text that is no report of the suite.
ReadReport readAnyReport(std::string_view text);

// The tab-separated text of a table, with `comments` as '#' lines above its header row.
std::string tableText(const ResultTable& table, const std::vector<std::string>& comments);

int runReport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace kelm::report
