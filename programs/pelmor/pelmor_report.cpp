/*
 * Writes the report as text lines: the head first, then the taxon rows with the closing rule and
 * the list of names. The model chooses the rule, the column heads and the last two columns of a
 * row, and these choices must agree within one report. readPelmorReport expects the same lines in
 * the same order, so a change of layout here needs one there too.
 */
#include "programs/pelmor/pelmor_report.h"

#include <algorithm>

#include "common/number_format.h"
#include "common/random.h"

namespace kelm::pelmor {

using namespace pelmor_layout;

namespace {

const std::string randomisedRule(randomisedRuleLength, '-');
const std::string jackknifeRule(jackknifeRuleLength, '-');

// The same rule stands above the heads, under them and after the last row, where it tells the
// reader that the rows have ended.
const std::string& tableRule(Model model) {
    return model == Model::noRandomisation ? jackknifeRule : randomisedRule;
}

// A share of the matrix count in per cent; a matrix without incompatibilities shares nothing.
double percentOf(double part, double whole) { return whole == 0.0 ? 0.0 : part * 100.0 / whole; }

int missingEntries(const SymbolMatrix& matrix, int taxon) {
    int missing = 0;
    for (int j = 0; j < matrix.characterCount; ++j) missing += matrix.state(taxon, j) == missingState;
    return missing;
}

}  // namespace

void writePelmorHead(TextWriter& report, const SymbolMatrix& matrix, const ReportSettings& settings,
                     std::int64_t matrixCount) {
    writeReportHead(report, reportTitle, settings.started);
    writeAnalysisSection(report, settings.dataName, matrix.taxonCount, matrix.characterCount,
                         matrix.headerText);
    beginSettings(report);
    if (settings.model == Model::noRandomisation) {
        // Has to stay the first settings line, because the reader tells the two kinds of report
        // apart by it.
        report.line(jackknifeLine);
    } else {
        report.line("First order jackknife and randomisation");
        report.line(settings.model == Model::equiprobable
                        ? "Randomisation using equiprobable character states"
                        : "Randomisation using empirical frequencies");
        report.line("Tail probabilities approximated by " + std::to_string(settings.trials) + " trials");
    }
    if (matrix.defaultSymbolsUsed) report.line(defaultSymbolsLine);
    report.line(matrix.codesGiven ? codesGivenLine : independentLine);
    // PELMOR's line ends in a space after the last number.
    if (matrix.anyMarked) {
        report.line(taxonListLine("Taxa excluded:", matrix.marked, matrix.taxonCount) + " ");
    }
    beginResults(report);
    report.line(matrixCountLabel + std::to_string(matrixCount));
    report.line();
    report.line(tableRule(settings.model));
    if (settings.model == Model::noRandomisation) {
        for (const char* head : jackknifeHead) report.line(head);
    } else {
        for (const char* head : randomisedHead) report.line(head);
    }
    report.line(tableRule(settings.model));
}

std::string taxonRow(const SymbolMatrix& matrix, const TaxonResult& taxon, std::int64_t matrixCount,
                     const ReportSettings& settings) {
    const int number = taxon.taxon + 1;
    // Pads numbers below 10, so that 7 and 12 end in the same column.
    std::string row = number < 10 ? "  " : " ";
    row += std::to_string(number) + "  ";

    const int missing = missingEntries(matrix, taxon.taxon);
    // With nothing missing the text is fixed, which also avoids a division when there are no
    // characters. Otherwise 3 missing entries of 40 give 7.50.
    row += missing > 0 ? fixedPoint(missing * 100.0 / matrix.characterCount, 5, 2) + "  " : " 0.00  ";

    row += wholeNumber(taxon.caused, 3) + "  ";
    const auto m = static_cast<double>(matrixCount);
    row += fixedPoint(percentOf(static_cast<double>(taxon.caused), m), 6, 3) + "  ";

    if (settings.model == Model::noRandomisation) {
        const auto taxa = static_cast<double>(matrix.taxonCount);
        const auto sum = static_cast<double>(taxon.secondOrderSum);
        // The sum is averaged over matrix.taxonCount, and the percentage relates that average to
        // the matrix count. With 10 taxa, a sum of 45 and a matrix count of 30, the columns show
        // 4.500 and 15.000.
        row += fixedPoint(sum / taxa, 8, 3) + " " + fixedPoint(percentOf(sum, taxa * m), 6, 3);
    } else {
        // The trials add to extremeCount whenever a random taxon causes no more incompatibilities
        // than the tested one, so ties count. The mean needs no division here, as each trial adds
        // its share already divided by the trials.
        row += fixedPoint(taxon.mean, 8, 3) + " " +
               fixedPoint(tailProbability(taxon.extremeCount, settings.trials), 8, settings.decimals);
    }
    return row;
}

void writeTaxonRowsAndList(TextWriter& report, const SymbolMatrix& matrix,
                           const JackknifeResult& result, const ReportSettings& settings) {
    for (const TaxonResult& taxon : result.taxa) {
        report.line(taxonRow(matrix, taxon, result.matrixCount, settings));
    }
    report.line(tableRule(settings.model));
    report.line();
    report.line(taxaHeading);
    for (int t = 0; t < matrix.taxonCount; ++t) {
        std::string name = matrix.names[static_cast<std::size_t>(t)];
        // Works on a copy and drops asterisks wherever they stand, so "A*b*" is listed as "Ab".
        name.erase(std::remove(name.begin(), name.end(), '*'), name.end());
        report.line(std::to_string(t + 1) + (t + 1 < 10 ? "  " : " ") + name);
    }
}

}  // namespace kelm::pelmor
