#pragma once
// ZILK's questions, from the data file to the comparable-splits question.

#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/dialogue.h"
#include "common/symbol_matrix.h"
#include "programs/zilk/split_file.h"

namespace kelm::zilk {

inline constexpr const char* scratchFileName = "temp.del";

// How ZILK reads symbol data: a '.' is a missing entry, a tab in the symbols statement is a
// symbol.
const SymbolFormat& zilkSymbolFormat();

struct DialogueAnswers {
    DataFile data;
    SymbolMatrix matrix;  // the header part: counts, symbols, header text
    SplitFile splits;
    std::string outputName;
    std::int32_t trials = 1;
    bool holdMissing = false;     // asked only when a split is partial
    bool comparableOnly = false;  // only reported
};

DialogueAnswers runDialogue(Console& console);

}  // namespace kelm::zilk
