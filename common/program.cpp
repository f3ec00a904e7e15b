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

volatile std::sig_atomic_t drawingOnTerminal = 0;

void onControlBreak(int) {
    // Control-Break ends the run at once; nothing is tidied up but the terminal's scroll region,
    // which would otherwise hold the shell in the message window.
    if (drawingOnTerminal != 0) {
        constexpr char reset[] = "\x1b[r\x1b[25;1H\r\n";
        [[maybe_unused]] const auto written = write(STDOUT_FILENO, reset, sizeof reset - 1);
    }
    _exit(abortedStatus);
}

// A fatal error may come while a counter window is the output area. On a terminal its line
// goes on the bottom row, under whatever the message window shows.
void showFatalError(Console& console, const FatalError& error) {
    if (!console.isTerminal()) {
        console.writeLine();
        console.writeLine(error.what());
        return;
    }
    const int firstRow = console.messageWindowRow();
    console.setWindow(ScreenArea{1, firstRow, screenColumns, screenRows});
    console.moveTo(1, screenRows - firstRow + 1);
    console.write(error.what());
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
    // A write beyond the file size limit then fails like one on a full disk (the fatal error
    // 101) instead of killing the run with nothing said.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(false);
    Console& console = Console::standard();
    drawingOnTerminal = console.isTerminal() ? 1 : 0;
    try {
        seedFromEnvironment();  // refuse a bad KELM_SEED before any dialogue
    } catch (const std::invalid_argument& error) {
        std::cerr << variant.name << ": " << error.what() << '\n';
        return 2;
    }
    try {
        drawBanner(console, variant);
        body(console);
        console.finish();
        return 0;
    } catch (const FatalError& error) {
        showFatalError(console, error);
        console.finish();
        return error.code;
    } catch (const RunAborted& aborted) {
        console.finish();
        if (*aborted.what() != '\0') std::cerr << variant.name << ": " << aborted.what() << '\n';
        return abortedStatus;
    }
}

}  // namespace kelm
