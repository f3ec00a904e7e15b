#include "common/parallel.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kelm {

unsigned workerThreadCount() {
    static const unsigned count = [] {
        if (const char* text = std::getenv("KELM_THREADS")) {
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            // A count far beyond any machine would only start idle threads.
            if (end != text && *end == '\0' && value > 0) {
                return static_cast<unsigned>(std::min(value, 256L));
            }
        }
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1u : cores;
    }();
    return count;
}

}  // namespace kelm
