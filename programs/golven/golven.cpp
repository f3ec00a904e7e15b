#include "programs/golven/golven.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "common/dialogue.h"
#include "common/program_variant.h"
#include "common/random.h"
#include "common/report.h"
#include "programs/golven/golven_analysis.h"
#include "programs/golven/golven_report.h"

namespace kelm::golven {

namespace {

// Clears row `row` of the message window (on a terminal) and leaves the cursor at the start
// of row `row - 1`, where the refusal goes.
void clearRefusalRows(Console& console, int row) {
    if (!console.isTerminal()) return;
    const int first = console.messageWindowRow();
    console.setWindow(ScreenArea{1, first + row - 1, screenColumns, first + row - 1});
    console.clearWindow();
    console.setWindow(ScreenArea{1, first, screenColumns, screenRows});
    console.moveTo(1, row - 1);
}

}  // namespace

Treatment askTreatment(Console& console) {
    console.clearMessageWindow();
    console.writeLine("Partition detected - Select Treatment");
    console.writeLine("     0 - Ignore");
    console.writeLine("     1 - Randomly permute both partitions ");
    console.writeLine("     2 - Hold Partition 1 constant");
    console.writeLine("     3 - Hold Partition 2 constant");
    while (true) {
        console.write("Enter your selection : ");
        std::istringstream line(console.readLine());
        std::string text;
        line >> text;
        const auto choice = parseWholeNumber(text);
        if (choice && *choice >= 0 && *choice <= 3) return static_cast<Treatment>(*choice);
        clearRefusalRows(console, 7);
        console.writeLine("You must enter an integer: 0, 1, 2 or 3");
    }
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
    if (matrix.hasMissingEntry()) {
        console.clearMessageWindow();
        settings.holdMissing = askYesNo(console, "Maintain original positions of missing entries? (y/n) ");
    }
    readNestingStatements(data.reader, matrix, StatementSet::codesAndParts,
                          [&] { settings.treatment = askTreatment(console); });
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
    scratch.close();
    std::remove(scratchFileName);
    closeReport(console, report, false, variant.completionMessage);
}

}  // namespace kelm::golven
