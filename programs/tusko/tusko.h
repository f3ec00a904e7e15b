#pragma once
// TUSKO: the a priori split nesting randomisation test of a split file against polar binary data.

#include "common/console.h"

namespace kelm::tusko {

// The scratch file of the per-trial counts, deleted at the end of the run.
inline constexpr const char* scratchFileName = "temp.del";

// The whole run after the banner: dialogue, reading, trials, report, closing.
void run(Console& console);

}  // namespace kelm::tusko
