// The reader of the matrices file kelm.tmp that BRELLAN writes and STRUMVEL reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "programs/brellan/matrices_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelm::TextReader reader(std::string(reinterpret_cast<const char*>(data), size), "kelm.tmp");
    try {
        kelm::readMatricesFile(reader);
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
