#include <malloc.h>

#include "common/program.h"
#include "common/program_variant.h"
#include "programs/beska/splits_stage.h"

int main() {
    // Every large buffer mapped on its own, so that the workers' buffers go back to the system
    // when they are freed on all cores, not at exit one after another (glibc would otherwise
    // raise the bound after the first such free and keep later buffers in its heaps).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    return kelm::runProgram(kelm::beskaSplitsVariant(),
                            [](kelm::Console& console) { kelm::beska::runSplitsStage(console); });
}
