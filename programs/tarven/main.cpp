/*
 * Hands TARVEN's run and its variant to the shared program runner.
 */
#include "common/program.h"
#include "programs/tarven/tarven_run.h"

int main() { return kelm::runProgram(kelm::tarvenVariant(), [](kelm::Console& c) { kelm::tarven::runTarven(c); }); }
