/*
 * Prints the settings and then the randomisation results as labelled lines. The labels come from
 * destrimo_layout, which the report reader matches too, so a change of wording, line order or
 * empty lines here has to be made there as well. The head is written before the trials run, the
 * results after them.
 */
#include "programs/destrimo/destrimo_report.h"

#include "common/number_format.h"

namespace kelm::destrimo {

using namespace destrimo_layout;

namespace {

// Ends with the empty line that the reader expects after every block, the between block included.
void writeCountAndMean(TextWriter& report, const CountResult& result) {
    report.line(countLabel + wholeNumber(result.observed, 5));
    report.line(meanLabel + fixedPoint(result.mean, 9, 3));
    report.line();
}

}  // namespace

void writeDestrimoHead(TextWriter& report, const std::string& dataName, const SymbolMatrix& matrix,
                       std::int32_t trials) {
    writeReportHead(report, reportTitle);
    writeAnalysisSection(report, dataName, matrix.taxonCount, matrix.characterCount,
                         matrix.headerText);
    beginSettings(report);
    report.line("PPTPs approximated by " + std::to_string(trials) + " random partition permutations");
    if (matrix.defaultSymbolsUsed) report.line(defaultSymbolsLine);
    beginResults(report);
}

void writePartitionResults(TextWriter& report, const PartitionResults& results, int decimals) {
    report.line(totalLabel + wholeNumber(results.total, 5));
    report.line();
    for (int k = 0; k < results.partitionCount; ++k) {
        // Partitions are stored from 0 but printed from 1.
        report.line(partitionLabel + std::to_string(k + 1) + withinLabel +
                    fixedPoint(results.withinTailProbability(k), 8, decimals));
        writeCountAndMean(report, results.within[static_cast<std::size_t>(k)]);
    }
    report.line(betweenLabel + fixedPoint(results.betweenTailProbability(), 9, decimals));
    writeCountAndMean(report, results.between);
}

}  // namespace kelm::destrimo
