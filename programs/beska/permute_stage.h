#pragma once
// beska-permute: reads convert.dat and info.tmp and writes perm.tmp, the observed data set and
// one permuted data set per trial.

#include "common/console.h"

namespace kelm::beska {

void runPermuteStage(Console& console);

}  // namespace kelm::beska
