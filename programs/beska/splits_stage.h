#pragma once
// beska-splits: the splits of every data set of perm.tmp, written to splt.tmp block by block.

#include <cstdint>
#include <functional>
#include <string>

#include "common/console.h"
#include "programs/beska/beska_files.h"

namespace kelm::beska {

// Extracts the splits of data sets 0 to n of `perm` and hands each block of splt.tmp, in data
// set order, to `writeBlock` with the data set's number. The data sets are processed on all
// cores; the blocks do not depend on their number. A perm.tmp that ends before data set n is
// the fatal error 100.
void extractAllSplits(PermFileReader& perm,
                      const std::function<void(std::int64_t, const std::string&)>& writeBlock);

// The whole stage after the banner.
void runSplitsStage(Console& console);

}  // namespace kelm::beska
