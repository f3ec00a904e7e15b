#include "common/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <istream>
#include <ostream>
#include <streambuf>

#include "common/errors.h"

namespace kelm {

Console::Console(std::istream& in, std::ostream& out, bool terminal, bool echoInput)
    : in_(in), out_(out), terminal_(terminal), echoInput_(echoInput) {}

namespace {

// Standard input read one byte at a time when it is no terminal, so that a program never takes
// in more than the answers it asks for: the next program started on the same input (the BESKA
// driver runs its stages one after another on it) finds the answers meant for it, from a file or
// a pipe alike. A terminal hands over one typed line at a time by itself.
class UnbufferedInput : public std::streambuf {
protected:
    int_type underflow() override {
        ssize_t got = 0;
        do {
            got = read(STDIN_FILENO, &byte_, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1) return traits_type::eof();
        setg(&byte_, &byte_, &byte_ + 1);
        return traits_type::to_int_type(byte_);
    }

private:
    char byte_ = 0;
};

}  // namespace

Console& Console::standard() {
    static UnbufferedInput unbuffered;
    static std::istream answers(&unbuffered);
    static Console console = [] {
        const char* term = std::getenv("TERM");
        const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
        const bool terminal = isatty(STDOUT_FILENO) != 0 && !dumb;
        const bool echo = isatty(STDIN_FILENO) == 0;
        return Console(echo ? answers : std::cin, std::cout, terminal, echo);
    }();
    return console;
}

void Console::clearScreen() {
    window_ = ScreenArea{};
    if (terminal_) {
        out_ << "\x1b[r\x1b[2J\x1b[H";
        column_ = 1;
        row_ = 1;
        cursorPlaced_ = true;
    } else if (lineOpen_) {
        newLine();
    }
}

void Console::setWindow(ScreenArea area) {
    window_ = area;
    column_ = area.firstColumn;
    row_ = area.firstRow;
    cursorPlaced_ = false;
    if (terminal_) {
        // Full-width windows scroll by themselves, as the terminal's own line breaks do.
        if (area.firstColumn == 1 && area.lastColumn == screenColumns) {
            out_ << "\x1b[" << area.firstRow << ';' << area.lastRow << 'r';
        }
    }
}

void Console::clearWindow() {
    if (terminal_) {
        const int width = window_.lastColumn - window_.firstColumn + 1;
        for (int row = window_.firstRow; row <= window_.lastRow; ++row) {
            out_ << "\x1b[" << row << ';' << window_.firstColumn << 'H';
            if (window_.lastColumn == screenColumns) {
                out_ << "\x1b[K";
            } else {
                out_ << std::string(static_cast<std::size_t>(width), ' ');
            }
        }
        column_ = window_.firstColumn;
        row_ = window_.firstRow;
        cursorPlaced_ = false;
    } else if (lineOpen_) {
        newLine();
    }
}

void Console::moveTo(int column, int row) {
    column_ = window_.firstColumn + column - 1;
    row_ = window_.firstRow + row - 1;
    cursorPlaced_ = false;
}

void Console::clearMessageWindow() {
    setWindow(ScreenArea{1, messageFirstRow_, screenColumns, screenRows});
    clearWindow();
}

void Console::placeCursor() {
    if (!cursorPlaced_) {
        out_ << "\x1b[" << row_ << ';' << column_ << 'H';
        cursorPlaced_ = true;
    }
}

void Console::newLine() {
    if (!terminal_) {
        out_ << '\n';
        lineOpen_ = false;
        return;
    }
    column_ = window_.firstColumn;
    if (row_ < window_.lastRow) {
        ++row_;
    } else if (window_.firstColumn == 1 && window_.lastColumn == screenColumns) {
        placeCursor();
        out_ << '\n';  // scrolls the window's scroll region
    } else {
        clearWindow();
    }
    cursorPlaced_ = false;
}

void Console::put(char c) {
    if (c == '\n') {
        newLine();
        return;
    }
    if (!terminal_) {
        out_ << c;
        lineOpen_ = true;
        return;
    }
    if (column_ > window_.lastColumn) newLine();
    placeCursor();
    out_ << c;
    ++column_;
    if (column_ > screenColumns) cursorPlaced_ = false;
}

void Console::write(std::string_view text) {
    for (const char c : text) put(c);
}

void Console::writeLine(std::string_view text) {
    write(text);
    newLine();
}

std::string Console::readLine() {
    if (terminal_) placeCursor();
    out_.flush();
    std::string line;
    if (!std::getline(in_, line)) {
        if (lineOpen_) newLine();  // the transcript keeps whole lines
        throw RunAborted("input ended while an answer was awaited; run stopped");
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (echoInput_) {
        write(line);
    }
    if (terminal_ && !echoInput_) {
        // The terminal has echoed the line and its line end itself.
        column_ = window_.firstColumn;
        if (row_ < window_.lastRow) ++row_;
        cursorPlaced_ = false;
    } else {
        newLine();
    }
    return line;
}

void Console::flush() { out_.flush(); }

void Console::finish() {
    if (terminal_) {
        out_ << "\x1b[r";  // also sends the cursor home
        if (column_ > window_.firstColumn) {
            column_ = 1;
            if (row_ < screenRows) ++row_;
            else out_ << "\x1b[" << row_ << ";1H\n";
        }
        cursorPlaced_ = false;
        placeCursor();
    }
    out_.flush();
}

ProgressLine::ProgressLine(Console& console, std::string label, ScreenArea counterArea,
                           CounterForm form, const std::string& heading)
    : console_(console), label_(std::move(label)), counterArea_(counterArea), form_(form) {
    console_.clearMessageWindow();
    if (!heading.empty()) console_.writeLine(heading);
    if (console_.isTerminal()) {
        console_.write(label_);
        console_.flush();
    }
}

void ProgressLine::show(long long count, long long total) {
    // Checked before the counter is formatted: a trial loop calls this once per trial.
    if (!due(count == total)) return;
    display(form_ == CounterForm::countOnly
                ? std::to_string(count)
                : std::to_string(count) + " of " + std::to_string(total));
}

bool ProgressLine::due(bool last) const {
    if (!shownOnce_ || last) return true;
    const auto interval = console_.isTerminal() ? std::chrono::milliseconds(40)
                                                : std::chrono::milliseconds(250);
    return std::chrono::steady_clock::now() - lastShown_ >= interval;
}

void ProgressLine::display(const std::string& counter) {
    if (console_.isTerminal()) {
        console_.setWindow(counterArea_);
        console_.clearWindow();
        console_.write(counter);
        console_.flush();
    } else {
        // Sent at once, so that a log followed while the run goes on shows how far it is.
        console_.writeLine(label_ + counter);
        console_.flush();
    }
    shownOnce_ = true;
    lastShown_ = std::chrono::steady_clock::now();
}

}  // namespace kelm

