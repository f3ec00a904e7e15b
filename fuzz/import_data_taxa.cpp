// The importer's reading of the taxon names of a suite data file (for the split file).
#include <cstddef>
#include <cstdint>
#include <string>

#include "programs/import/alignment.h"
#include "programs/import/split_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        kelm::import::dataFileTaxa(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const kelm::import::ImportError&) {
    }
    return 0;
}
