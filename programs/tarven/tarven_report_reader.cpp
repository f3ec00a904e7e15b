/*
 * Parses a finished TARVEN report back into settings, one table and a figure. All steps advance
 * the same ReportLines, so they must run in the order the writer used: head, column heads, rule,
 * character lines, end. The mode of a character is not printed and is worked out from its
 * denominator.
 */
#include "programs/tarven/tarven_report_reader.h"

#include <cstdint>

#include "common/character_rows.h"
#include "common/report.h"
#include "programs/tarven/tarven_report.h"

namespace kelm::tarven {

namespace {

// "Approximation by     1000 random character permutations": the trial count as printed.
std::string trialsOf(const ReportHead& head) {
    // The first matching line wins; without one the empty result makes the caller fail.
    for (const auto& line : head.settings) {
        const auto w = words(line);
        if (w.size() == 6 && w[0] == "Approximation" && isPrintedNumber(w[2])) return w[2];
    }
    return {};
}

}  // namespace

ReadReport readTarvenReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {reportTitle});
    const std::string trials = trialsOf(head);
    if (trials.empty()) lines.fail("the settings name no trial count");
    for (const char* heading : resultsHead) lines.expect(heading, "the column heads of the results");
    lines.expect(closingRule, "the rule under the column heads");

    ReadReport report;
    report.program = "tarven";
    report.settings = head.settingLines();
    ResultTable table = readCharacterTable(lines,
                                           {"character", "kind", "equivalent_to", "observed", "expected",
                                            "probability", "minimum_probability", "minimum", "denominator"},
                                           closingRule, uninformativeText, equivalentText, 6, true);
    // The probabilities' denominator: the number of arrangements when they are at most the
    // trials (exact), else the trials + 1 (approximate).
    table.columns.push_back("mode");
    const std::int64_t trialCount = printedWholeNumber(lines, trials);
    // The upper limit matches the 32-bit trial count of the writer's settings. The sum below is
    // made in 64 bits, so adding one cannot overflow.
    if (trialCount < 1 || trialCount > INT32_MAX) lines.fail("the settings name no trial count");
    const std::string approximate = std::to_string(trialCount + 1);
    for (auto& row : table.rows) {
        // With 1000 trials a denominator of 1001 means approximate, while 252 or 1000 means exact,
        // as an exact count never exceeds the trials. Rows that were not tested get an empty cell,
        // which keeps them as long as the column list.
        row.push_back(row[1] != "tested" ? "" : row[8] == approximate ? "approximate" : "exact");
    }
    lines.expectEnd();
    report.figure.title = "TARVEN: Le Quesne probabilities";
    // Columns 5 and 0 are probability and character. The panel has to be built before the table is
    // moved away.
    report.figure.panels.push_back(probabilityPanel(table, 5, 0));
    report.tables.push_back(std::move(table));
    return report;
}

}  // namespace kelm::tarven
