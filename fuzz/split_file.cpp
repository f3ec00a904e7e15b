// The split file reader: count, title and the check of the split lines, then a pass over the
// splits with their index, sides and report columns. The first byte picks the number of taxa
// (1 to 64); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "programs/zilk/split_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int taxa = 1 + data[0] % 64;
    kelm::SplitFile file;
    file.reader = kelm::TextReader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (kelm::readSplitFileHead(file, taxa).problem != kelm::SplitFileProblem::none) return 0;
    const auto powers = kelm::powersOfTwo(taxa);
    kelm::SplitPass pass(file, taxa);
    for (std::string row; pass.next(row);) {
        if (static_cast<int>(row.size()) != taxa) __builtin_trap();
        const kelm::SplitSides sides = kelm::splitSides(row);
        if ((sides.zero & sides.one) != 0) __builtin_trap();
        (void)kelm::splitColumns(row, kelm::splitIndex(row, powers));
    }
    return 0;
}
