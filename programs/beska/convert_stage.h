#pragma once
// beska-convert: asks every question of the procedure, converts the data file into convert.dat,
// writes info.tmp and creates the output file empty for the results stage.

#include "common/console.h"
#include "programs/beska/beska_files.h"

namespace kelm::beska {

// The character filter question, 1 to 3.
CharacterFilter askCharacterFilter(Console& console);

void runConvertStage(Console& console);

}  // namespace kelm::beska
