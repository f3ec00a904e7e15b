/*
 * Runs one whole split test, from the questions to the closed report. The dialogue hands over the
 * matrix header, the split file and the options; the symbol rows then go into the same matrix, and
 * the character weights come from it. analyseSplits drives the output through hooks: a new split
 * empties the scratch file and starts a fresh progress line, each pass adds a scratch line, and a
 * finished split adds its report row.
 */
#include "programs/zilk/zilk.h"

#include <cstdio>
#include <optional>

#include "common/multistate_compatibility.h"
#include "common/number_format.h"
#include "common/program_variant.h"
#include "common/random.h"
#include "common/report.h"
#include "programs/zilk/zilk_analysis.h"
#include "programs/zilk/zilk_dialogue.h"
#include "programs/zilk/zilk_report.h"

namespace kelm::zilk {

namespace {

// The scratch file: created empty before the dialogue, emptied for every split, one line per
// pass, deleted at the end of the run.
class ScratchFile {
public:
    ScratchFile() { file_.emplace(scratchFileName); }
    void empty() {
        file_.reset();
        file_.emplace(scratchFileName);
    }
    void line(std::string_view text) { file_->line(text); }
    // A file that is already gone holds nothing to lose: the run still ends normally.
    void remove() {
        // Closed first because some platforms refuse to delete an open file. Afterwards the
        // optional is empty, so line() must not be called again unless empty() has opened a new
        // writer.
        file_->close();
        file_.reset();
        std::remove(scratchFileName);
    }

private:
    std::optional<TextWriter> file_;
};

}  // namespace

void run(Console& console) {
    const ProgramVariant& variant = zilkVariant();
    ScratchFile scratch;
    DialogueAnswers answers = runDialogue(console);
    // A reference, so the rows read next complete the matrix whose header the dialogue filled.
    SymbolMatrix& matrix = answers.matrix;
    readSymbolRows(answers.data.reader, matrix, zilkSymbolFormat());
    if (matrix.truncatedTaxon != 0) truncatedDataStop(console, matrix.truncatedTaxon);
    const std::vector<StateCount> counts = countCharacterStates(matrix);
    const std::vector<CharacterValue> values = characterValues(matrix, counts);

    ReportSettings settings;
    settings.dataName = answers.data.name;
    settings.trials = answers.trials;
    settings.decimals = tailProbabilityDecimals(answers.trials, variant.tailDecimalCap);
    settings.holdMissing = answers.holdMissing;
    settings.comparableOnly = answers.comparableOnly;

    TextWriter report(answers.outputName);
    writeZilkHead(report, matrix, answers.splits, settings);

    const SplitTester tester(matrix, values);
    const std::vector<std::string> splits = readAllSplits(answers.splits, matrix.taxonCount);
    // Empty until the first split starts; trialDone dereferences it, which relies on splitStarted
    // having run before any trial is reported.
    std::optional<ProgressLine> progress;
    SplitHooks hooks;
    hooks.splitStarted = [&](int split) {
        scratch.empty();
        progress.emplace(console, "Running iteration ",
                         ScreenArea{19, variant.messageWindowRow + 1, screenColumns, screenRows},
                         CounterForm::countOnly, "Split " + std::to_string(split));
    };
    hooks.scratchLine = [&](std::string_view line) { scratch.line(line); };
    hooks.trialDone = [&](std::int64_t trial) { progress->show(trial, answers.trials); };
    hooks.splitDone = [&](int, const SplitResult& result) {
        report.line(splitRow(result, settings));
    };
    Settings analysis;
    analysis.trials = answers.trials;
    analysis.holdMissing = answers.holdMissing;
    analyseSplits(tester, splits, analysis, randomSource(), hooks);

    report.line(resultsRule());
    scratch.remove();
    closeReport(console, report, false, variant.completionMessage);
}

}  // namespace kelm::zilk
