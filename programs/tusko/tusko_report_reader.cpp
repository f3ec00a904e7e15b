/*
 * Parses a report's text in the order it was written, head, table, end, and turns it into
 * settings, a table and a figure with two panels. The expected rule and heading are rebuilt from
 * the writer's own constants and the taxon count found in the analysis section.
 */
#include "programs/tusko/tusko_report_reader.h"

#include "programs/tusko/tusko_report.h"
#include "programs/zilk/split_columns_reader.h"
#include "programs/zilk/split_file.h"

namespace kelm::tusko {

ReadReport readTuskoReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {reportTitle});
    const int taxa = taxonCountOf(lines, head.analysis);
    ResultTable table = readSplitTable(lines, {"split", "index", "nesting", "ptp", "random_mean"},
                                       std::string(tableRuleLength, '-'),
                                       splitColumnsHeading(taxa) + resultsColumnsHead, taxa, 3,
                                       splitCountOf(lines, head.analysis));
    lines.expectEnd();

    ReadReport report;
    report.program = "tusko";
    report.settings = head.settingLines();
    report.figure.title = "TUSKO: a priori split nesting";
    // The numbers are positions in the column list above: 2 nesting, 3 ptp, 4 random_mean. The
    // panels are built before the table is moved into the report.
    report.figure.panels = {splitStatisticPanel(table, 2, 4, 3, "nesting count"),
                            splitPtpPanel(table, {3}, {"SNPTP"})};
    report.tables.push_back(std::move(table));
    return report;
}

}  // namespace kelm::tusko
