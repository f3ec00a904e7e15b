/*
 * Writes MOSKET's report and the new data set. The run writes the head before the analysis and the
 * character rows after it; both work from one ReportSettings, so the printed threshold and trial
 * count belong to the rows below them. readMosketReport checks the title, column heads and rules
 * against the same constants, so a change of layout here needs one there.
 */
#include "programs/mosket/mosket_report.h"

#include <algorithm>

#include "common/dialogue.h"
#include "common/number_format.h"
#include "common/parallel.h"

namespace kelm::mosket {

void writeMosketHead(TextWriter& report, const SymbolMatrix& matrix,
                     const ReportSettings& settings) {
    writeReportHead(report, reportTitle);
    writeAnalysisSection(report, settings.dataName, matrix.taxonCount, matrix.characterCount,
                         matrix.headerText);
    beginSettings(report);
    report.line(approximationLine(settings.trials));
    if (matrix.defaultSymbolsUsed) report.line(defaultSymbolsLine);
    report.line(matrix.codesGiven ? codesGivenLine : independentLine);
    if (matrix.anyMarked) {
        report.line(taxonListLine("Taxa held constant:", matrix.marked, matrix.taxonCount));
    }
    if (settings.missingHeld) report.line(missingHeldLine);
    // Printed rounded, while the rows are chosen by the unrounded threshold.
    report.line(reportThresholdLabel + fixedPoint(settings.reportThreshold, 5, 4));
    beginResults(report);
    report.line();
    for (const char* head : resultsHead) report.line(head);
    report.line(closingRule);
}

std::string characterRow(int k, const CharacterResult& result, const ReportSettings& settings) {
    std::string row = wholeNumber(k + 1, 4) + " :";
    switch (result.kind) {
    case CharacterKind::uninformative:
        return row + uninformativeText;
    case CharacterKind::equivalent:
        return row + equivalentText + std::to_string(result.equivalentTo + 1);
    default:
        break;
    }
    // Only tested characters get here from writeCharacterRows, since isReported drops those not
    // selected.
    const int d = settings.decimals;
    return row + wholeNumber(result.observed, 4) + "    " +
           fixedPoint(result.expected(settings.trials), 8, 2) + "   " +
           fixedPoint(result.probability(settings.trials), 8, d) + "      " +
           fixedPoint(result.minimumProbability(settings.trials), 8, d) + "    " +
           wholeNumber(result.minimum, 3);
}

void writeCharacterRows(TextWriter& report, const std::vector<CharacterResult>& results,
                        const ReportSettings& settings) {
    // Formatted on all cores, written in order.
    std::vector<std::string> rows(results.size());
    // Each call writes only its own string, so no lock is needed.
    parallelFor(results.size(), [&](std::size_t k, unsigned) {
        if (isReported(results[k], settings.trials, settings.reportThreshold)) {
            rows[k] = characterRow(static_cast<int>(k), results[k], settings);
        }
    });
    for (std::size_t k = 0; k < results.size(); ++k) {
        if (isReported(results[k], settings.trials, settings.reportThreshold)) report.line(rows[k]);
    }
}

void writeNewDataSet(TextWriter& out, TextReader& data, const SymbolMatrix& matrix,
                     const std::vector<bool>& passes) {
    // The file is read a second time for the taxon names and the blanks between states. The two
    // integers are the old counts, written anew below; the rest of the header line is carried
    // over.
    data.rewind();
    data.tryReadInteger();
    data.tryReadInteger();
    const std::string rest = data.readToLineEnd(maxHeaderTextLength);
    data.skipLine();
    const auto passing = std::count(passes.begin(), passes.end(), true);
    out.line(std::to_string(matrix.taxonCount) + " " + std::to_string(passing) + " " + rest);

    std::string row, blanks;
    for (int t = 0; t < matrix.taxonCount; ++t) {
        const TaxonName name = readTaxonName(data);
        row = name.text;
        row.push_back(name.terminator != 0 ? name.terminator : ' ');
        for (int k = 0; k < matrix.characterCount; ++k) {
            blanks.clear();
            // Every state is read, passing or not, to stay in step with the file. Its blanks are
            // kept even when the state is dropped: 01 10 with the first and third characters
            // passing gives 0, a space and 1.
            readStateCharacter(data, &blanks);
            row.append(blanks.size(), ' ');
            if (passes[static_cast<std::size_t>(k)]) row.push_back(matrix.state(t, k));
        }
        // Rows are separated by single line ends; none follows the last.
        out.write(t == 0 ? row : "\n" + row);
    }
}

}  // namespace kelm::mosket
