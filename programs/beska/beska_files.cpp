#include "programs/beska/beska_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "common/dialogue.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/report.h"

namespace kelm::beska {

const std::vector<std::string>& procedureFiles() {
    static const std::vector<std::string> names{
        convertFileName, infoFileName,  permFileName,  spltFileName,
        tempFileName,    resFileName,   testrFileName, temp1FileName,
        temp2FileName,   newFileName,   randFileName,  tempDelFileName};
    return names;
}

const SymbolFormat& beskaSymbolFormat() {
    static const SymbolFormat format{
        true, false, false, "Press Enter to use default settings; Control-Break to abort "};
    return format;
}

std::string settingsText(const Settings& settings) {
    const std::string selection = std::to_string(settings.selection);
    return std::to_string(settings.trials) + " " + selection + "\n" + settings.missingMode + " " +
           selection + "\n" + settings.outputName + "\n";
}

void writeSettings(const Settings& settings, const std::string& path) {
    TextWriter file(path);
    file.write(settingsText(settings));
    file.close();
}

namespace {

int readCount(TextReader& reader, const char* where) {
    const std::int64_t value = reader.readInteger(where);
    if (value < INT32_MIN || value > INT32_MAX) throw FatalError(invalidNumber, where);
    return static_cast<int>(value);
}

// info.tmp is written whole by the conversion stage: one that ends before a line it must hold
// (or inside its last line, before the line end) was cut short, and its zeros and empty or cut
// name would pass for settings.
void requireLine(const TextReader& reader, int line) {
    if (reader.atEnd()) {
        throw FatalError(readPastEnd, line > 3 ? std::string("info.tmp, which ends inside its line 3")
                                               : "info.tmp, which ends before its line " + std::to_string(line));
    }
}

}  // namespace

Settings readSettings(TextReader& reader, TrialCountLine trialCount) {
    Settings settings;
    if (trialCount == TrialCountLine::read) {
        settings.trials = readCount(reader, "info.tmp line 1");
        // The conversion stage writes 1 to 2147483647; anything else is no trial count.
        if (settings.trials < 1) throw FatalError(invalidNumber, "info.tmp line 1");
    }
    reader.skipLine();
    requireLine(reader, 2);
    settings.missingMode = reader.atLineEnd() ? ' ' : reader.readChar();
    TextReader restOfLine{reader.readLine()};
    settings.selection = readCount(restOfLine, "info.tmp line 2");
    requireLine(reader, 3);
    settings.outputName = typedName(reader.readToLineEnd());
    // The name is the last line: without its line end it may have been cut inside.
    requireLine(reader, 4);
    return settings;
}

TextReader openProcedureFile(const std::string& name) {
    auto reader = TextReader::open(name);
    if (!reader) throw FatalError(fileNotFound, "open " + name);
    return std::move(*reader);
}

std::string convertLine(std::string_view states, int characterNumber) {
    std::string line(states);
    line += ' ';
    line += std::to_string(characterNumber);
    return line;
}

std::optional<SymbolsStatement> readSymbolsStatementText(std::string_view rest) {
    TextReader reader{std::string(rest)};
    // The statement stands on this line: a count on a later line is no count.
    reader.skipBlanks();
    if (reader.atLineEnd()) return std::nullopt;
    const auto count = reader.tryReadInteger();
    if (!count) return std::nullopt;
    SymbolsStatement statement;
    statement.symbols = readSymbolsStatement(reader, *count, beskaSymbolFormat());
    statement.headerText = reader.readToLineEnd();
    return statement;
}

std::string permHeaderLine(int taxonCount, int characterCount, std::int32_t trials,
                           std::string_view convertRest) {
    std::string line = std::to_string(taxonCount) + " " + std::to_string(characterCount) + " " +
                       std::to_string(trials) + " ";
    line += convertRest;
    return line;
}

PermHeader readPermHeader(std::string_view firstLine) {
    TextReader reader{std::string(firstLine)};
    PermHeader header;
    header.taxonCount = readCount(reader, "perm.tmp counts");
    header.characterCount = readCount(reader, "perm.tmp counts");
    header.trials = readCount(reader, "perm.tmp counts");
    // No stage writes a count below 0 or beyond the procedure's limits.
    if (header.taxonCount < 0 || header.characterCount < 0 || header.trials < 0 ||
        header.taxonCount > taxonLimit || header.characterCount > convertedCharacterLimit) {
        throw FatalError(invalidNumber, "perm.tmp counts");
    }
    // The blank that the writer puts after the trial count is part of the layout, not the rest.
    if (reader.peek() == ' ') reader.readChar();
    header.rest = reader.readToLineEnd();
    return header;
}

LineFile::LineFile(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) throw FatalError(fileNotFound, "open " + path);
    std::setvbuf(file_, nullptr, _IONBF, 0);  // the buffer is ours
    // A device or a directory is no file of the procedure: /dev/zero would be read without end.
    struct stat status {};
    if (fstat(fileno(file_), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
        throw FatalError(fileNotFound, "open " + path);
    }
    // Reads of 64 KB, or one read of a smaller file whole.
    constexpr std::size_t largestRead = std::size_t{1} << 16;
    capacity_ = largestRead;
    if (static_cast<std::uintmax_t>(status.st_size) < largestRead) {
        capacity_ = std::max<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, 4096);
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
}

LineFile::~LineFile() {
    if (file_ != nullptr) std::fclose(file_);
}

// Keeps the unread part, moved to the front (the buffer doubles when a line fills it), and
// reads more after it; false at the end of the file.
bool LineFile::refill() {
    if (atEnd_) return false;
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0) std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    bufferStart_ += static_cast<std::int64_t>(begin_);
    if (kept == capacity_) {
        auto larger = std::make_unique_for_overwrite<char[]>(2 * capacity_);
        std::memcpy(larger.get(), buffer_.get(), kept);
        buffer_ = std::move(larger);
        capacity_ *= 2;
    }
    begin_ = 0;
    end_ = kept;
    const std::size_t got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
    if (got == 0) {
        if (std::ferror(file_)) throw FatalError(invalidNumber, "read " + path_);
        atEnd_ = true;
        return false;
    }
    end_ += got;
    return true;
}

std::optional<std::string_view> LineFile::nextLine() {
    std::size_t searched = begin_;
    while (true) {
        const char* start = buffer_.get() + begin_;
        const auto* newline = static_cast<const char*>(
            std::memchr(buffer_.get() + searched, '\n', end_ - searched));
        std::string_view line;
        if (newline != nullptr) {
            line = std::string_view(start, static_cast<std::size_t>(newline - start));
            begin_ += line.size() + 1;
        } else {
            const std::size_t before = end_ - begin_;
            if (refill()) {
                searched = begin_ + before;
                continue;
            }
            if (begin_ == end_) return std::nullopt;
            line = std::string_view(buffer_.get() + begin_, end_ - begin_);  // no line end
            begin_ = end_;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
}

void LineFile::rewind() { seek(0); }

void LineFile::seek(std::int64_t offset) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) throw FatalError(invalidNumber, "read " + path_);
    bufferStart_ = offset;
    begin_ = end_ = 0;
    atEnd_ = false;
}

OldFileRelease::OldFileRelease(const std::string& path) : path_(path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_nlink != 1 ||
        named.st_uid != ::geteuid() || ::access(path.c_str(), W_OK) != 0) {
        return;
    }
    const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (old < 0) return;
    struct stat opened {};
    if (::fstat(old, &opened) != 0 || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev ||
        ::unlink(path.c_str()) != 0) {
        ::close(old);
        return;
    }
    permissions_ = static_cast<int>(named.st_mode & 07777);
    // The last descriptor of an unlinked file: closing it frees the old contents.
    release_ = std::thread([old] { ::close(old); });
}

OldFileRelease::~OldFileRelease() {
    if (release_.joinable()) release_.join();
}

void OldFileRelease::keepPermissions() const {
    struct stat created {};
    if (permissions_ < 0 || ::stat(path_.c_str(), &created) != 0) return;
    if (static_cast<int>(created.st_mode & 07777) != permissions_) {
        ::chmod(path_.c_str(), static_cast<mode_t>(permissions_));
    }
}

PlacedFile::PlacedFile(const std::string& path) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) return;
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    size_ = static_cast<std::int64_t>(status.st_size);
}

PlacedFile::~PlacedFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool PlacedFile::read(std::int64_t offset, std::size_t length, char* into) const {
    while (length > 0) {
        const ssize_t got = ::pread(descriptor_, into, length, static_cast<off_t>(offset));
        if (got <= 0) return false;
        const auto taken = static_cast<std::size_t>(got);
        into += taken;
        length -= taken;
        offset += static_cast<std::int64_t>(taken);
    }
    return true;
}

namespace {

// Where the states of data set d begin in a perm.tmp laid out as the permuted data sets stage
// writes it: after the first line, data sets of C lines of T states and a line feed, each
// followed by an empty line.
std::int64_t permStatesStart(std::int64_t headerBytes, std::size_t taxa, std::size_t characters,
                             std::int64_t dataSet) {
    const auto dataSetBytes = static_cast<std::int64_t>(characters * (taxa + 1)) + 1;
    return headerBytes + dataSet * dataSetBytes;
}

// A line of `width` bytes before its line feed, as a writer of the procedure leaves it: no line
// feed inside and no carriage return before the line feed.
bool wholeLine(const char* line, std::size_t width) {
    return std::memchr(line, '\n', width + 1) == line + width && (width == 0 || line[width - 1] != '\r');
}

}  // namespace

PermFileReader::PermFileReader(const std::string& path) : file_(path) {
    const auto first = file_.nextLine();
    if (!first) throw FatalError(readPastEnd, "perm.tmp, which is empty");
    header_ = readPermHeader(*first);
    headerBytes_ = file_.position();
    file_.rewind();
}

void PermFileReader::resumeAt(std::int64_t dataSet) {
    if (dataSet == 0) {
        file_.rewind();
        lineNumber_ = 0;
        return;
    }
    const auto taxa = static_cast<std::size_t>(header_.taxonCount);
    const auto characters = static_cast<std::size_t>(header_.characterCount);
    // The empty line before the data set is the line skipped first.
    file_.seek(permStatesStart(headerBytes_, taxa, characters, dataSet) - 1);
    lineNumber_ = dataSet * (header_.characterCount + 1);
}

PermDataSetPlaces::PermDataSetPlaces(const PermFileReader& perm, const std::string& path)
    : file_(path),
      taxa_(static_cast<std::size_t>(perm.header().taxonCount)),
      characters_(static_cast<std::size_t>(perm.header().characterCount)),
      headerBytes_(perm.headerBytes()) {}

bool PermDataSetPlaces::read(std::int64_t dataSet, std::vector<char>& states) const {
    // From the line feed that ends the line skipped before the data set (the first line, or the
    // empty line) to the line feed of its last line, read as it stands and then closed up in
    // place, each line's states moved to the front.
    const std::int64_t start = permStatesStart(headerBytes_, taxa_, characters_, dataSet) - 1;
    const std::size_t lineBytes = taxa_ + 1;
    const std::size_t length = 1 + characters_ * lineBytes;
    if (start + static_cast<std::int64_t>(length) > file_.size()) return false;
    states.resize(length);
    if (!file_.read(start, states.size(), states.data()) || states[0] != '\n') return false;
    for (std::size_t j = 0; j < characters_; ++j) {
        const char* line = states.data() + 1 + j * lineBytes;
        if (!wholeLine(line, taxa_)) return false;
        std::memmove(states.data() + j * taxa_, line, taxa_);
    }
    states.resize(taxa_ * characters_);
    return true;
}

std::optional<std::string_view> PermFileReader::nextLine() {
    const auto line = file_.nextLine();
    if (line) ++lineNumber_;
    return line;
}

bool PermFileReader::nextDataSet(std::vector<char>& states) {
    const auto taxa = static_cast<std::size_t>(header_.taxonCount);
    const auto characters = static_cast<std::size_t>(header_.characterCount);
    if (!nextLine()) return false;
    states.assign(taxa * characters, missingState);
    for (std::size_t j = 0; j < characters; ++j) {
        const auto line = nextLine();
        // The permuted data sets stage writes every line whole: a data set that ends early, or a
        // line with fewer than T states, is what a run broken off leaves.
        if (!line && j == 0) return false;
        if (!line || line->size() < taxa) {
            throw FatalError(readPastEnd, "perm.tmp line " + std::to_string(lineNumber_ + (line ? 0 : 1)) +
                                              ", where a data set is cut short");
        }
        line->copy(states.data() + j * taxa, taxa);
    }
    return true;
}

void readDataSet(PermFileReader& perm, std::int64_t number, std::vector<char>& states) {
    if (!perm.nextDataSet(states)) {
        throw FatalError(readPastEnd, "perm.tmp, which ends before data set " + std::to_string(number));
    }
}

std::string splitLine(std::string_view entries, long double code) {
    std::string line(entries);
    line += ' ';
    line += scientific23(code);
    return line;
}

SplitFileReader::SplitFileReader(const std::string& path, int taxonCount)
    : file_(path), lineWidth_(taxonCount > 0 ? static_cast<std::size_t>(taxonCount) + 24 : 0) {}

std::optional<std::string_view> SplitFileReader::nextLine() {
    const auto line = file_.nextLine();
    if (line) ++lineNumber_;
    return line;
}

void SplitFileReader::resumeAt(std::int64_t offset, std::int64_t lineNumber) {
    file_.seek(offset);
    lineNumber_ = lineNumber;
}

bool SplitFileReader::nextBlock(std::vector<std::string>& lines) {
    std::optional<std::string_view> countLine;
    // The count is read as a number is: blank lines before it are passed over.
    do {
        countLine = nextLine();
        if (!countLine) return false;
    } while (countLine->find_first_not_of(" \t") == std::string_view::npos);
    const std::string where = "splt.tmp line " + std::to_string(lineNumber_);
    TextReader reader{std::string(*countLine)};
    const std::int64_t count = reader.readInteger(where.c_str());
    // A count line holds the count alone: anything after it (a split line taken for a count,
    // or a count cut short) means the blocks no longer line up.
    reader.skipBlanks();
    if (count < 0 || count > INT32_MAX || !reader.atEnd()) throw FatalError(invalidNumber, where);
    // The lines are taken as they come, so that a count no block can hold needs no room first.
    std::size_t read = 0;
    for (; read < static_cast<std::size_t>(count); ++read) {
        const auto text = nextLine();
        if (!text) return false;
        if (text->size() < lineWidth_) {
            throw FatalError(readPastEnd, "splt.tmp line " + std::to_string(lineNumber_) +
                                              ", where a split line is cut short");
        }
        if (read == lines.size()) lines.emplace_back();
        lines[read].assign(*text);
    }
    lines.resize(read);
    return true;
}

SplitBlockPlaces::SplitBlockPlaces(int taxonCount, const std::string& path)
    : file_(path), lineBytes_(static_cast<std::size_t>(std::max(taxonCount, 0)) + 25) {}

bool SplitBlockPlaces::next(Block& block) {
    // The count: at most ten digits and the line feed.
    char text[11];
    const std::int64_t left = file_.size() - offset_;
    const auto length = static_cast<std::size_t>(std::clamp<std::int64_t>(left, 0, sizeof text));
    if (length == 0 || !file_.read(offset_, length, text)) return false;
    std::int64_t count = 0;
    std::size_t digits = 0;
    for (; digits < length && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        count = count * 10 + (text[digits] - '0');
    }
    if (digits == 0 || digits == length || text[digits] != '\n' || count > INT32_MAX) return false;
    const std::int64_t linesStart = offset_ + static_cast<std::int64_t>(digits) + 1;
    const std::int64_t end = linesStart + count * static_cast<std::int64_t>(lineBytes_);
    if (end > file_.size()) return false;
    block = Block{offset_, lineNumber_, count, linesStart};
    offset_ = end;
    lineNumber_ += 1 + count;
    return true;
}

bool SplitBlockPlaces::read(const Block& block, std::vector<char>& raw, std::vector<std::string>& lines) const {
    const auto count = static_cast<std::size_t>(block.count);
    raw.resize(count * lineBytes_);
    if (!file_.read(block.linesOffset, raw.size(), raw.data())) return false;
    lines.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char* line = raw.data() + i * lineBytes_;
        if (!wholeLine(line, lineBytes_ - 1)) return false;
        lines[i].assign(line, lineBytes_ - 1);
    }
    return true;
}

}  // namespace kelm::beska
