/*
 * Runs the split nesting test from the dialogue to the finished report. The answers and the matrix
 * are gathered first, the report head is written from them, and the trials then feed both the
 * progress line and a scratch file with one line of counts per matrix. The results table comes
 * last, built from what the trials returned and not from the scratch file.
 */
#include "programs/tusko/tusko.h"

#include <cstdio>
#include <string>

#include "common/dialogue.h"
#include "common/program_variant.h"
#include "common/random.h"
#include "common/report.h"
#include "programs/golven/nesting_matrix.h"
#include "programs/tusko/split_nesting.h"
#include "programs/tusko/tusko_report.h"
#include "programs/zilk/split_file.h"

namespace kelm::tusko {

void run(Console& console) {
    const ProgramVariant& variant = tuskoVariant();
    TextWriter scratch(scratchFileName);
    DataFile data = dataFileDialogue(console, variant, readBinaryHeader, true);
    SplitFile splitFile = splitFileDialogue(console, data.taxonCount);
    const std::string outputName =
        outputFileDialogue(console, variant, data, {splitFile.name, scratchFileName});
    ReportSettings settings;
    settings.dataName = data.name;
    settings.headerText = data.headerText;
    settings.trials = askTrials(console);

    NestingMatrix matrix = golven::readNestingRows(data.reader, data.taxonCount, data.characterCount);
    if (matrix.truncatedRecord != 0) truncatedDataStop(console, matrix.truncatedRecord);
    // The question is put only when the matrix has a missing entry; otherwise holdMissing stays
    // false and the report says nothing about it.
    if (matrix.hasMissingEntry()) {
        console.clearMessageWindow();
        settings.holdMissing = askYesNo(console, "Maintain original positions of missing entries? (y/n) ");
    }
    // The statements come from the same reader as the rows, so they are read after them.
    // Eligibility has to be marked before analyseSplits, whose counter takes its slots from
    // matrix.eligible.
    golven::readNestingStatements(data.reader, matrix, golven::StatementSet::codesOnly);
    golven::markEligible(matrix);

    TextWriter report(outputName);
    writeTuskoHead(report, matrix, splitFile, settings);

    const std::vector<std::string> splits = readAllSplits(splitFile, matrix.taxonCount);
    ProgressLine progress(console, "Running iteration ",
                          ScreenArea{19, variant.messageWindowRow, 60, screenRows}, CounterForm::countOnly);
    std::string line;
    const auto results = analyseSplits(
        matrix, splits, settings.holdMissing, settings.trials, randomSource(),
        [&](std::int64_t lineNumber, const std::vector<std::int32_t>& counts) {
            if (lineNumber > 1) progress.show(lineNumber - 1, settings.trials);
            line.clear();
            for (const std::int32_t count : counts) {
                line += std::to_string(count);
                line += ' ';
            }
            scratch.line(line);
        });
    writeSplitTable(report, splits, results, matrix.taxonCount, settings.trials);
    // The file is closed before it is removed, since some platforms refuse to delete an open file.
    scratch.close();
    std::remove(scratchFileName);
    closeReport(console, report, false, variant.completionMessage);
}

}  // namespace kelm::tusko
