/*
 * Starts the run by handing runProgram the program's variant and a callback.
 */
#include "common/program.h"
#include "common/program_variant.h"
#include "programs/pelmor/pelmor.h"

int main() { return kelm::runProgram(kelm::pelmorVariant(), [](kelm::Console& c) { kelm::pelmor::run(c); }); }
