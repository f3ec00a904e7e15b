#pragma once
// The split columns of a results table read back (the split's entries and its index), and the
// figure panels the split reports share.

#include <string>
#include <string_view>
#include <vector>

#include "common/report_table.h"

namespace kelm {

struct SplitColumnsText {
    std::string split;  // its T entries
    std::string index;
    std::vector<std::string> rest;  // the words after the index
};

// `line` is a split's row of a table over `taxonCount` taxa.
SplitColumnsText readSplitColumns(const ReportLines& lines, const std::string& line, int taxonCount);

// The number of splits that the analysis section's data file line names ("... FILE s splits").
std::int64_t splitCountOf(const ReportLines& lines, const std::vector<std::string>& analysis);

// A split results table: the rule, `heading` and the rule, then the splits' rows up to and
// including the closing rule, each its entries, index and `numberCount` numbers; one row for each
// of the `splitCount` splits.
ResultTable readSplitTable(ReportLines& lines, std::vector<std::string> columns, const std::string& rule,
                           const std::string& heading, int taxonCount, std::size_t numberCount,
                           std::int64_t splitCount);

// A split statistic: observed against its random mean per split (in the order of the table),
// the splits with a PTP of at most 0.05 marked.
FigurePanel splitStatisticPanel(const ResultTable& table, std::size_t observedColumn,
                                std::size_t meanColumn, std::size_t ptpColumn,
                                const std::string& statistic);
// The PTPs of the given columns per split, with the 0.05 level.
FigurePanel splitPtpPanel(const ResultTable& table, const std::vector<std::size_t>& ptpColumns,
                          const std::vector<std::string>& labels);

}  // namespace kelm
