#pragma once
// PELMOR: taxon jackknife compatibility measures of a symbol data matrix, with randomisation
// tests of the counts each taxon causes.

#include "common/console.h"

namespace kelm::pelmor {

// The whole run after the banner: dialogue, analysis, report, closing.
void run(Console& console);

}  // namespace kelm::pelmor
