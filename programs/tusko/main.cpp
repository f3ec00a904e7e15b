/*
 * Passes TUSKO's run to the shared runner and returns its status.
 */
#include "common/program.h"
#include "common/program_variant.h"
#include "programs/tusko/tusko.h"

int main() { return kelm::runProgram(kelm::tuskoVariant(), [](kelm::Console& c) { kelm::tusko::run(c); }); }
