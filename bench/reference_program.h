#pragma once
// The frame of the whole-process reference programs (bench_<program>_reference): the command
// line they take and the random source their literal run draws from.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/random.h"

namespace kelm::bench {

// `write FILE` writes the benchmark's data set, `run FILE TRIALS` runs the literal rules on it;
// anything else is a usage error (status 2).
inline int referenceProgramMain(int argc, char** argv, int (*writeData)(const char*),
                                int (*runReference)(const char*, std::int32_t)) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 3) return writeData(argv[2]);
    if (command == "run" && argc == 4) return runReference(argv[2], static_cast<std::int32_t>(std::atoi(argv[3])));
    std::fprintf(stderr, "usage: %s write FILE | run FILE TRIALS\n", argv[0]);
    return 2;
}

// Seeded from KELM_SEED like the programs, else with 1.
inline RandomSource referenceRandomSource() {
    const auto seed = seedFromEnvironment();
    return RandomSource(seed ? *seed : 1);
}

}  // namespace kelm::bench
