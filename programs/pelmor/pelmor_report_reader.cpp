/*
 * Parses a report strictly from top to bottom and turns it into a table and a figure. The first
 * settings line decides which layout is expected, and that choice governs the rules, the heads,
 * the column names and the panel. Taxon names come after the rows in the text, so the rows are
 * stored with an empty name cell that is filled once the list has been read.
 */
#include "programs/pelmor/pelmor_report_reader.h"

#include <map>

#include "programs/pelmor/pelmor_report.h"

namespace kelm::pelmor {

using namespace pelmor_layout;

namespace {

// Takes rows that already have the name cell: 0 is the taxon, 3 the incompatibilities caused, 5
// the random mean or the second order mean, and 6 the probability or the second order percentage.
FigurePanel causedPanel(const ResultTable& table, bool randomised) {
    FigurePanel panel;
    panel.xLabel = "taxon";
    panel.yLabel = "incompatibilities caused";
    panel.markedLabel = "P <= 0.05";
    FigureSeries caused{randomised ? "caused" : "caused (1st order)", SeriesStyle::bars, {}, {}, {}};
    FigureSeries other{randomised ? "random mean" : "mean caused (2nd order)", SeriesStyle::dashes, {}, {}, {}};
    for (const auto& row : table.rows) {
        const double taxon = cellValue(row[0]);
        caused.x.push_back(taxon);
        caused.y.push_back(cellValue(row[3]));
        // Compares the probability as printed, and 0.05 itself is marked. Without randomisation
        // cell 6 is a percentage, so marked stays empty.
        if (randomised) caused.marked.push_back(cellValue(row[6]) <= 0.05);
        other.x.push_back(taxon);
        other.y.push_back(cellValue(row[5]));
    }
    panel.series = {std::move(caused), std::move(other)};
    return panel;
}

}  // namespace

ReadReport readPelmorReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {reportTitle});
    // The whole line must match, including its final space; any other first line, or no settings
    // at all, is taken as a randomised report.
    const bool randomised = head.settings.empty() || head.settings.front() != jackknifeLine;
    const std::string countLine = lines.take();
    if (!countLine.starts_with(matrixCountLabel)) lines.fail("expected the matrix incompatibility count");
    const auto count = words(std::string_view(countLine).substr(std::string_view(matrixCountLabel).size()));
    if (count.size() != 1) lines.fail("expected the matrix incompatibility count");
    printedNumber(lines, count[0]);
    lines.expect("", "an empty line");
    // Built from the lengths the writer uses, 44 or 42 dashes, and needed again below to recognise
    // the end of the rows.
    const std::string rule(randomised ? randomisedRuleLength : jackknifeRuleLength, '-');
    lines.expect(rule, "the rule above the column heads");
    if (randomised) {
        for (const char* heading : randomisedHead) lines.expect(heading, "the column heads of the results");
    } else {
        for (const char* heading : jackknifeHead) lines.expect(heading, "the column heads of the results");
    }
    lines.expect(rule, "the rule under the column heads");

    ResultTable table;
    table.columns = {"taxon", "name", "missing_percent", "caused", "caused_percent"};
    if (randomised) {
        table.columns.insert(table.columns.end(), {"random_mean", "p"});
    } else {
        table.columns.insert(table.columns.end(), {"second_order_caused", "second_order_percent"});
    }
    std::int64_t previousTaxon = 0;  // excluded taxa have no row
    for (std::string line = lines.take(); line != rule; line = lines.take()) {
        auto cells = words(line);
        if (cells.size() != 6) lines.fail("expected six numbers in a taxon's row");
        for (const auto& cell : cells) printedNumber(lines, cell);
        expectNextRow(lines, cells[0], previousTaxon, false);
        // The empty name goes in after the taxon number, making seven cells to match the seven
        // columns.
        cells.insert(cells.begin() + 1, "");
        table.addRow(std::move(cells));
    }
    lines.expect("", "an empty line above the taxon list");
    lines.expect(taxaHeading, "the taxon list");
    std::map<std::string, std::string> names;
    const int taxa = taxonCountOf(lines, head.analysis);
    // The list must number every taxon from 1 without gaps, including those that have no row.
    for (int t = 1; t <= taxa; ++t) {
        const std::string line = lines.take();
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos || line.substr(0, blank) != std::to_string(t)) {
            lines.fail("expected taxon " + std::to_string(t) + " of the taxon list");
        }
        // The name starts at the first character after the blanks and may hold blanks itself: "3
        // Rosa alba" gives "3" and "Rosa alba". If only blanks follow the number, the name is
        // empty.
        names[line.substr(0, blank)] = line.substr(line.find_first_not_of(' ', blank) == std::string::npos
                                                       ? line.size()
                                                       : line.find_first_not_of(' ', blank));
    }
    lines.expectEnd();
    for (auto& row : table.rows) {
        const auto name = names.find(row[0]);
        // Reached when a row's number lies outside the list, such as 12 with 10 taxa.
        if (name == names.end()) lines.fail("the taxon list lacks taxon " + row[0]);
        row[1] = name->second;
    }

    ReadReport report;
    report.program = "pelmor";
    report.settings = head.settingLines();
    report.settings.push_back(countLine);
    report.figure.title = "PELMOR: incompatibilities caused by each taxon";
    // The panel reads the table, so it must be built before the table is moved into the report.
    report.figure.panels.push_back(causedPanel(table, randomised));
    report.tables.push_back(std::move(table));
    return report;
}

}  // namespace kelm::pelmor
