/*
 * Parses a finished results report back into a table and a figure of three panels. The taxon count
 * from the head fixes the layout; the rules and heading are formed again by the writer's own
 * functions and must match. Rows are then checked one by one up to the blank line, and the panels
 * are formed from the completed table.
 */
#include "programs/beska/results_report_reader.h"

#include "programs/beska/results_report.h"
#include "programs/zilk/split_columns_reader.h"

namespace kelm::beska {

ReadReport readResultsReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {resultsTitleLine});
    const int taxa = taxonCountOf(lines, head.analysis);
    const bool withIndex = taxa <= widestIndexLayout;
    lines.expect(tableRule(taxa), "the rule above the column heads");
    lines.expect(tableHeading(taxa), "the column heads of the results");
    lines.expect(tableRule(taxa), "the rule under the column heads");

    ResultTable table;
    table.columns = {"split", "index", "size", "support", "support_ptp", "conflict", "conflict_ptp"};
    for (std::string line = lines.take(); !line.empty(); line = lines.take()) {
        auto cells = words(line);
        // Layout B prints six words a row; an empty index cell in front makes seven, so both
        // layouts share the column numbers used below.
        if (!withIndex) cells.insert(cells.begin(), "");
        if (cells.size() != 7) lines.fail("expected a split's row");
        std::swap(cells[0], cells[1]);  // the entries first, as in the other split tables
        if (cells[0].size() != static_cast<std::size_t>(taxa) ||
            cells[0].find_first_not_of("01") != std::string::npos) {
            lines.fail("expected a split of " + std::to_string(taxa) + " entries 0 and 1");
        }
        // After the swap column 1 is the index, empty in layout B, so the number check starts at
        // column 2 there.
        for (std::size_t c = withIndex ? 1 : 2; c < cells.size(); ++c) printedNumber(lines, cells[c]);
        table.addRow(std::move(cells));
    }
    lines.expect(resultsEndLine, resultsEndLine);
    lines.expectEnd();

    ReadReport report;
    report.program = "beska";
    report.settings = head.settingLines();
    report.figure.title = "BESKA: a posteriori split support and conflict";
    // Columns count from 0: 3 and 4 are support and its PTP, 5 and 6 conflict and its PTP.
    FigurePanel support = splitStatisticPanel(table, 3, 3, 4, "support");
    FigurePanel conflict = splitStatisticPanel(table, 5, 5, 6, "conflict");
    for (FigurePanel* panel : {&support, &conflict}) panel->series.pop_back();  // no random means
    report.figure.panels = {std::move(support), std::move(conflict),
                            splitPtpPanel(table, {4, 6}, {"SSPTP", "SCPTP"})};
    // Moved last, since the panels above are formed from the table.
    report.tables.push_back(std::move(table));
    return report;
}

}  // namespace kelm::beska
