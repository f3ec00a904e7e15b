#include "programs/pelmor/pelmor_dialogue.h"

#include <sstream>

#include "common/program_variant.h"
#include "common/text_reader.h"

namespace kelm::pelmor {

namespace {

// Line `line` of the message window emptied, the rest of the window left as it is.
void clearMessageLine(Console& console, int line) {
    const int row = console.messageWindowRow() + line - 1;
    console.setWindow(ScreenArea{1, row, screenColumns, row});
    console.clearWindow();
    console.setWindow(ScreenArea{1, console.messageWindowRow(), screenColumns, screenRows});
}

}  // namespace

std::optional<Model> readModelAnswer(const std::string& line) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    const auto number = parseWholeNumber(first);
    if (!number || *number < 0 || *number > 2) return std::nullopt;
    return static_cast<Model>(*number);
}

Model askModel(Console& console) {
    console.clearMessageWindow();
    console.writeLine("Select model of random taxon generation");
    console.writeLine("     0 - No Randomization");
    console.writeLine("     1 - Character States Equiprobable");
    console.writeLine("     2 - Use Empirical Frequencies");
    while (true) {
        console.write("Enter your selection : ");
        if (const auto model = readModelAnswer(console.readLine())) return *model;
        clearMessageLine(console, 6);
        // The answer typed on the prompt's line may be longer than the refusal written over it.
        clearMessageLine(console, 5);
        console.moveTo(1, 5);
        console.writeLine("You must enter an integer: 0, 1 or 2");
    }
}

DialogueAnswers runDialogue(Console& console) {
    const ProgramVariant& variant = pelmorVariant();
    DialogueAnswers answers;
    answers.data = dataFileDialogue(console, variant,
                                    symbolHeaderReader(pelmorSymbolFormat(), answers.matrix), true);
    answers.outputName = outputFileDialogue(console, variant, answers.data);
    answers.model = askModel(console);
    if (answers.model != Model::noRandomisation) answers.trials = askTrials(console);
    return answers;
}

}  // namespace kelm::pelmor
