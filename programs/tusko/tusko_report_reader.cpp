#include "programs/tusko/tusko_report_reader.h"

#include "programs/tusko/tusko_report.h"
#include "programs/zilk/split_columns_reader.h"
#include "programs/zilk/split_file.h"

namespace kelm::tusko {

ReadReport readTuskoReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {reportTitle});
    const int taxa = taxonCountOf(lines, head.analysis);
    const std::string rule(tableRuleLength, '-');
    lines.expect(rule, "the rule above the column heads");
    lines.expect(splitColumnsHeading(taxa) + resultsColumnsHead, "the column heads of the results");
    lines.expect(rule, "the rule under the column heads");

    ResultTable table;
    table.columns = {"split", "index", "nesting", "ptp", "random_mean"};
    for (std::string line = lines.take(); line != rule; line = lines.take()) {
        const SplitColumnsText columns = readSplitColumns(lines, line, taxa);
        if (columns.rest.size() != 3) lines.fail("expected three numbers after a split's index");
        std::vector<std::string> cells = {columns.split, columns.index};
        cells.insert(cells.end(), columns.rest.begin(), columns.rest.end());
        table.addRow(std::move(cells));
    }

    ReadReport report;
    report.program = "tusko";
    report.settings = head.analysis;
    report.settings.insert(report.settings.end(), head.settings.begin(), head.settings.end());
    report.figure.title = "TUSKO: a priori split nesting";
    report.figure.panels = {splitStatisticPanel(table, 2, 4, 3, "nesting count"),
                            splitPtpPanel(table, {3}, {"SNPTP"})};
    report.tables.push_back(std::move(table));
    return report;
}

}  // namespace kelm::tusko
