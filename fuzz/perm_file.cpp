// The reading of perm.tmp by the split extraction and results stages: the first line (counts,
// trials, symbols statement), then the data sets one after the other, and the splits each
// yields. The whole input is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/errors.h"
#include "fuzz/memory_file.h"
#include "programs/beska/beska_files.h"
#include "programs/beska/split_extraction.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    try {
        kelm::beska::PermFileReader perm(file.path());
        const kelm::beska::PermHeader& header = perm.header();
        (void)kelm::beska::readSymbolsStatementText(header.rest);
        kelm::beska::SplitRecorder recorder(header.taxonCount);
        std::vector<char> states;
        // A few data sets are enough: the trial count may promise two billion of them.
        for (std::int64_t d = 0; d <= header.trials && d < 8; ++d) {
            kelm::beska::readDataSet(perm, d, states);
            recorder.clear();
            kelm::beska::extractSplits(states, header.taxonCount, header.characterCount, recorder);
        }
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
