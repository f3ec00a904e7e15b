/*
 * Runs the results stage under the results program variant and returns runProgram's value as exit
 * status.
 */
#include "common/program.h"
#include "common/program_variant.h"
#include "programs/beska/results_stage.h"

int main() {
    return kelm::runProgram(kelm::beskaResultsVariant(),
                            [](kelm::Console& console) { kelm::beska::runResultsStage(console); });
}
