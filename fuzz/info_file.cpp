// The reader of info.tmp, the settings that the BESKA conversion stage leaves for the later
// stages: trials and selection, the missing-entries mode, the output file name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "programs/beska/beska_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelm::TextReader reader(std::string(reinterpret_cast<const char*>(data), size), "info.tmp");
    try {
        const kelm::beska::Settings settings = kelm::beska::readSettings(reader);
        if (settings.outputName.size() > 40) __builtin_trap();
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
