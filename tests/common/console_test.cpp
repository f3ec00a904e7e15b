/*
 * Tests the console output byte by byte through string streams. The same calls take two paths: in
 * plain form positions and windows put out no escape sequence and at most end an open line, while
 * in terminal form they become cursor movements and erasures inside a window. ProgressLine writes
 * its counter through either path and limits how often it does so. Terminal results depend on
 * earlier calls, since the console keeps the window and cursor place between them.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "common/console.h"
#include "common/errors.h"

namespace kelm {
namespace {

TEST(PlainConsole, WritesNoEscapeSequenceAndEchoesEachAnswer) {
    std::istringstream in("first\r\nsecond\n");
    std::ostringstream out;
    // The third argument chooses terminal output, the fourth the echo of answers into the output.
    Console console(in, out, false, true);
    console.clearScreen();
    console.writeLine("banner");
    console.setMessageWindowRow(19);
    console.clearMessageWindow();
    console.write("Question one: ");
    EXPECT_EQ(console.readLine(), "first");  // CR of a CR LF answers file dropped
    console.clearMessageWindow();             // nothing open: writes nothing
    console.write("Question two: ");
    console.moveTo(5, 3);
    console.setWindow(ScreenArea{19, 19, 60, 25});
    console.clearWindow();  // an open line is ended so that texts do not run together
    console.write("12 of 150");
    console.clearMessageWindow();
    EXPECT_EQ(console.readLine(), "second");
    // The line end after the second question comes from clearing the window, the one after 150
    // from clearing the message window; the late answer therefore stands on a line of its own.
    EXPECT_EQ(out.str(), "banner\nQuestion one: first\nQuestion two: \n12 of 150\nsecond\n");
}

TEST(PlainConsole, DoesNotEchoWhenTheAnswersAreTypedOnATerminal) {
    std::istringstream in("typed\n");
    std::ostringstream out;
    Console console(in, out, false, false);
    console.write("Prompt: ");
    EXPECT_EQ(console.readLine(), "typed");
    // The typed text is left out, yet the line end is written, so that the next text starts on a
    // fresh line.
    EXPECT_EQ(out.str(), "Prompt: \n");
}

TEST(Console, EndOfInputAtAPromptAbortsTheRun) {
    for (const char* input : {"", "partial line without end"}) {
        std::istringstream in(input);
        std::ostringstream out;
        Console console(in, out, false, true);
        if (*input != '\0') {
            EXPECT_EQ(console.readLine(), input);  // a last line without line end still counts
        }
        console.write("Enter DATA file name: ");
        EXPECT_THROW(console.readLine(), RunAborted);
        EXPECT_EQ(out.str().back(), '\n') << "transcript left without its last line end";
    }
}

TEST(TerminalConsole, ClearsTheMessageWindowAndPromptsAtItsTopLeft) {
    std::istringstream in("answer\n");
    std::ostringstream out;
    Console console(in, out, true, false);
    console.clearScreen();
    console.setMessageWindowRow(18);
    console.clearMessageWindow();
    console.write("Enter DATA file name: ");
    console.readLine();  // the terminal echoes the answer and its line end
    console.write("next");
    // Resets the scroll region, clears the screen, goes home, then limits scrolling to rows 18 to
    // 25. Each row is then erased to its end, and the answer moves the next text to row 19 without
    // any line end being written, because the terminal has already echoed one.
    std::string expected = "\x1b[r\x1b[2J\x1b[H\x1b[18;25r";
    for (int row = 18; row <= 25; ++row) expected += "\x1b[" + std::to_string(row) + ";1H\x1b[K";
    expected += "\x1b[18;1HEnter DATA file name: \x1b[19;1Hnext";
    EXPECT_EQ(out.str(), expected);
}

TEST(TerminalConsole, WrapsAndScrollsWithinTheWindow) {
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out, true, false);
    console.setWindow(ScreenArea{50, 20, 53, 21});  // 4 columns, 2 rows
    console.write("abcdefghij");
    // abcd on row 20, efgh on row 21, then the full small window is cleared for ij.
    const std::string text = out.str();
    EXPECT_NE(text.find("\x1b[20;50Habcd"), std::string::npos) << text;
    EXPECT_NE(text.find("\x1b[21;50Hefgh"), std::string::npos) << text;
    // A narrow window is cleared with blanks, four per row here: erasing to the end of the line
    // would also wipe what stands to the right of column 53.
    EXPECT_NE(text.find("\x1b[20;50H    \x1b[21;50H    \x1b[20;50Hij"), std::string::npos) << text;
}

TEST(TerminalConsole, HandsTheTerminalBackBelowTheLastText) {
    struct Case { bool lineEnded; int row; const char* expectedEnd; };
    const Case cases[] = {
        {true, 18, "\x1b[r\x1b[19;1H"},         // after a line: where the next line would go
        {false, 18, "\x1b[r\x1b[19;1H"},        // after a prompt: on the next line
        {false, 25, "\x1b[r\x1b[25;1H\n\x1b[25;1H"},  // at the bottom: the screen moves up
    };
    for (const auto& c : cases) {
        std::istringstream in;
        std::ostringstream out;
        Console console(in, out, true, false);
        console.setMessageWindowRow(18);
        console.clearMessageWindow();
        // moveTo counts from the window's top, so screen row 18 is 1 and row 25 is 8.
        console.moveTo(1, c.row - 17);
        if (c.lineEnded) console.writeLine("Done");
        else console.write("Enter DATA file name: ");
        console.finish();
        const std::string text = out.str();
        const std::string end = c.expectedEnd;
        ASSERT_GE(text.size(), end.size());
        EXPECT_EQ(text.substr(text.size() - end.size()), end) << c.row;
    }
}

TEST(ProgressLine, RewritesTheCounterInPlaceOnATerminal) {
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out, true, false);
    console.setMessageWindowRow(18);
    ProgressLine progress(console, "Analysing character ", ScreenArea{21, 18, 60, 25});
    // Drops the label written by the constructor, so that what follows shows the counter's output
    // alone.
    out.str("");
    progress.show(12, 150);
    std::string expected;
    for (int row = 18; row <= 25; ++row) {
        // Columns 21 to 60 make 40 blanks a row. The label fills columns 1 to 20, so the area has
        // to begin behind it or the clearing would wipe the label.
        expected += "\x1b[" + std::to_string(row) + ";21H" + std::string(40, ' ');
    }
    expected += "\x1b[18;21H12 of 150";
    EXPECT_EQ(out.str(), expected);
    out.str("");
    progress.show(150, 150);  // the last count is always shown
    EXPECT_NE(out.str().find("\x1b[18;21H150 of 150"), std::string::npos);
    EXPECT_EQ(out.str().find("Analysing"), std::string::npos) << "label written again";
}

TEST(ProgressLine, CountAloneBelowAHeadingLine) {
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out, true, false);
    console.setMessageWindowRow(18);
    ProgressLine progress(console, "Running iteration ", ScreenArea{19, 19, 80, 25},
                          CounterForm::countOnly, "Split 3");
    EXPECT_NE(out.str().find("\x1b[18;1HSplit 3\x1b[19;1HRunning iteration "), std::string::npos)
        << out.str();
    out.str("");
    progress.show(7, 9);
    EXPECT_NE(out.str().find("\x1b[19;19H7"), std::string::npos);
    EXPECT_EQ(out.str().find(" of "), std::string::npos);

    std::ostringstream plain;
    Console log(in, plain, false, true);
    ProgressLine logged(log, "Running iteration ", ScreenArea{19, 19, 80, 25},
                        CounterForm::countOnly, "Split 3");
    logged.show(1, 9);
    logged.show(9, 9);
    // Without a cursor to move, the label is repeated on each line and the heading is written
    // once.
    EXPECT_EQ(plain.str(), "Split 3\nRunning iteration 1\nRunning iteration 9\n");
}

TEST(ProgressLine, SendsEachPlainLineAtOnce) {
    // Counts flushes: flushing the stream ends up in sync() of its buffer.
    struct SyncCount : std::stringbuf {
        int syncs = 0;
        int sync() override {
            ++syncs;
            return std::stringbuf::sync();
        }
    } buffer;
    std::istringstream in;
    std::ostream out(&buffer);
    Console console(in, out, false, true);
    ProgressLine progress(console, "Analysing character ", ScreenArea{21, 19, 60, 25});
    // Flushes made while setting up do not count.
    buffer.syncs = 0;
    progress.show(1, 10);
    EXPECT_EQ(buffer.str(), "Analysing character 1 of 10\n");
    EXPECT_GE(buffer.syncs, 1);
}

TEST(ProgressLine, WritesFewPlainLinesButAlwaysTheFirstAndLast) {
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out, false, true);
    ProgressLine progress(console, "Running iteration ", ScreenArea{19, 18, 60, 25});
    // The calls follow each other far faster than lines are let through, so apart from the first
    // and the last nearly all are dropped.
    for (int trial = 1; trial <= 100000; ++trial) progress.show(trial, 100000);
    const std::string text = out.str();
    EXPECT_EQ(text.find("\x1b"), std::string::npos);
    EXPECT_EQ(text.rfind("Running iteration 1 of 100000\n", 0), 0u) << text.substr(0, 80);
    const std::string last = "Running iteration 100000 of 100000\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    EXPECT_LE(lines, 10u) << "a loop of well under a second printed " << lines << " lines";

    // After a pause the next count is shown.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // 7 of 9 is neither a first nor a last count, so the time passed is what lets it through.
    progress.show(7, 9);
    EXPECT_NE(out.str().find("Running iteration 7 of 9\n"), std::string::npos);
}

}  // namespace
}  // namespace kelm
