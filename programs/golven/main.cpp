/*
 * Hands GOLVEN's variant and run function to the shared program runner.
 */
#include "common/program.h"
#include "common/program_variant.h"
#include "programs/golven/golven.h"

int main() { return kelm::runProgram(kelm::golvenVariant(), [](kelm::Console& c) { kelm::golven::run(c); }); }
