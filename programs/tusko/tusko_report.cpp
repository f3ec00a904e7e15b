/*
 * Writes the report's head and its results table. The text is a fixed layout that the report
 * reader matches line by line, using the same title, rule length and column heads, so a change to
 * a row or heading has to be made with the reader in mind.
 */
#include "programs/tusko/tusko_report.h"

#include "common/number_format.h"
#include "common/program_variant.h"

namespace kelm::tusko {

namespace {
const std::string tableRule(tableRuleLength, '-');
}  // namespace

void writeTuskoHead(TextWriter& report, const NestingMatrix& matrix, const SplitFile& splits,
                    const ReportSettings& settings) {
    writeReportHead(report, reportTitle);
    writeSplitAnalysisSection(report, settings.dataName, matrix.taxonCount, matrix.characterCount,
                              settings.headerText, splits, " characters ");
    beginSettings(report);
    report.line("SNPTPs approximated by " + std::to_string(settings.trials) + " random data permutations");
    report.line(matrix.codesGiven ? codesGivenLine : independentLine);
    // Held taxa and held missing entries each add a line only when they apply, so the number of
    // settings lines varies.
    if (matrix.anyHeld) {
        report.line(taxonListLine("Taxa held constant:", matrix.held, matrix.taxonCount));
    }
    if (settings.holdMissing) report.line(missingHeldLine);
    beginResults(report);
}

std::string splitRow(const std::string& split, double index, const SplitResult& result,
                     std::int32_t trials) {
    const int decimals = tailProbabilityDecimals(trials, tuskoVariant().tailDecimalCap);
    std::string row = splitColumns(split, index);
    // Counts up to 9999 end in one column.
    if (result.observed < 1000) row += ' ';
    if (result.observed < 100) row += ' ';
    if (result.observed < 10) row += ' ';
    row += "   " + std::to_string(result.observed) + "    " +
           fixedPoint(tailProbability(result.extremeCount, trials), 8, decimals) + " " +
           fixedPoint(result.mean, 8, 3);
    return row;
}

void writeSplitTable(TextWriter& report, const std::vector<std::string>& splits,
                     const std::vector<SplitResult>& results, int taxonCount, std::int32_t trials) {
    // The powers are computed once and serve all rows. Over 4 taxa they are 8, 4, 2, 1, so the
    // split 0110 gets index 6.
    const std::vector<double> powers = powersOfTwo(taxonCount);
    report.line(tableRule);
    report.line(splitColumnsHeading(taxonCount) + resultsColumnsHead);
    report.line(tableRule);
    // Rows pair splits[s] with results[s], so both vectors must be in the same order and results
    // must be at least as long as splits.
    for (std::size_t s = 0; s < splits.size(); ++s) {
        report.line(splitRow(splits[s], splitIndex(splits[s], powers), results[s], trials));
    }
    report.line(tableRule);
}

}  // namespace kelm::tusko
