/*
 * Passes ZILK's run to the shared runner and returns its status.
 */
#include "common/program.h"
#include "common/program_variant.h"
#include "programs/zilk/zilk.h"

int main() { return kelm::runProgram(kelm::zilkVariant(), [](kelm::Console& c) { kelm::zilk::run(c); }); }
