/*
 * Writes the ranking report as fixed lines of text that readRankingReport can take apart again.
 * The head, the matrix statistics line and the results are separate calls and must come in that
 * order; writeRankingResults then puts out the character table, the averages, the iterations and
 * the core set. The empty lines between these parts belong to the layout, since the reader ends
 * its lists on them. Deleted and core characters count from 0 in the results and from 1 in the
 * text.
 */
#include "programs/strumvel/ranking_report.h"

#include <string>

#include "common/number_format.h"

namespace kelm {

using namespace ranking_layout;

namespace {

constexpr int coreNumbersPerLine = 16;

// Adds 1 to each 0-based index and leaves a space after each number: {2, 6} gives "3 7 ".
std::string characterNumbers(const std::vector<int>& characters) {
    std::string text;
    for (const int c : characters) text += std::to_string(c + 1) + " ";
    return text;
}

void writeCharacterTable(TextWriter& report, const RankingResult& result) {
    report.line();
    for (const char* head : tableHead) report.line(head);
    report.line(std::string(tableRuleLength, '-'));
    for (std::size_t i = 0; i < result.firstPass.size(); ++i) {
        const CharacterStatistics& s = result.firstPass[i];
        report.line(wholeNumber(static_cast<std::int64_t>(i + 1), 3) + "    " +
                    wholeNumber(s.observed, 3) + " " + "   " + fixedPoint(s.expected, 8, 4) +
                    "   " + fixedPoint(s.ccsr, 8, 4) + "   " + fixedPoint(s.normalDeviate, 8, 4));
    }
}

void writeAverages(TextWriter& report, const RankingResult& result) {
    const std::string rule(averagesRuleLength, '-');
    // This empty line ends the character table for the reader.
    report.line();
    report.line(rule);
    report.line(averagesHeading);
    report.line(" Obs =" + fixedPoint(result.meanObserved, 8, 4) + " CCSR = " +
                fixedPoint(result.meanCcsr, 6, 4) + "  Normal Deviate =" +
                fixedPoint(result.meanDeviate, 8, 4));
    report.line(rule);
    report.line();
    report.line(iterationsHeading);
    report.line();
}

void writeIteration(TextWriter& report, RankingCriterion criterion,
                    const RankingIteration& iteration) {
    const char* label = criterion == RankingCriterion::ccsr ? ccsrLabel : deviateLabel;
    // The numbers end in a space and the label starts with one, so two spaces meet: "2 - Deleted
    // Character(s): 3 7  CCSR = 1.2500".
    report.line(std::to_string(iteration.number) + deletedLabel +
                characterNumbers(iteration.deleted) + label + fixedPoint(iteration.selected, 6, 4));
    report.line(reducedDeviateLabel + fixedPoint(iteration.reducedDeviate, 6, 4) + ccsrLabel +
                fixedPoint(iteration.reducedCcsr, 6, 4));
    report.line(weightLabel + std::to_string(iteration.weight));
}

void writeCoreSet(TextWriter& report, const RankingResult& result) {
    // Ends the list of iterations for the reader.
    report.line();
    report.line(coreSetLabel + std::to_string(result.coreSet.size()) + " Compatible Characters");
    for (std::size_t k = 0; k < result.coreSet.size(); ++k) {
        report.write(std::to_string(result.coreSet[k] + 1) + " ");
        // A full line gets its line end here and the write after the loop adds another, so 16, 32
        // or 0 characters leave an empty line, while 17 give a line of 16 and a line of 1. The
        // reader allows for both.
        if ((k + 1) % coreNumbersPerLine == 0) report.write("\n");
    }
    report.write("\n");
    report.line(coreMeanLabel +
                fixedPoint(result.coreMeanFirstCcsr, 6, 4));
    report.line(coreWeightLabel +
                std::to_string(result.coreWeight));
}

}  // namespace

void writeRankingHead(TextWriter& report, const MatricesFile& matrices, RankingCriterion criterion,
                      const ReportTime& time) {
    writeReportHead(report, titleLine, time);
    report.line(criterion == RankingCriterion::ccsr ? ccsrTitleLine : deviateTitleLine);
    report.line();
    report.line("*** ANALYSIS ***");
    report.line();
    report.line(std::to_string(matrices.taxonCount) + " taxa " +
                std::to_string(matrices.characterCount) + " characters ");
    report.line(matrices.headerText);
    beginSettings(report);
    if (matrices.codesGiven) report.line("Interdependence of characters recognised");
    report.line(matrices.polar ? "Characters are polar" : "Characters are non-polar");
    if (matrices.constraintGiven) {
        std::string line = "Constraint of " + std::to_string(matrices.constraints.size()) +
                           " characters : ";
        // These numbers already count from 1 and are shown as given, including those outside the
        // matrix that the ranking ignores.
        for (const std::int64_t c : matrices.constraints) line += std::to_string(c) + " ";
        report.line(line);
    }
    beginResults(report);
}

void writeMatrixStatisticsLine(TextWriter& report, const MatricesFile& matrices) {
    report.line(matrices.ccsrLine + " " + matrices.deviateLine);
    // Together with the empty line that opens the character table, this makes the two that the
    // reader expects.
    report.line();
}

void writeRankingResults(TextWriter& report, RankingCriterion criterion,
                         const RankingResult& result) {
    writeCharacterTable(report, result);
    writeAverages(report, result);
    for (const RankingIteration& iteration : result.iterations) {
        writeIteration(report, criterion, iteration);
    }
    writeCoreSet(report, result);
}

std::string iterationConsoleLine(const RankingIteration& iteration) {
    return "Iteration " + std::to_string(iteration.number) + " Deleting Character(s) " +
           characterNumbers(iteration.deleted);
}

}  // namespace kelm
