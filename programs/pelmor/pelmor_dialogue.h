#pragma once
// PELMOR's questions: data file, output file, model, and for the random models the trials.

#include <cstdint>
#include <optional>
#include <string>

#include "common/console.h"
#include "common/dialogue.h"
#include "common/symbol_matrix.h"
#include "programs/pelmor/jackknife.h"

namespace kelm::pelmor {

struct DialogueAnswers {
    DataFile data;
    SymbolMatrix matrix;  // the header part: counts, symbols, header text
    std::string outputName;
    Model model = Model::noRandomisation;
    std::int32_t trials = 0;  // models 1 and 2
};

// The model question, asked until it is answered with 0, 1 or 2.
Model askModel(Console& console);

DialogueAnswers runDialogue(Console& console);

}  // namespace kelm::pelmor
