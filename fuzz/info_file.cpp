// The reader of info.tmp, the settings that the BESKA conversion stage leaves for the later
// stages: trials and selection, the missing-entries mode, the output file name; read with the
// trial count of line 1 and with that line passed over.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "programs/beska/beska_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto trialCount : {kelm::beska::TrialCountLine::read, kelm::beska::TrialCountLine::passedOver}) {
        kelm::TextReader reader(text, "info.tmp");
        try {
            const kelm::beska::Settings settings = kelm::beska::readSettings(reader, trialCount);
            if (settings.outputName.size() > 40) __builtin_trap();
        } catch (const kelm::FatalError&) {
        }
    }
    return 0;
}
