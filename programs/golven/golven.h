#pragma once
// GOLVEN: the matrix nesting randomisation test of polar binary data, with partition treatments.

#include "common/console.h"
#include "programs/golven/nesting_count.h"

namespace kelm::golven {

// The scratch file of the per-trial counts, deleted at the end of the run.
inline constexpr const char* scratchFileName = "temp.del";

// The partition menu shown after a `parts` statement.
Treatment askTreatment(Console& console);

// The whole run after the banner: dialogue, reading, trials, report, closing.
void run(Console& console);

}  // namespace kelm::golven
