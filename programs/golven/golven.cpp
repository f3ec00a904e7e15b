/*
 * Takes a run from the questions at the console to the closed report. The data file's reader is
 * consumed in order, matrix rows first and statements after, and the answers gathered on the way
 * fill the settings that the report head prints. The head is written before the trials and the
 * sections after them, while each trial's counts also go to a scratch file that is removed at the
 * end.
 */
#include "programs/golven/golven.h"

#include <cstdio>
#include <string>

#include "common/dialogue.h"
#include "common/program_variant.h"
#include "common/random.h"
#include "common/report.h"
#include "programs/golven/golven_analysis.h"
#include "programs/golven/golven_report.h"

namespace kelm::golven {

// The number chosen is cast straight to the enumeration, so the menu order, the enumerator values
// and the rows of treatmentSections must agree: 2 holds partition 1.
Treatment askTreatment(Console& console) {
    return static_cast<Treatment>(askMenuChoice(console,
                                                {"Partition detected - Select Treatment", "     0 - Ignore",
                                                 "     1 - Randomly permute both partitions ",
                                                 "     2 - Hold Partition 1 constant",
                                                 "     3 - Hold Partition 2 constant"},
                                                0, 3, "You must enter an integer: 0, 1, 2 or 3"));
}

void run(Console& console) {
    const ProgramVariant& variant = golvenVariant();
    TextWriter scratch(scratchFileName);
    DataFile data = dataFileDialogue(console, variant, readBinaryHeader, true);
    const std::string outputName = outputFileDialogue(console, variant, data, {scratchFileName});
    ReportSettings settings;
    settings.dataName = data.name;
    settings.headerText = data.headerText;
    settings.trials = askTrials(console);

    NestingMatrix matrix = readNestingRows(data.reader, data.taxonCount, data.characterCount);
    if (matrix.truncatedRecord != 0) truncatedDataStop(console, matrix.truncatedRecord);
    // Without a missing entry the question is skipped and holdMissing stays false.
    if (matrix.hasMissingEntry()) {
        console.clearMessageWindow();
        settings.holdMissing = askYesNo(console, "Maintain original positions of missing entries? (y/n) ");
    }
    // The treatment keeps its default, ignore, unless the callback runs.
    readNestingStatements(data.reader, matrix, StatementSet::codesAndParts,
                          [&] { settings.treatment = askTreatment(console); });
    // Must come before the analysis, whose counter gives slots to eligible characters alone.
    markEligible(matrix);

    TextWriter report(outputName);
    writeGolvenHead(report, matrix, settings);

    GolvenSettings analysis;
    analysis.treatment = settings.treatment;
    analysis.holdMissing = settings.holdMissing;
    analysis.trials = settings.trials;
    ProgressLine progress(console, "Running iteration:",
                          ScreenArea{19, variant.messageWindowRow, 60, screenRows}, CounterForm::countOnly);
    std::string line;  // reused: no allocation a trial
    const GolvenResult result = analyseNesting(
        matrix, analysis, randomSource(), [&](std::int64_t trial, const NestingCounts& counts) {
            progress.show(trial, settings.trials);
            line.clear();
            for (const std::int32_t value : {counts.total, counts.slot1, counts.slot2, counts.slot3}) {
                if (!line.empty()) line += ' ';
                line += std::to_string(value);
            }
            scratch.line(line);
        });
    console.clearMessageWindow();
    console.writeLine("Summing");
    writeSections(report, result, settings);
    // Closed before removal, since some platforms refuse to delete an open file.
    scratch.close();
    std::remove(scratchFileName);
    closeReport(console, report, false, variant.completionMessage);
}

}  // namespace kelm::golven
