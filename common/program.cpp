#include "common/program.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "common/errors.h"
#include "common/random.h"

namespace kelm {

namespace {
void onControlBreak(int) {
    // Control-Break ends the run at once; nothing is tidied up.
    _exit(abortedStatus);
}
}  // namespace

void drawBanner(Console& console, const ProgramVariant& variant) {
    console.clearScreen();
    for (const auto& line : bannerLines(variant)) console.writeLine(line);
    console.writeLine();
    console.setMessageWindowRow(variant.messageWindowRow);
}

int runProgram(const ProgramVariant& variant, const std::function<void(Console&)>& body) {
    std::signal(SIGINT, onControlBreak);
    std::ios::sync_with_stdio(false);
    Console& console = Console::standard();
    try {
        seedFromEnvironment();  // refuse a bad KELM_SEED before any dialogue
    } catch (const std::invalid_argument& error) {
        std::cerr << variant.name << ": " << error.what() << '\n';
        return 2;
    }
    try {
        drawBanner(console, variant);
        body(console);
        console.flush();
        return 0;
    } catch (const FatalError& error) {
        console.writeLine();
        console.writeLine(error.what());
        console.flush();
        return error.code;
    } catch (const RunAborted& aborted) {
        console.flush();
        if (*aborted.what() != '\0') std::cerr << variant.name << ": " << aborted.what() << '\n';
        return abortedStatus;
    }
}

}  // namespace kelm
