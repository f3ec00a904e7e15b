#include "common/program.h"
#include "common/program_variant.h"
#include "programs/beska/splits_stage.h"

int main() {
    return kelm::runProgram(kelm::beskaSplitsVariant(),
                            [](kelm::Console& console) { kelm::beska::runSplitsStage(console); });
}
