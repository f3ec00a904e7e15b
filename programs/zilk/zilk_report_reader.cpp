/*
 * Turns the text of a finished report back into a table and three figure panels. It moves through
 * the lines once, so the calls must follow the layout: head, split table, end of text.
 */
#include "programs/zilk/zilk_report_reader.h"

#include "programs/zilk/split_columns_reader.h"
#include "programs/zilk/split_file.h"
#include "programs/zilk/zilk_report.h"

namespace kelm::zilk {

ReadReport readZilkReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {reportTitle});
    // Needed before the table, whose expected heading depends on the number of taxa.
    const int taxa = taxonCountOf(lines, head.analysis);
    ResultTable table = readSplitTable(lines,
                                       {"split", "index", "conflict", "conflict_ptp", "conflict_mean", "support",
                                        "support_ptp", "support_mean"},
                                       resultsRule(), splitColumnsHeading(taxa) + resultsColumnsHead, taxa, 6,
                                       splitCountOf(lines, head.analysis));
    lines.expectEnd();

    ReadReport report;
    report.program = "zilk";
    report.settings = head.settingLines();
    report.figure.title = "ZILK: split conflict and support";
    // Column numbers count from 0 in the list above: 2, 4 and 3 are the conflict count, its mean
    // and its PTP.
    report.figure.panels = {splitStatisticPanel(table, 2, 4, 3, "conflict"),
                            splitStatisticPanel(table, 5, 7, 6, "support"),
                            splitPtpPanel(table, {3, 6}, {"conflict PTP", "support PTP"})};
    // Moved only after the panels have been built from it.
    report.tables.push_back(std::move(table));
    return report;
}

}  // namespace kelm::zilk
