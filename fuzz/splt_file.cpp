// The results stage's reading of splt.tmp: block after block, each a count line and that many
// split lines. The first byte gives the number of taxa (1 to 64) the split lines are checked
// against; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "fuzz/memory_file.h"
#include "programs/beska/beska_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int taxa = 1 + data[0] % 64;
    const MemoryFile file(data + 1, size - 1);
    try {
        kelm::beska::SplitFileReader splits(file.path(), taxa);
        std::vector<std::string> lines;
        while (splits.nextBlock(lines)) {
            for (const auto& line : lines) {
                if (line.size() < static_cast<std::size_t>(taxa)) __builtin_trap();
            }
        }
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
