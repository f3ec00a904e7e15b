#pragma once
// MOSKET: Le Quesne probabilities of the characters of a symbol data matrix, by random
// permutation, with an optional new data set of the characters that pass.

#include "common/console.h"

namespace kelm::mosket {

// The whole run after the banner: dialogue, analysis, report, new data set, closing.
void run(Console& console);

}  // namespace kelm::mosket
