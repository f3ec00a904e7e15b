// The importer's tree reader (a NEXUS trees block or a Newick file) and the split file written
// from the tree over a few taxa. The first byte picks the format; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "programs/import/alignment.h"
#include "programs/import/ncl_input.h"
#include "programs/import/split_file.h"

using namespace kelm::import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const InputFormat format = data[0] % 2 == 0 ? InputFormat::newick : InputFormat::nexus;
    const std::string which = data[0] % 4 < 2 ? std::string() : std::string("2");
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const Tree tree = readTree(text, "fuzz.tre", format, which);
        try {
            splitFileText(tree, tree.leaves);
        } catch (const ImportError&) {
        }
    } catch (const ImportError&) {
    }
    return 0;
}
