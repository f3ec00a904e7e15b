#pragma once
// The files through which the BESKA stages hand their work on, all in the current directory:
// convert.dat and info.tmp (conversion stage), perm.tmp (permuted data sets stage), splt.tmp
// (split extraction stage), and the scratch files of each stage. Layouts, writers and readers
// live here once, for every stage that writes or reads them.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// Reads the three lines: trials and selection of line 1, the mode (first character of line 2)
// and the selection after it, the name of line 3 (at most 40 characters). Text where a number
// stands is the fatal error 106; numbers missing at the end of the file read as 0.
Settings readSettings(TextReader& reader);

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

// perm.tmp read data set by data set, in large blocks, without holding the whole file: the
// observed data set (number 0) first, then the permuted ones. A data set is C lines of T states
// (the first T characters of each line; a shorter line is filled up with '?'), after one line
// that is skipped (the first line of the file, or the empty line after a data set).
class PermFileReader {
public:
    // Opens perm.tmp (fatal error 2 when it cannot) and reads its first line.
    explicit PermFileReader(const std::string& path = permFileName);
    ~PermFileReader();
    PermFileReader(const PermFileReader&) = delete;
    PermFileReader& operator=(const PermFileReader&) = delete;

    const PermHeader& header() const { return header_; }
    // The next data set into `states`, character-major (states of character j at j * T).
    // False when the file ends before the data set's first line; the header's trial count says
    // how many data sets there are (trials + 1).
    bool nextDataSet(std::vector<char>& states);

private:
    // The next line without its line end (CR LF or LF); nullopt at the end of the file.
    std::optional<std::string_view> nextLine();

    std::FILE* file_ = nullptr;
    std::string path_;
    PermHeader header_;
    char* line_ = nullptr;  // getline's buffer
    std::size_t lineCapacity_ = 0;
};

}  // namespace kelm::beska
