#pragma once
// ZILK: support and conflict of the splits of a split file in a symbol data matrix, tested
// against random splits of the same shape.

#include "common/console.h"

namespace kelm::zilk {

// The whole run after the banner: dialogue, analysis, report, closing.
void run(Console& console);

}  // namespace kelm::zilk
