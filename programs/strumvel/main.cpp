/*
 * Hands runStrumvel to runProgram and returns its result as exit code.
 */
#include "common/program.h"
#include "programs/strumvel/strumvel.h"

int main() {
    return kelm::runProgram(kelm::strumvelVariant(), [](kelm::Console& c) { kelm::runStrumvel(c); });
}
