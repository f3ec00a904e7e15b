/*
 * Asks the run's questions in a fixed order and collects the answers. The data file question also
 * reads the header into answers.matrix, so the taxon count is known before the split file is asked
 * for and its splits are read. The symbol rows are left for the caller to read from the answers'
 * reader.
 */
#include "programs/zilk/zilk_dialogue.h"

#include <algorithm>

#include "common/program_variant.h"

namespace kelm::zilk {

const SymbolFormat& zilkSymbolFormat() {
    static const SymbolFormat format{
        false, false, false, "Press Enter to use default settings; Control-Break to abort "};
    return format;
}

DialogueAnswers runDialogue(Console& console) {
    const ProgramVariant& variant = zilkVariant();
    DialogueAnswers answers;
    answers.data = dataFileDialogue(console, variant,
                                    symbolHeaderReader(zilkSymbolFormat(), answers.matrix), true);
    answers.splits = splitFileDialogue(console, answers.matrix.taxonCount);
    answers.outputName =
        outputFileDialogue(console, variant, answers.data, {answers.splits.name, scratchFileName});
    answers.trials = askTrials(console);
    // Read in full only to learn whether any split is partial; run reads them again for the
    // analysis. Without a partial split the question is skipped and holdMissing stays false.
    const auto splits = readAllSplits(answers.splits, answers.matrix.taxonCount);
    if (std::any_of(splits.begin(), splits.end(),
                    [](const std::string& row) { return isPartialSplit(row); })) {
        console.clearMessageWindow();
        answers.holdMissing =
            askYesNo(console, "Maintain original positions of missing entries in partial splits? ");
    }
    console.clearMessageWindow();
    answers.comparableOnly = askYesNo(console, "Compare only with incompatible comparable splits? ");
    return answers;
}

}  // namespace kelm::zilk
