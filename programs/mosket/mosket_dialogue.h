#pragma once
// MOSKET's questions, from the data file to the pass threshold.

#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/dialogue.h"
#include "common/symbol_matrix.h"

namespace kelm::mosket {

struct DialogueAnswers {
    DataFile data;
    SymbolMatrix matrix;  // the header part: counts, symbols, header text
    std::string outputName;
    std::int32_t trials = 1;
    std::vector<bool> selected;
    double reportThreshold = 0.0;
    bool newDataSet = false;
    std::string newDataName;
    double passThreshold = 0.0;
};

// What one typed threshold line gives: its value (text that is not a number reads as 0),
// whether the refusal message is shown, and whether the question is asked again.
struct ThresholdReply {
    double value = 0.0;
    bool refused = false;
    bool askAgain = false;
};
ThresholdReply readThresholdReply(const std::string& line);

// A probability threshold: asked again only while the value is at least 1.000000001; a
// negative value counts as 0.
double askThreshold(Console& console, const std::string& prompt);

DialogueAnswers runDialogue(Console& console);

}  // namespace kelm::mosket
