/*
 * Asks MOSKET's questions in a fixed order and gathers the answers. The data file comes first
 * because its header goes into answers.matrix, whose character count the range question needs. The
 * new file's name and the pass threshold are asked for only when a new data set is wanted;
 * otherwise they keep their defaults. Both thresholds go through askThreshold, which leaves
 * judging a typed line to readThresholdReply.
 */
#include "programs/mosket/mosket_dialogue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "common/number_format.h"
#include "common/program_variant.h"

namespace kelm::mosket {

namespace {

// A decimal number as a typed line gives it: sign, digits, an optional fraction and exponent.
bool looksLikeNumber(const std::string& text) {
    // The whole text is checked because strtod alone would read 0.5 from 0.5abc and also take inf
    // or nan. Both .5 and 5. pass; a lone point or 1e does not.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

}  // namespace

ThresholdReply readThresholdReply(const std::string& line) {
    std::istringstream words(line);
    std::string token;
    words >> token;
    ThresholdReply reply;
    // An empty line leaves the token empty, which is no number: it is refused with the value 0.
    if (looksLikeNumber(token)) {
        reply.value = std::strtod(token.c_str(), nullptr);
        reply.refused = reply.value > 1.0 || reply.value < 0.0;
    } else {
        reply.refused = true;
    }
    // 1.5 is refused and asked again; -0.2 is refused too but not asked again, and askThreshold
    // turns it into 0.
    reply.askAgain = reply.value >= 1.000000001;
    return reply;
}

double askThreshold(Console& console, const std::string& prompt) {
    console.clearMessageWindow();
    while (true) {
        console.write(prompt);
        const ThresholdReply reply = readThresholdReply(console.readLine());
        if (reply.refused) console.writeLine("You must enter a number between 0 and 1");
        if (!reply.askAgain) return std::max(reply.value, 0.0);
    }
}

DialogueAnswers runDialogue(Console& console) {
    const ProgramVariant& variant = mosketVariant();
    DialogueAnswers answers;
    answers.data = dataFileDialogue(console, variant,
                                    symbolHeaderReader(mosketSymbolFormat(), answers.matrix), true);
    answers.outputName = outputFileDialogue(console, variant, answers.data);
    answers.trials = askTrials(console);
    answers.selected = askCharacterRange(console, answers.matrix.characterCount);
    answers.reportThreshold =
        askThreshold(console, "Include results for characters with Le Quesne probability => ");
    console.clearMessageWindow();
    answers.newDataSet =
        askYesNo(console, "Write characters passing the test to a new data set? (y/n) ");
    if (answers.newDataSet) {
        // The new data file is named and created like the report file.
        ProgramVariant newData = variant;
        // Set on a copy, so the shared variant keeps its report prompt.
        newData.outputPrompt = "Enter new data file name: ";
        answers.newDataName = outputFileDialogue(console, newData, answers.data, {answers.outputName});
        answers.passThreshold =
            askThreshold(console, "Include characters with Le Quesne probability <= ");
    }
    return answers;
}

}  // namespace kelm::mosket
