/*
 * Holds a whole text in memory and hands it out as characters, lines and numbers through one
 * moving position that the reading methods share. Character and line reads treat LF, CR LF and a
 * CR at the very end of the text as one line end. Number reads cut out the next blank-delimited
 * word, crossing line ends to find it, and then convert it. A word that fails to convert has
 * already been consumed, so a caller that wants another try must seek or rewind first.
 */
#include "common/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#include "common/errors.h"

namespace kelm {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

TextReader::TextReader(std::string content, std::string name)
    : text_(std::move(content)), name_(std::move(name)) {}

std::optional<TextReader> TextReader::open(const std::string& path) {
    // A directory opens on this system but cannot be read, and a device such as /dev/zero
    // would be read without end: only a regular file is a file to read.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return std::nullopt;
    }
    std::string content;
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) content.append(block, got);
    // fread returns 0 both at the end of the file and on an error, so the stream is asked which it
    // was, before fclose ends its life. A partly read file is dropped.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return TextReader(std::move(content), path);
}

bool TextReader::atLineEnd() const {
    if (atEnd()) return true;
    const char c = text_[pos_];
    // In "A\r\nB" position 1 is a line end; in "A\rB" it is an ordinary character.
    return c == '\n' || (c == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] == '\n'));
}

char TextReader::peek() const {
    if (atEnd()) return endOfFileChar;
    return atLineEnd() ? '\n' : text_[pos_];
}

char TextReader::readChar() {
    if (atEnd()) return endOfFileChar;
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
        pos_ += 2;
        return '\n';
    }
    if (text_[pos_] == '\r' && pos_ + 1 >= text_.size()) {
        ++pos_;
        return '\n';
    }
    return text_[pos_++];
}

void TextReader::skipLine() {
    while (!atEnd() && !atLineEnd()) ++pos_;
    if (!atEnd()) readChar();
}

std::string_view TextReader::restOfLine() const {
    if (atEnd()) return {};
    const std::string_view rest = std::string_view(text_).substr(pos_);
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) end = rest.size();
    // A CR ends the line before an LF or at the end of the input, and is a character elsewhere.
    if (end > 0 && rest[end - 1] == '\r') --end;
    return rest.substr(0, end);
}

// Stops in front of the line end: with a limit of 5, "codes 1" gives "codes" and a shorter line
// gives what it has. At a line end it returns nothing and does not move, so a loop over lines
// needs skipLine between calls.
std::string TextReader::readToLineEnd(std::size_t maxLength) {
    std::string line;
    while (!atLineEnd() && line.size() < maxLength) line.push_back(text_[pos_++]);
    return line;
}

std::string TextReader::readLine() {
    std::string line = readToLineEnd();
    skipLine();
    return line;
}

void TextReader::skipWhitespace() {
    while (!atEnd()) {
        const char c = text_[pos_];
        // A CR is skipped wherever it stands, even in mid-line where atLineEnd takes it for a
        // character.
        if (isBlank(c) || c == '\n' || c == '\r') {
            ++pos_;
        } else {
            break;
        }
    }
}

void TextReader::skipBlanks() {
    while (!atEnd() && isBlank(text_[pos_])) ++pos_;
}

std::string_view TextReader::nextToken() {
    skipWhitespace();
    const std::size_t start = pos_;
    while (!atEnd()) {
        const char c = text_[pos_];
        if (isBlank(c) || c == '\n' || c == '\r') break;
        ++pos_;
    }
    // The view points into text_, so it must be used before the reader is assigned to or
    // destroyed.
    return std::string_view(text_).substr(start, pos_ - start);
}

std::optional<std::int64_t> parseWholeNumber(std::string_view token) {
    // from_chars takes '-' but no '+': "+7" becomes "7", while "+-7" keeps its plus and is
    // refused.
    if (token.size() > 1 && token[0] == '+' && token[1] != '-') token.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The end check refuses "12a", where conversion stops after 12; the error check also covers
    // values beyond 64 bits.
    if (token.empty() || error != std::errc() || end != token.data() + token.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> TextReader::tryReadInteger() {
    const std::string_view token = nextToken();
    if (token.empty()) return 0;
    return parseWholeNumber(token);
}

std::int64_t TextReader::readInteger(const char* where) {
    const auto value = tryReadInteger();
    if (!value) throw FatalError(invalidNumber, where);
    return *value;
}

std::optional<double> TextReader::tryReadReal() {
    const std::string_view token = nextToken();
    if (token.empty()) return 0.0;
    // Only decimal forms are numbers here: strtod alone would also take "nan", "inf" and hex.
    if (token.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
    // strtod needs a terminated string, and the view runs straight on into the rest of the text.
    const std::string copy(token);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // A decimal form too large for a real (1e999) is no number either.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double TextReader::readReal(const char* where) {
    const auto value = tryReadReal();
    if (!value) throw FatalError(invalidNumber, where);
    return *value;
}

}  // namespace kelm
