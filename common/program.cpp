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

// A run on an answers file leaves the answers it has not read to whoever reads the file next:
// the BESKA driver runs its stages one after the other on one standard input, and the input
// buffer would otherwise take a later stage's answers away with it.
void leaveUnreadInput() {
    if (isatty(STDIN_FILENO) != 0) return;
    std::cin.clear();
    const std::streampos at = std::cin.tellg();
    if (at != std::streampos(-1)) lseek(STDIN_FILENO, static_cast<off_t>(at), SEEK_SET);
}

int finished(int status) {
    leaveUnreadInput();
    return status;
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
        return finished(0);
    } catch (const FatalError& error) {
        showFatalError(console, error);
        console.finish();
        return finished(error.code);
    } catch (const RunAborted& aborted) {
        console.finish();
        if (*aborted.what() != '\0') std::cerr << variant.name << ": " << aborted.what() << '\n';
        return finished(abortedStatus);
    }
}

}  // namespace kelm
