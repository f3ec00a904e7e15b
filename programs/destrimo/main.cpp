/*
 * Hands DESTRIMO's variant and run function to the shared runProgram.
 */
#include "common/program.h"
#include "common/program_variant.h"
#include "programs/destrimo/destrimo.h"

int main() {
    return kelm::runProgram(kelm::destrimoVariant(), [](kelm::Console& c) { kelm::destrimo::run(c); });
}
