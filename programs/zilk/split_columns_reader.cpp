/*
 * Reads a split results table back into text cells and builds figure panels from such tables. The
 * table reader checks the frame of rules and heading, splits each row into entries, index and
 * numbers, and compares the row count with the one named in the analysis section. The panel
 * builders then turn cells into values, addressing columns by position.
 */
#include "programs/zilk/split_columns_reader.h"


namespace kelm {

namespace {

}  // namespace

SplitColumnsText readSplitColumns(const ReportLines& lines, const std::string& line, int taxonCount) {
    const auto t = static_cast<std::size_t>(taxonCount);
    // A row needs its T entries and then a blank; a line of exactly T characters is refused too,
    // which also keeps line[t] within the string.
    if (line.size() <= t || line[t] != ' ') lines.fail("expected a split of " + std::to_string(taxonCount) + " entries");
    SplitColumnsText columns;
    // The entries are cut by position, not by words, because a taxon left out may be written as a
    // blank: over 3 taxa, "1 0" is one split.
    columns.split = line.substr(0, t);
    auto rest = words(std::string_view(line).substr(t));
    if (rest.empty()) lines.fail("expected the split's index");
    // The call serves only as a check that each word is a number; the cells keep the text as
    // printed.
    for (const auto& w : rest) printedNumber(lines, w);
    columns.index = rest.front();
    columns.rest.assign(rest.begin() + 1, rest.end());
    return columns;
}

std::int64_t splitCountOf(const ReportLines& lines, const std::vector<std::string>& analysis) {
    const auto w = analysis.empty() ? std::vector<std::string>() : words(analysis.front());
    // The count is taken from the end of the line, so blanks in a file name cannot shift it:
    // "a.dat 12 taxa 40 characters b.spl 7 splits" gives 7.
    if (w.size() < 2 || w.back() != "splits") lines.fail("the analysis section names no split count");
    return printedWholeNumber(lines, w[w.size() - 2]);
}

ResultTable readSplitTable(ReportLines& lines, std::vector<std::string> columns, const std::string& rule,
                           const std::string& heading, int taxonCount, std::size_t numberCount,
                           std::int64_t splitCount) {
    lines.expect(rule, "the rule above the column heads");
    lines.expect(heading, "the column heads of the results");
    lines.expect(rule, "the rule under the column heads");
    ResultTable table;
    table.columns = std::move(columns);
    // The closing rule is consumed here but not stored, so the caller continues with the line
    // after the table.
    for (std::string line = lines.take(); line != rule; line = lines.take()) {
        const SplitColumnsText split = readSplitColumns(lines, line, taxonCount);
        // The two leading cells plus numberCount numbers have to match the column list, so a
        // caller changing one must change the other.
        if (split.rest.size() != numberCount) {
            lines.fail("expected " + std::to_string(numberCount) + " numbers after a split's index");
        }
        std::vector<std::string> cells = {split.split, split.index};
        cells.insert(cells.end(), split.rest.begin(), split.rest.end());
        table.addRow(std::move(cells));
    }
    // Rows that are each well formed can still be too few or too many; only this comparison
    // notices that.
    if (static_cast<std::int64_t>(table.rows.size()) != splitCount) {
        lines.fail("the table holds " + std::to_string(table.rows.size()) + " splits, not the " +
                   std::to_string(splitCount) + " of the split file");
    }
    return table;
}

FigurePanel splitStatisticPanel(const ResultTable& table, std::size_t observedColumn,
                                std::size_t meanColumn, std::size_t ptpColumn,
                                const std::string& statistic) {
    FigurePanel panel;
    panel.xLabel = "split";
    panel.yLabel = statistic;
    panel.markedLabel = "PTP <= 0.05";
    FigureSeries observed{"observed", SeriesStyle::points, {}, {}, {}};
    FigureSeries mean{"random mean", SeriesStyle::dashes, {}, {}, {}};
    for (std::size_t s = 0; s < table.rows.size(); ++s) {
        const auto& row = table.rows[s];
        const auto x = static_cast<double>(s + 1);
        observed.x.push_back(x);
        observed.y.push_back(cellValue(row[observedColumn]));
        // The limit is inclusive: a printed PTP of 0.05 is marked, 0.051 is not. The test uses the
        // rounded value in the report.
        observed.marked.push_back(cellValue(row[ptpColumn]) <= 0.05);
        mean.x.push_back(x);
        mean.y.push_back(cellValue(row[meanColumn]));
    }
    panel.series = {std::move(observed), std::move(mean)};
    return panel;
}

FigurePanel splitPtpPanel(const ResultTable& table, const std::vector<std::size_t>& ptpColumns,
                          const std::vector<std::string>& labels) {
    FigurePanel panel;
    panel.xLabel = "split";
    panel.yLabel = "PTP";
    panel.yMinimumTop = 1.0;
    for (std::size_t c = 0; c < ptpColumns.size(); ++c) {
        // labels[c] names the series of ptpColumns[c], so labels needs at least as many entries as
        // ptpColumns.
        FigureSeries series{labels[c], SeriesStyle::points, {}, {}, {}};
        for (std::size_t s = 0; s < table.rows.size(); ++s) {
            series.x.push_back(static_cast<double>(s + 1));
            series.y.push_back(cellValue(table.rows[s][ptpColumns[c]]));
        }
        panel.series.push_back(std::move(series));
    }
    panel.lines.push_back({true, 0.05, "PTP = 0.05"});
    return panel;
}

}  // namespace kelm
