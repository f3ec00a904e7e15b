#pragma once
// beska-results: support and conflict of the observed splits, their greatest support and least
// conflict per split size in every data set, the tail probabilities and the report.

#include <cstdint>
#include <functional>
#include <vector>

#include "common/console.h"
#include "common/report.h"
#include "common/symbol_matrix.h"
#include "programs/beska/beska_files.h"
#include "programs/beska/results_report.h"

namespace kelm::beska {

// The scratch files of the stage: the current data set, the observed splits' values, the
// per-size values of every data set.
struct ResultsFiles {
    TextWriter& dataSet;   // temp.tmp
    TextWriter& observed;  // res.tmp
    TextWriter& perSize;   // testr.tmp
};

// Runs through data sets 0 to n of `perm` and the blocks of `splits`, writes the scratch files
// and returns the observed splits with their tail counts. The data sets are measured on all
// cores; files and results do not depend on their number. `shown` is called with each data
// set's number once it is done. A perm.tmp or splt.tmp that ends early is the fatal error 100.
std::vector<ObservedSplit> measureAllDataSets(PermFileReader& perm, SplitFileReader& splits,
                                              const SymbolSet& symbols, ResultsFiles files,
                                              const std::function<void(std::int64_t)>& shown);

// The whole stage after the banner.
void runResultsStage(Console& console);

}  // namespace kelm::beska
