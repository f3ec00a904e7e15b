/*
 * Lays out the split report: the head with its settings, the framed column heads, then one row per
 * split. readZilkReport matches the title, rule and heading through the same constants and
 * functions, and names its columns in the order splitRow writes them, so a change of layout here
 * has to be carried over there.
 */
#include "programs/zilk/zilk_report.h"

#include "common/number_format.h"

namespace kelm::zilk {

// The same string stands above the column heads, below them and, written by run, after the last
// row.
std::string resultsRule() { return std::string(69, '-'); }

void writeZilkHead(TextWriter& report, const SymbolMatrix& matrix, const SplitFile& splits,
                   const ReportSettings& settings) {
    writeReportHead(report, reportTitle);
    writeSplitAnalysisSection(report, settings.dataName, matrix.taxonCount, matrix.characterCount,
                              matrix.headerText, splits, " characters; ");
    beginSettings(report);
    report.line("SS- and SCZILKs approximated by " + std::to_string(settings.trials) +
                " random split permutations");
    if (matrix.defaultSymbolsUsed) report.line(defaultSymbolsLine);
    report.line(settings.comparableOnly ? "Compatible comparable splits ignored"
                                        : "All comparable splits used");
    if (matrix.defaultSymbolsUsed) report.line("Default settings used");
    if (settings.holdMissing) report.line("Missing entries of Partial Splits held constant");
    beginResults(report);
    report.line(resultsRule());
    report.line(splitColumnsHeading(matrix.taxonCount) + resultsColumnsHead);
    report.line(resultsRule());
}

std::string splitRow(const SplitResult& result, const ReportSettings& settings) {
    const std::int32_t conflicts = result.observedConflicts;
    std::string row = splitColumns(result.row, result.index);
    // Pads the count to three places, so 7 and 42 line up with 100; a count of 1000 or more pushes
    // the rest of the row to the right.
    if (conflicts < 10) row += ' ';
    if (conflicts < 100) row += ' ';
    const int d = settings.decimals;
    // Both tail probabilities take their decimals from the settings, while the means and the
    // support have fixed ones.
    return row + " " + std::to_string(conflicts) + " " +
           fixedPoint(tailProbability(result.conflictExtremes, settings.trials), 8, d) + " " +
           fixedPoint(result.conflictMean, 8, 2) + " " + fixedPoint(result.observedSupport, 8, 4) +
           " " + fixedPoint(tailProbability(result.supportExtremes, settings.trials), 8, d) + " " +
           fixedPoint(result.supportMean, 8, 4);
}

}  // namespace kelm::zilk
