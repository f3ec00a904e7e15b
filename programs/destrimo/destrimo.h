#pragma once
// DESTRIMO: within and between partition conflict of a symbol data matrix, tested by permuting
// the partition labels among the characters.

#include "common/console.h"

namespace kelm::destrimo {

// The whole run after the banner: dialogue, reading, trials, report, closing.
void run(Console& console);

}  // namespace kelm::destrimo
