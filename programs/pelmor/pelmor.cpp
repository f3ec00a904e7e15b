/*
 * Carries one run from the questions to the closed report. The dialogue leaves the matrix with its
 * header part; the symbol rows and then the trailing statements are taken from the same reader, so
 * these steps cannot change places. The state counts, the jackknife and the report then work on
 * the filled matrix.
 */
#include "programs/pelmor/pelmor.h"

#include <memory>

#include "common/number_format.h"
#include "common/program_variant.h"
#include "common/random.h"
#include "common/report.h"
#include "programs/pelmor/jackknife.h"
#include "programs/pelmor/pelmor_dialogue.h"
#include "programs/pelmor/pelmor_report.h"

namespace kelm::pelmor {

namespace {

// "Testing taxon t" for every taxon, and with randomisation "Iteration " and the trial number.
JackknifeProgress consoleProgress(Console& console, Model model, std::int32_t trials,
                                  std::unique_ptr<ProgressLine>& counter) {
    const int firstRow = pelmorVariant().messageWindowRow;
    // The callbacks refer to the console and to the caller's counter, so both must outlive the
    // returned object; the model, the row and the trial number are copied.
    JackknifeProgress progress;
    progress.taxonBegins = [&console, &counter, model, firstRow](int taxon) {
        const std::string heading = "Testing taxon " + std::to_string(taxon + 1);
        if (model == Model::noRandomisation) {
            console.clearMessageWindow();
            console.writeLine(heading);
            return;
        }
        // Each taxon gets a fresh line in place of the last. trialDone uses the counter without a
        // null check, so taxonBegins must have run first, as it does in the trials' fold at trial
        // 0.
        counter = std::make_unique<ProgressLine>(console, "Iteration ",
                                                 ScreenArea{11, firstRow + 1, 60, screenRows},
                                                 CounterForm::countOnly, heading);
    };
    progress.trialDone = [&counter, trials](int, std::int64_t trial) {
        counter->show(trial, trials);
    };
    return progress;
}

}  // namespace

void run(Console& console) {
    const ProgramVariant& variant = pelmorVariant();
    DialogueAnswers answers = runDialogue(console);
    SymbolMatrix& matrix = answers.matrix;
    readSymbolRows(answers.data.reader, matrix, pelmorSymbolFormat());
    if (matrix.truncatedTaxon != 0) truncatedDataStop(console, matrix.truncatedTaxon);
    readTrailingStatements(answers.data.reader, matrix, pelmorSymbolFormat());
    const std::vector<StateCount> counts = countCharacterStates(matrix);

    ReportSettings settings;
    // Taken before the jackknife, since the report is only written once that has ended.
    settings.started = ReportTime::now();
    settings.dataName = answers.data.name;
    settings.model = answers.model;
    settings.trials = answers.trials;
    settings.decimals = tailProbabilityDecimals(answers.trials, variant.tailDecimalCap);

    std::unique_ptr<ProgressLine> counter;
    const JackknifeResult result =
        jackknife(matrix, counts, answers.model, answers.trials, randomSource(),
                  consoleProgress(console, answers.model, answers.trials, counter));

    TextWriter report(answers.outputName);
    writePelmorHead(report, matrix, settings, result.matrixCount);
    writeTaxonRowsAndList(report, matrix, result, settings);
    closeReport(console, report, false, variant.completionMessage);
}

}  // namespace kelm::pelmor
