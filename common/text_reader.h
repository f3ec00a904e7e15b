#pragma once
// Text-file reading with the suite's conventions, shared by every data and intermediate file.
//
// - CR LF and LF alone both end a line; a line end read as a character is '\n'.
// - Reading a character at the end of the input yields endOfFileChar (code 26).
// - Integers and reals skip blanks, tabs and line ends first; at the end of the input (nothing
//   but blanks and line ends left) they read as 0; text that is not a number is an error.
//
// The reader holds the whole input in memory, so a test feeds a string where a user gives a
// file, and "reopening" a file is rewind().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelm {

inline constexpr char endOfFileChar = 26;

// A run of non-blank characters read as a whole number (an optional sign, then digits);
// nullopt when it is empty or not such a number.
std::optional<std::int64_t> parseWholeNumber(std::string_view token);

class TextReader {
public:
    TextReader() = default;
    explicit TextReader(std::string content, std::string name = "input");

    // Reads a whole file; nullopt when it cannot be opened or is no regular file.
    static std::optional<TextReader> open(const std::string& path);

    const std::string& name() const { return name_; }

    bool atEnd() const { return pos_ >= text_.size(); }
    // True at a line end or at the end of the input (Pascal's eoln).
    bool atLineEnd() const;

    // The next character without consuming it: '\n' for a line end, endOfFileChar at the end.
    char peek() const;
    // Reads one character: '\n' for a line end (CR LF counts once), endOfFileChar at the end.
    char readChar();

    // Moves to the start of the next line (or the end of the input).
    void skipLine();
    // Reads the rest of the current line (without its line end) and moves to the next line.
    std::string readLine();
    // The rest of the current line without its line end, the position left where it is.
    std::string_view restOfLine() const;
    // Reads at most maxLength characters of the current line, leaving the position after them.
    std::string readToLineEnd(std::size_t maxLength = std::string::npos);

    // Skips blanks, tabs and line ends.
    void skipWhitespace();
    // Skips blanks and tabs only.
    void skipBlanks();

    // Integer read: skips blanks, tabs and line ends, then reads a run of non-blank characters.
    // An empty run (end of input) gives 0. A run that is not an integer gives nullopt, leaving
    // the position after the run.
    std::optional<std::int64_t> tryReadInteger();
    // As tryReadInteger, but text that is not a number throws FatalError 106 at `where`.
    std::int64_t readInteger(const char* where);

    std::optional<double> tryReadReal();
    double readReal(const char* where);

    void rewind() { pos_ = 0; }
    std::size_t position() const { return pos_; }
    void seek(std::size_t position) { pos_ = position; }

private:
    std::string_view nextToken();

    std::string text_;
    std::string name_;
    std::size_t pos_ = 0;
};

}  // namespace kelm
