/*
 * Runs MOSKET by handing its variant and run function to runProgram.
 */
#include "common/program.h"
#include "common/program_variant.h"
#include "programs/mosket/mosket.h"

int main() { return kelm::runProgram(kelm::mosketVariant(), [](kelm::Console& c) { kelm::mosket::run(c); }); }
