#include "programs/zilk/zilk_report_reader.h"

#include "programs/zilk/split_columns_reader.h"
#include "programs/zilk/split_file.h"
#include "programs/zilk/zilk_report.h"

namespace kelm::zilk {

ReadReport readZilkReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {reportTitle});
    const int taxa = taxonCountOf(lines, head.analysis);
    lines.expect(resultsRule(), "the rule above the column heads");
    lines.expect(splitColumnsHeading(taxa) + resultsColumnsHead, "the column heads of the results");
    lines.expect(resultsRule(), "the rule under the column heads");

    ResultTable table;
    table.columns = {"split", "index", "conflict", "conflict_ptp", "conflict_mean",
                     "support", "support_ptp", "support_mean"};
    for (std::string line = lines.take(); line != resultsRule(); line = lines.take()) {
        const SplitColumnsText columns = readSplitColumns(lines, line, taxa);
        if (columns.rest.size() != 6) lines.fail("expected six numbers after a split's index");
        std::vector<std::string> cells = {columns.split, columns.index};
        cells.insert(cells.end(), columns.rest.begin(), columns.rest.end());
        table.addRow(std::move(cells));
    }

    ReadReport report;
    report.program = "zilk";
    report.settings = head.analysis;
    report.settings.insert(report.settings.end(), head.settings.begin(), head.settings.end());
    report.figure.title = "ZILK: split conflict and support";
    report.figure.panels = {splitStatisticPanel(table, 2, 4, 3, "conflict"),
                            splitStatisticPanel(table, 5, 7, 6, "support"),
                            splitPtpPanel(table, {3, 6}, {"conflict PTP", "support PTP"})};
    report.tables.push_back(std::move(table));
    return report;
}

}  // namespace kelm::zilk
