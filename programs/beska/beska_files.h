#pragma once
// The files through which the BESKA stages hand their work on, all in the current directory:
// convert.dat and info.tmp (conversion stage), perm.tmp (permuted data sets stage), splt.tmp
// (split extraction stage), and the scratch files of each stage. Layouts, writers and readers
// live here once, for every stage that writes or reads them.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/report.h"
#include "common/symbol_matrix.h"
#include "common/text_reader.h"

namespace kelm::beska {

inline constexpr const char* convertFileName = "convert.dat";
inline constexpr const char* infoFileName = "info.tmp";
inline constexpr const char* permFileName = "perm.tmp";
inline constexpr const char* spltFileName = "splt.tmp";
inline constexpr const char* temp1FileName = "temp1.dat";
inline constexpr const char* temp2FileName = "temp2.dat";
inline constexpr const char* newFileName = "new.tmp";
inline constexpr const char* randFileName = "randfile.tmp";
inline constexpr const char* tempDelFileName = "temp.del";
inline constexpr const char* tempFileName = "temp.tmp";
inline constexpr const char* resFileName = "res.tmp";
inline constexpr const char* testrFileName = "testr.tmp";

// Every file of the procedure; the user's output file is never one of them.
const std::vector<std::string>& procedureFiles();

// Limits of the procedure.
inline constexpr int taxonLimit = 500;
inline constexpr int convertedCharacterLimit = 5000;

// How the symbols statement is read on the first line of the data file, convert.dat and
// perm.tmp: each symbol is the next character that is not a blank (a tab is a symbol).
const SymbolFormat& beskaSymbolFormat();

// Character filter of the conversion stage.
enum class CharacterFilter { all = 1, splitInformative = 2, parsimonyInformative = 3 };

// Missing-entries mode.
inline constexpr char missingHeldMode = 'y';
inline constexpr char missingMovedMode = 'n';
inline constexpr char missingNotMetMode = '*';  // the question was not asked: no '?' was met

// info.tmp: "trials selection", "mode selection", the output file name as typed.
struct Settings {
    std::int32_t trials = 1;
    int selection = 1;
    char missingMode = missingNotMetMode;
    std::string outputName;
};
std::string settingsText(const Settings& settings);
// Creates info.tmp anew with the three lines; a failed write is the fatal error 101.
void writeSettings(const Settings& settings, const std::string& path = infoFileName);
// Whether a stage takes the trial count of info.tmp's line 1 or passes the line over (the
// results stage, which counts the data sets of perm.tmp).
enum class TrialCountLine { read, passedOver };
// Reads the three lines: trials and selection of line 1, the mode (first character of line 2)
// and the selection after it, the name of line 3 (at most 40 characters). Text where a number
// stands, or a trial count below 1, is the fatal error 106; a file that ends before the line
// end of its line 3 the fatal error 100. Line 1 passed over leaves `trials` at 1.
Settings readSettings(TextReader& reader, TrialCountLine trialCount = TrialCountLine::read);

// A file of the procedure that the stage needs: read whole; one that cannot be opened is the
// fatal error 2, at "open " + name.
TextReader openProcedureFile(const std::string& name);

// A line of convert.dat after the first: the states of one character in taxon order, a blank
// and the character's number in the data file (1-based).
std::string convertLine(std::string_view states, int characterNumber);

// What the first line of convert.dat or perm.tmp holds after its counts: the symbols statement
// (a count and the symbols), then the data file's header text.
struct SymbolsStatement {
    SymbolSet symbols;
    std::string headerText;  // the rest of the line after the last symbol
};
// nullopt when no count stands first (text, or nothing at all, where the statement belongs).
std::optional<SymbolsStatement> readSymbolsStatementText(std::string_view rest);

// The first line of perm.tmp: taxa, characters, trials, then convert.dat's first line from just
// after its character count (the symbols statement with the blank before it, the header text).
std::string permHeaderLine(int taxonCount, int characterCount, std::int32_t trials,
                           std::string_view convertRest);

struct PermHeader {
    int taxonCount = 0;
    int characterCount = 0;
    std::int32_t trials = 0;
    std::string rest;  // the line after the trial count: symbols statement and header text
};
// Reads perm.tmp's first line (given as text). Text where a count stands is the fatal error
// 106; a count below 0 too, as no stage can have written it.
PermHeader readPermHeader(std::string_view firstLine);

// A file of the procedure read line by line through a large buffer, without holding it whole.
class LineFile {
public:
    // Opens the file; one that cannot be opened, or that is no regular file, is the fatal
    // error 2, at "open " + path.
    explicit LineFile(const std::string& path);
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    const std::string& path() const { return path_; }
    // The next line without its line end (CR LF or LF), valid until the next call; nullopt at
    // the end of the file.
    std::optional<std::string_view> nextLine();
    void rewind();
    // The place in the file of the next line nextLine() hands out.
    std::int64_t position() const { return bufferStart_ + static_cast<std::int64_t>(begin_); }
    // Goes on from `offset`, as if the lines before it had been handed out.
    void seek(std::int64_t offset);

private:
    bool refill();

    std::FILE* file_ = nullptr;
    std::string path_;
    // What has been read: [begin_, end_) not yet handed out; left uninitialised, as each
    // read writes the part it hands out.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::int64_t bufferStart_ = 0;  // the place in the file of buffer_[0]
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

// A file of the procedure that a stage is about to create anew (splt.tmp, or a scratch file,
// of an earlier run). Emptying it in place frees its pages on the calling thread, and may wait
// for the disk, before a byte of the new file can be written; ext4 then also flushes the new
// file when it is closed. So when the file is plainly the stage's own (a regular file, one link,
// owned by this user and writable), its name is removed now and the old contents are let go on
// a thread of their own, while the new file of the same name is written. Any other file is left
// to be emptied in place as usual.
class OldFileRelease {
public:
    explicit OldFileRelease(const std::string& path);
    ~OldFileRelease();
    OldFileRelease(const OldFileRelease&) = delete;
    OldFileRelease& operator=(const OldFileRelease&) = delete;

    // Gives the new file of the same name the old one's permissions.
    void keepPermissions() const;

private:
    std::string path_;
    int permissions_ = -1;  // of the old file, when it was let go
    std::thread release_;
};

// A file of the stage created anew, an earlier one of the same name let go as above.
class FreshFile {
public:
    explicit FreshFile(const std::string& path) : earlier_(path), writer_(path) { earlier_.keepPermissions(); }
    TextWriter& writer() { return writer_; }

private:
    OldFileRelease earlier_;
    TextWriter writer_;
};

// A file of the procedure read at given places, from any thread at once.
class PlacedFile {
public:
    // A file that cannot be opened, or that is no regular file, is not usable.
    explicit PlacedFile(const std::string& path);
    ~PlacedFile();
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;

    bool usable() const { return descriptor_ >= 0; }
    std::int64_t size() const { return size_; }
    // The `length` bytes at `offset`; false when the file does not hold them all.
    bool read(std::int64_t offset, std::size_t length, char* into) const;

private:
    int descriptor_ = -1;
    std::int64_t size_ = 0;
};

// perm.tmp read data set by data set, in large blocks, without holding the whole file: the
// observed data set (number 0) first, then the permuted ones. A data set is C lines of T states
// (the first T characters of each line), after one line that is skipped (the first line of the file, or the empty line after a data set).
class PermFileReader {
public:
    // Opens perm.tmp (fatal error 2 when it cannot, 100 when it is empty) and reads its first
    // line.
    explicit PermFileReader(const std::string& path = permFileName);

    const PermHeader& header() const { return header_; }
    // The next data set into `states`, character-major (states of character j at j * T).
    // False when the file ends before the data set's first line; the header's trial count says
    // how many data sets there are (trials + 1).
    // A data set that the file ends inside after its first line, or a line of it with fewer
    // than T states, is the fatal error 100 with the line's number.
    bool nextDataSet(std::vector<char>& states);
    // Goes on from data set `dataSet` as the file would be read when every data set before it
    // stands as the permuted data sets stage writes it (see PermDataSetPlaces).
    void resumeAt(std::int64_t dataSet);
    // The bytes of the first line with its line end.
    std::int64_t headerBytes() const { return headerBytes_; }

private:
    std::optional<std::string_view> nextLine();

    LineFile file_;
    PermHeader header_;
    std::int64_t headerBytes_ = 0;
    std::int64_t lineNumber_ = 0;  // of the line last read
};

// The data sets of perm.tmp at the places where the permuted data sets stage writes them: after
// the first line, every line T states and a line feed, an empty line after every data set. So
// data set d can be read by its number from any thread, without the data sets before it. Each
// data set's bytes are checked: one that does not stand so (carriage returns, lines of other
// lengths, a file cut short) is refused, and the data sets from it on are read in order.
class PermDataSetPlaces {
public:
    explicit PermDataSetPlaces(const PermFileReader& perm, const std::string& path = permFileName);

    bool usable() const { return file_.usable() && headerBytes_ > 0; }
    // Data set d into `states`, character-major, when it stands at its place.
    bool read(std::int64_t dataSet, std::vector<char>& states) const;

private:
    PlacedFile file_;
    std::size_t taxa_;
    std::size_t characters_;
    std::int64_t headerBytes_;
};

// The data set `number` (0 to n) as the next one of `perm`; a perm.tmp that ends before it is
// the fatal error 100: the later stages would measure data sets that are not there.
void readDataSet(PermFileReader& perm, std::int64_t number, std::vector<char>& states);

// splt.tmp: one block per data set of perm.tmp, in its order, with nothing between blocks. A
// block is the number of splits s as a line, then s split lines: the split's T entries ('0' or
// '1' in taxon order), a blank, and the split code in the 23-character scientific form.
std::string splitLine(std::string_view entries, long double code);

// splt.tmp read block by block without holding the whole file.
class SplitFileReader {
public:
    // Opens splt.tmp; fatal error 2 when it cannot. With `taxonCount`, every split line must
    // hold its T entries, the blank and the 23 characters of the code.
    explicit SplitFileReader(const std::string& path = spltFileName, int taxonCount = 0);

    // The split lines of the next block, as they stand. False when the file ends before the
    // block is complete; a count line that holds no whole number alone, or a count below 0, is
    // the fatal error 106, a split line cut short the fatal error 100. The strings of `lines`
    // are reused from one block to the next.
    bool nextBlock(std::vector<std::string>& lines);
    // Goes on from the block whose count line is line lineNumber + 1, at `offset`.
    void resumeAt(std::int64_t offset, std::int64_t lineNumber);

private:
    std::optional<std::string_view> nextLine();

    LineFile file_;
    std::size_t lineWidth_;
    std::int64_t lineNumber_ = 0;  // of the line last read
};

// The blocks of splt.tmp at the places where the split extraction stage writes them: a count
// line of digits alone, then split lines of exactly T entries, a blank and the 23 characters of
// the code. Only the count lines are read in order, to find where each block starts; the split
// lines are read from any thread and checked. A block that does not stand so is refused, and the
// blocks from it on are read in order by SplitFileReader.
class SplitBlockPlaces {
public:
    SplitBlockPlaces(int taxonCount, const std::string& path = spltFileName);

    struct Block {
        std::int64_t offset = 0;      // of the count line
        std::int64_t lineNumber = 0;  // lines before the count line
        std::int64_t count = 0;
        std::int64_t linesOffset = 0;  // of the first split line
    };
    bool usable() const { return file_.usable(); }
    // Where the next block starts (its count not yet read).
    Block upcoming() const { return Block{offset_, lineNumber_, 0, 0}; }
    // In order: the place and count of the next block. False when its count line does not stand
    // as the stage writes it, or the file is too short for its split lines.
    bool next(Block& block);
    // The split lines of `block`, as they stand, when each is laid out as above; `raw` is scratch.
    bool read(const Block& block, std::vector<char>& raw, std::vector<std::string>& lines) const;

private:
    PlacedFile file_;
    std::size_t lineBytes_;  // with the line feed
    std::int64_t offset_ = 0;
    std::int64_t lineNumber_ = 0;
};

}  // namespace kelm::beska
