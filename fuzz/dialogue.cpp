// The questions of the dialogue fed random lines: the input is the typed text, and the first
// byte picks the question and, for the character range, the number of characters (1 to 1000).
// Each question asks again until a line it accepts or the end of the input (RunAborted).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/console.h"
#include "common/dialogue.h"
#include "common/errors.h"
#include "programs/beska/convert_stage.h"
#include "programs/golven/golven.h"
#include "programs/mosket/mosket_dialogue.h"
#include "programs/pelmor/pelmor_dialogue.h"
#include "programs/strumvel/strumvel.h"

namespace {

void ask(std::uint8_t selector, kelm::Console& console) {
    switch (selector % 8) {
        case 0: kelm::askYesNo(console, "Overwrite? (y/n) : "); break;
        case 1: {
            const auto selection = kelm::askCharacterRange(console, 1 + selector * 4);
            if (selection.size() != static_cast<std::size_t>(1 + selector * 4)) __builtin_trap();
            break;
        }
        case 2:
            if (kelm::askTrials(console) < 1) __builtin_trap();
            break;
        case 3: kelm::beska::askCharacterFilter(console); break;
        case 4: kelm::askCriterion(console); break;
        case 5: kelm::golven::askTreatment(console); break;
        case 6: kelm::mosket::askThreshold(console, "Enter probability threshold : "); break;
        default: kelm::pelmor::askModel(console); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::istringstream typed(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::ostringstream screen;
    kelm::Console console(typed, screen, false, false);
    try {
        ask(data[0], console);
    } catch (const kelm::RunAborted&) {
    } catch (const kelm::FatalError&) {
    }
    return 0;
}
