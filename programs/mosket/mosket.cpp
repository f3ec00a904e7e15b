/*
 * Carries one MOSKET run from the first question to the closing message. The answers hold the data
 * reader and the matrix, whose header the dialogue has already filled in; the rows and then the
 * trailing statements are read into that same matrix, and only then are the state counts taken.
 * The analysis results feed both the report rows and the optional new data set.
 */
#include "programs/mosket/mosket.h"

#include "common/number_format.h"
#include "common/program_variant.h"
#include "common/random.h"
#include "common/report.h"
#include "programs/mosket/mosket_analysis.h"
#include "programs/mosket/mosket_dialogue.h"
#include "programs/mosket/mosket_report.h"

namespace kelm::mosket {

void run(Console& console) {
    const ProgramVariant& variant = mosketVariant();
    DialogueAnswers answers = runDialogue(console);
    SymbolMatrix& matrix = answers.matrix;

    // The question sits in a callback, so the answer stays false unless readSymbolRows calls it.
    bool holdMissing = false;
    readSymbolRows(answers.data.reader, matrix, mosketSymbolFormat(), [&] {
        console.clearMessageWindow();
        holdMissing = askYesNo(console, "Maintain original positions of missing entries? (y/n) ");
    });
    if (matrix.truncatedTaxon != 0) truncatedDataStop(console, matrix.truncatedTaxon);
    readTrailingStatements(answers.data.reader, matrix, mosketSymbolFormat());
    const std::vector<StateCount> counts = countCharacterStates(matrix);

    ReportSettings settings;
    settings.dataName = answers.data.name;
    settings.trials = answers.trials;
    settings.decimals = tailProbabilityDecimals(answers.trials, variant.tailDecimalCap);
    settings.missingHeld = holdMissing;
    settings.reportThreshold = answers.reportThreshold;

    TextWriter report(answers.outputName);
    writeMosketHead(report, matrix, settings);

    Settings analysis;
    analysis.trials = answers.trials;
    analysis.selected = answers.selected;
    analysis.holdMissing = holdMissing;
    ProgressLine progress(console, "Analysing character ", ScreenArea{21, variant.messageWindowRow, 60, screenRows});
    const auto results = analyseCharacters(matrix, counts, analysis, randomSource(), [&](int k) {
        // k counts from 0, the screen from 1.
        progress.show(k + 1, matrix.characterCount);
    });
    writeCharacterRows(report, results, settings);

    if (answers.newDataSet) {
        TextWriter newData(answers.newDataName);
        // Rewinds the reader and goes through the file again, so nothing after this may depend on
        // the reader's position.
        writeNewDataSet(newData, answers.data.reader, matrix,
                        passingCharacters(results, answers.trials, answers.reportThreshold,
                                          answers.passThreshold));
        newData.close();
    }
    closeReport(console, report, true, variant.completionMessage);
}

}  // namespace kelm::mosket
