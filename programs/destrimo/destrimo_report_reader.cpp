/*
 * Parses the report text strictly from top to bottom into a table, then draws the figure from that
 * table. Each partition block becomes a row, and the between block is added as the last row. Lines
 * are consumed in the order the writer prints them, so the two must change together.
 */
#include "programs/destrimo/destrimo_report_reader.h"


#include "programs/destrimo/destrimo_report.h"

namespace kelm::destrimo {

using namespace destrimo_layout;

namespace {

// The count and mean lines of a block and the empty line after them.
void readCountAndMean(ReportLines& lines, std::vector<std::string>& row) {
    row.push_back(numberAfter(lines, countLabel, "the block's incompatibility count"));
    row.push_back(numberAfter(lines, meanLabel, "the block's mean for random partitions"));
    lines.expect("", "an empty line after the block");
}

}  // namespace

ReadReport readDestrimoReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {reportTitle});
    const std::string total = numberAfter(lines, totalLabel, "the incompatibility count for the original data");
    lines.expect("", "an empty line");

    ResultTable table;
    table.columns = {"partition", "ptp", "observed", "random_mean"};
    std::int64_t previousPartition = 0;
    // The between line starts with "Between", so it ends the loop without being consumed.
    while (lines.peek().starts_with(partitionLabel)) {
        const std::string line = lines.take();
        const std::size_t at = line.find(withinLabel);
        if (at == std::string::npos) lines.fail("expected a partition's WCPPTP");
        // The number is the text between the two labels: "Partition 2 - WCPPTP = 0.0100" gives
        // "2".
        const std::string partition = line.substr(std::string_view(partitionLabel).size(),
                                                  at - std::string_view(partitionLabel).size());
        const auto ptp = words(std::string_view(line).substr(at + std::string_view(withinLabel).size()));
        if (!isPrintedNumber(partition) || ptp.size() != 1) lines.fail("expected a partition's number and WCPPTP");
        // The test after the loop takes previousPartition as the last partition number, so it
        // relies on this call to advance it.
        expectNextRow(lines, partition, previousPartition, true);
        printedNumber(lines, ptp[0]);
        // Cells hold the printed text; the count and the mean are appended next, which gives the
        // order of table.columns.
        std::vector<std::string> row = {partition, ptp[0]};
        readCountAndMean(lines, row);
        table.addRow(std::move(row));
    }
    std::vector<std::string> between = {"between", numberAfter(lines, betweenLabel, "the BCPPTP")};
    if (previousPartition < 2) lines.fail("expected two partitions or more before the between partitions");
    readCountAndMean(lines, between);
    lines.expectEnd();
    table.addRow(std::move(between));

    FigurePanel panel;
    panel.xLabel = "partition";
    panel.yLabel = "incompatibility count";
    panel.markedLabel = "PPTP <= 0.05";
    FigureSeries observed{"observed", SeriesStyle::bars, {}, {}, {}};
    FigureSeries mean{"random mean", SeriesStyle::dashes, {}, {}, {}};
    // Rows stand at x = 1, 2 and so on, so with three partitions the between row is at 4. Cells 1,
    // 2 and 3 are the PTP, the observed count and the random mean.
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const auto& row = table.rows[i];
        const auto x = static_cast<double>(i + 1);
        observed.x.push_back(x);
        observed.y.push_back(cellValue(row[2]));
        observed.marked.push_back(cellValue(row[1]) <= 0.05);
        mean.x.push_back(x);
        mean.y.push_back(cellValue(row[3]));
        panel.xTicks.emplace_back(x, row[0]);
    }
    panel.series = {std::move(observed), std::move(mean)};

    ReadReport report;
    report.program = "destrimo";
    report.settings = head.settingLines();
    report.settings.push_back(totalLabel + total);
    report.figure.title = "DESTRIMO: within and between partition conflict";
    report.figure.panels.push_back(std::move(panel));
    // The table is moved only now, since the figure above is built from its rows.
    report.tables.push_back(std::move(table));
    return report;
}

}  // namespace kelm::destrimo
