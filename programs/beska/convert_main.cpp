/*
 * Starts the conversion stage under runProgram, whose result becomes the exit status.
 */
#include "common/program.h"
#include "common/program_variant.h"
#include "programs/beska/convert_stage.h"

int main() {
    return kelm::runProgram(kelm::beskaConvertVariant(),
                            [](kelm::Console& console) { kelm::beska::runConvertStage(console); });
}
