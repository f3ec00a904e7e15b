#pragma once
// The frame of every program's main: Control-Break handling, KELM_SEED check, banner and message
// window, and the translation of an early end into its console line and exit status.

#include <functional>

#include "common/console.h"
#include "common/program_variant.h"

namespace kelm {

// Clears the screen and draws the banner box and the empty line after it.
void drawBanner(Console& console, const ProgramVariant& variant);

// Runs `body` on the standard console after the banner; returns the exit status: 0 when the
// body returns, 255 when the run is aborted, the error number of a fatal error.
int runProgram(const ProgramVariant& variant, const std::function<void(Console&)>& body);

}  // namespace kelm
