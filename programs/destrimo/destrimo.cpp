#include "programs/destrimo/destrimo.h"

#include "common/dialogue.h"
#include "common/number_format.h"
#include "common/program_variant.h"
#include "common/random.h"
#include "common/report.h"
#include "common/symbol_matrix.h"
#include "programs/destrimo/destrimo_report.h"
#include "programs/destrimo/partition_analysis.h"

namespace kelm::destrimo {

namespace {

// Without labels there is nothing to test. The stop has no question to go back to: Enter ends
// the run as Control-Break does, before the report is begun.
void stopWithoutParts(Console& console) {
    console.clearMessageWindow();
    console.writeLine("Input file error - parts command expected");
    console.writeLine("Press Control-Break to abort");
    finalStop(console);
}

}  // namespace

void run(Console& console) {
    const ProgramVariant& variant = destrimoVariant();
    const SymbolFormat& format = destrimoSymbolFormat();
    SymbolMatrix matrix;
    DataFile data = dataFileDialogue(console, variant, symbolHeaderReader(format, matrix), true);
    const std::string outputName = outputFileDialogue(console, variant, data);
    const std::int32_t trials = askTrials(console);

    readSymbolRows(data.reader, matrix, format);
    if (matrix.truncatedTaxon != 0) truncatedDataStop(console, matrix.truncatedTaxon);
    readTrailingStatements(data.reader, matrix, format);
    if (!matrix.partsGiven) stopWithoutParts(console);
    const std::vector<StateCount> counts = countCharacterStates(matrix);

    TextWriter report(outputName);
    writeDestrimoHead(report, data.name, matrix, trials);
    // On the screen the counter starts on the blank that ends the label, right after the colon.
    ProgressLine progress(console, "Running Iteration:",
                          ScreenArea{19, variant.messageWindowRow, 60, screenRows}, CounterForm::countOnly);
    const PartitionResults results =
        analysePartitions(matrix, counts, trials, randomSource(),
                          [&](std::int64_t trial) { progress.show(trial, trials); });
    writePartitionResults(report, results, tailProbabilityDecimals(trials, variant.tailDecimalCap));
    closeReport(console, report, false, variant.completionMessage);
}

}  // namespace kelm::destrimo
