#pragma once
// The 80 by 25 text console.
//
// On a terminal the screen is drawn with ANSI escape sequences: clearing, cursor placement and
// output windows (an area of columns and rows that text is written into). When standard output
// is not a terminal (or TERM=dumb) the console writes plain text without any escape sequence:
// clearing writes at most a line break, and cursor placement nothing. When standard input is not
// a terminal, each answer read is echoed after its prompt, so a scripted run reads as a
// transcript.

#include <chrono>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kelm {

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;

// An area of the screen, columns and rows counted from 1, bounds included.
struct ScreenArea {
    int firstColumn = 1;
    int firstRow = 1;
    int lastColumn = screenColumns;
    int lastRow = screenRows;
};

class Console {
public:
    // terminal: draw with escape sequences; echoInput: repeat each line read on the output.
    Console(std::istream& in, std::ostream& out, bool terminal, bool echoInput);

    // The console of the process: standard input and output, modes detected.
    static Console& standard();

    bool isTerminal() const { return terminal_; }

    void clearScreen();
    // Makes `area` the output area, without clearing it; the cursor goes to its top-left.
    void setWindow(ScreenArea area);
    // Clears the output area and puts the cursor at its top-left.
    void clearWindow();
    // Places the cursor within the output area (1-based, relative to its top-left).
    void moveTo(int column, int row);

    // The message window: full width, from `firstRow` to row 25.
    void setMessageWindowRow(int firstRow) { messageFirstRow_ = firstRow; }
    int messageWindowRow() const { return messageFirstRow_; }
    void clearMessageWindow();

    void write(std::string_view text);
    void writeLine(std::string_view text = {});

    // Reads one typed line (without its line end). End of input throws RunAborted.
    std::string readLine();

    void flush();
    // At the end of a run: on a terminal, drops the scroll region and leaves the cursor at the
    // start of the line after the last text, so that the shell goes on below it.
    void finish();

private:
    void put(char c);
    void placeCursor();
    void newLine();

    std::istream& in_;
    std::ostream& out_;
    bool terminal_;
    bool echoInput_;
    ScreenArea window_;
    int column_ = 1;  // cursor within the screen (terminal mode)
    int row_ = 1;
    bool cursorPlaced_ = false;
    bool lineOpen_ = false;  // plain mode: text written since the last line break
    int messageFirstRow_ = 18;
};

// A counter shown in place while a long loop runs: "Analysing character 12 of 150".
// On a terminal the label is written once and the counter area is cleared and rewritten for every
// count. In plain text the label and counter are written as a line at most a few times a second
// (and always for the first and last count), never one line per trial.
// A counter may also read as the count alone ("Running iteration 12"), and a heading line may
// stand above the label ("Split 3").
enum class CounterForm { countOfTotal, countOnly };

class ProgressLine {
public:
    // Clears the message window and writes the heading line, if any; the counter is written
    // into `counterArea` (screen coordinates).
    ProgressLine(Console& console, std::string label, ScreenArea counterArea,
                 CounterForm form = CounterForm::countOfTotal, const std::string& heading = {});
    // Shows "count of total", or the count alone.
    void show(long long count, long long total);

private:
    bool due(bool last) const;
    void display(const std::string& counter);

    Console& console_;
    std::string label_;
    ScreenArea counterArea_;
    CounterForm form_;
    bool shownOnce_ = false;
    std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace kelm
