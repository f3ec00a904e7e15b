/*
 * Asks a run's questions in a fixed order and gathers the answers. The output file's dialogue is
 * given the data file's answer, so the data file comes first.
 */
#include "programs/pelmor/pelmor_dialogue.h"

#include "common/program_variant.h"

namespace kelm::pelmor {

Model askModel(Console& console) {
    // The cast relies on the values of Model matching the menu numbers, so the two must change
    // together.
    return static_cast<Model>(askMenuChoice(console,
                                            {"Select model of random taxon generation", "     0 - No Randomization",
                                             "     1 - Character States Equiprobable",
                                             "     2 - Use Empirical Frequencies"},
                                            0, 2, "You must enter an integer: 0, 1 or 2"));
}

DialogueAnswers runDialogue(Console& console) {
    const ProgramVariant& variant = pelmorVariant();
    DialogueAnswers answers;
    answers.data = dataFileDialogue(console, variant,
                                    symbolHeaderReader(pelmorSymbolFormat(), answers.matrix), true);
    answers.outputName = outputFileDialogue(console, variant, answers.data);
    answers.model = askModel(console);
    // Without randomisation the question is skipped and trials stays 0.
    if (answers.model != Model::noRandomisation) answers.trials = askTrials(console);
    return answers;
}

}  // namespace kelm::pelmor
