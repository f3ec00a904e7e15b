// The reading of perm.tmp by the split extraction and results stages: the first line (counts,
// trials, symbols statement), then the data sets, each read from its place where it stands as
// the permuted data sets stage writes it and in order from the first that does not, and the
// splits each yields. A data set taken from its place must be the one the reading in order
// gives. The whole input is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/errors.h"
#include "fuzz/memory_file.h"
#include "programs/beska/beska_files.h"
#include "programs/beska/split_extraction.h"

using namespace kelm::beska;

namespace {

// The data sets of the file read in order alone, beside the placed reading.
void checkAgainstReadingInOrder(const std::string& path, std::int64_t dataSet,
                                const std::vector<char>& placed) {
    try {
        PermFileReader inOrder(path);
        std::vector<char> states;
        for (std::int64_t d = 0; d <= dataSet; ++d) {
            if (!inOrder.nextDataSet(states)) __builtin_trap();
        }
        if (states != placed) __builtin_trap();
    } catch (const kelm::FatalError&) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    try {
        PermFileReader perm(file.path());
        const PermHeader& header = perm.header();
        (void)readSymbolsStatementText(header.rest);
        SplitRecorder recorder(header.taxonCount);
        const PermDataSetPlaces places(perm, file.path());
        std::vector<char> states;
        bool inOrder = !places.usable();
        // A few data sets are enough: the trial count may promise two billion of them.
        for (std::int64_t d = 0; d <= header.trials && d < 8; ++d) {
            if (!inOrder && places.read(d, states)) {
                checkAgainstReadingInOrder(file.path(), d, states);
            } else {
                if (!inOrder) perm.resumeAt(d);
                inOrder = true;
                readDataSet(perm, d, states);
            }
            recorder.clear();
            extractSplits(states, header.taxonCount, header.characterCount, recorder);
        }
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
