// The results stage's reading of splt.tmp: block after block, each a count line and that many
// split lines, read from their places while they stand as the split extraction stage writes
// them and in order from the first block that does not. A block taken from its place must be
// the one the reading in order gives. The first byte gives the number of taxa (1 to 64) the
// split lines are checked against; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "fuzz/memory_file.h"
#include "programs/beska/beska_files.h"

using namespace kelm::beska;

namespace {

// The next block read in order, which must be `placed`.
void checkAgainstReadingInOrder(SplitFileReader& inOrder, const std::vector<std::string>& placed) {
    std::vector<std::string> lines;
    try {
        if (!inOrder.nextBlock(lines) || lines != placed) __builtin_trap();
    } catch (const kelm::FatalError&) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int taxa = 1 + data[0] % 64;
    const MemoryFile file(data + 1, size - 1);
    try {
        SplitBlockPlaces places(taxa, file.path());
        SplitFileReader splits(file.path(), taxa);
        std::vector<char> raw;
        std::vector<std::string> lines;
        bool placed = places.usable();
        while (true) {
            if (placed) {
                const SplitBlockPlaces::Block from = places.upcoming();
                SplitBlockPlaces::Block block = from;
                if (places.next(block) && places.read(block, raw, lines)) {
                    checkAgainstReadingInOrder(splits, lines);
                    continue;
                }
                placed = false;
                splits.resumeAt(from.offset, from.lineNumber);
            }
            if (!splits.nextBlock(lines)) break;
            for (const auto& line : lines) {
                if (line.size() < static_cast<std::size_t>(taxa)) __builtin_trap();
            }
        }
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
