/*
 * Turns the text of a MOSKET report back into a table of character rows and a figure of their
 * probabilities. The lines are taken in the order writeMosketHead and writeCharacterRows put them
 * and checked against the same title, heads and row texts. The threshold printed among the
 * settings goes into the figure.
 */
#include "programs/mosket/mosket_report_reader.h"


#include "common/character_rows.h"
#include "common/report.h"
#include "programs/mosket/mosket_report.h"

namespace kelm::mosket {

namespace {

// The report threshold as printed in the settings; empty when the line is missing.
std::string reportThresholdOf(const ReportHead& head) {
    const std::string_view label = reportThresholdLabel;
    for (const auto& line : head.settings) {
        if (line.starts_with(label)) {
            // A labelled line counts only if exactly one printed number follows the label;
            // otherwise the search goes on.
            const auto w = words(std::string_view(line).substr(label.size()));
            if (w.size() == 1 && isPrintedNumber(w[0])) return w[0];
        }
    }
    return {};
}

}  // namespace

ReadReport readMosketReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {reportTitle});
    const std::string threshold = reportThresholdOf(head);
    if (threshold.empty()) lines.fail("the settings name no report threshold");
    lines.expect("", "an empty line above the column heads");
    for (const char* heading : resultsHead) lines.expect(heading, "the column heads of the results");
    lines.expect(closingRule, "the rule under the column heads");

    ReadReport report;
    report.program = "mosket";
    report.settings = head.settingLines();
    ResultTable table = readCharacterTable(lines,
                                           {"character", "kind", "equivalent_to", "observed", "expected",
                                            "probability", "minimum_probability", "minimum"},
                                           closingRule, uninformativeText, equivalentText, 5,
                                           false);  // rows below the threshold are left out
    lines.expectEnd();
    report.figure.title = "MOSKET: Le Quesne probabilities";
    // Column 5, counted from 0, is probability. The panel is built before the table is moved into
    // the report.
    report.figure.panels.push_back(probabilityPanel(table, 5, cellValue(threshold)));
    report.tables.push_back(std::move(table));
    return report;
}

}  // namespace kelm::mosket
