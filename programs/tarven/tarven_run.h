#pragma once
// TARVEN's run: dialogue, reading, analysis with its progress line, report and closing.

#include "common/console.h"

namespace kelm::tarven {

void runTarven(Console& console);

}  // namespace kelm::tarven
