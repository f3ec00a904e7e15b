/*
 * Starts runBrellan under the common program frame with BRELLAN's variant.
 */
#include "common/program.h"
#include "programs/brellan/brellan.h"

int main() {
    return kelm::runProgram(kelm::brellanVariant(), [](kelm::Console& c) { kelm::runBrellan(c); });
}
