/*
 * Runs the permuted data sets stage through runProgram, whose result becomes the exit code.
 */
#include "common/program.h"
#include "common/program_variant.h"
#include "programs/beska/permute_stage.h"

int main() {
    return kelm::runProgram(kelm::beskaPermuteVariant(),
                            [](kelm::Console& console) { kelm::beska::runPermuteStage(console); });
}
