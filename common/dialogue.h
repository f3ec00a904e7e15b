#pragma once
// The shared questions of the console dialogue. Each answers a wrong reply with its fixed
// message and asks again, with no limit on attempts; end of input throws RunAborted.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/program_variant.h"
#include "common/text_reader.h"

namespace kelm {

inline constexpr std::size_t maxNameLength = 40;
inline constexpr std::size_t maxHeaderTextLength = 255;

// The data file as the data-file dialogue leaves it: open, positioned after the header text.
struct DataFile {
    std::string name;
    TextReader reader;
    int taxonCount = 0;
    int characterCount = 0;
    std::string headerText;
};

enum class HeaderOutcome { accepted, askAgain };

// Reads the header of a just opened data file (counts, limits, what else the format puts on the
// first line) and leaves the reader at the start of the second line. askAgain returns to the
// data-file prompt; the reader has shown its message.
using HeaderReader = std::function<HeaderOutcome(Console&, const ProgramVariant&, DataFile&)>;

// The two counts of the header and the program's limit stops.
HeaderOutcome readCountsAndCheckLimits(Console& console, const ProgramVariant& variant,
                                       DataFile& file);
// The header of a binary data file: counts, limits, then the rest of the line as header text.
HeaderOutcome readBinaryHeader(Console& console, const ProgramVariant& variant, DataFile& file);
// The rest of the current line (at most 255 characters) as header text; moves on.
void readHeaderText(DataFile& file);

// A limit stop: the message is on the screen; waits for the user. Enter returns (the caller goes
// back to its prompt); end of input ends the run.
void limitStop(Console& console);
// A stop with no prompt to return to: Enter or end of input ends the run with status 255.
[[noreturn]] void finalStop(Console& console);

// A data file that ends inside the record of taxon `taxon` (1-based, as the file counts them):
// the states it lacks would be end-of-file characters, so the run stops with no report.
[[noreturn]] void truncatedDataStop(Console& console, int taxon);

// The data-file dialogue (seeds the random source first when `seedsRandom`).
struct OpenedFile {
    std::string name;
    TextReader reader;
};

/// Asks with `prompt` until the typed name opens for reading; a name that does not is
/// said in the message window and asked again.
OpenedFile askFileToRead(Console& console, const std::string& prompt);

DataFile dataFileDialogue(Console& console, const ProgramVariant& variant,
                          const HeaderReader& readHeader = readBinaryHeader,
                          bool seedsRandom = false);

// The output-file dialogue: the name of a file now existing and empty. It is never the data
// file, nor one of `otherFilesInUse` (the split file, the program's scratch and intermediate
// files, its other output): such a name "cannot be created", since the two would overwrite each
// other. Names are compared by the file they lead to (a link, another path to the same file).
//   outputFileDialogue(console, variant, dataFile, {splitFileName});
std::string outputFileDialogue(Console& console, const ProgramVariant& variant,
                               const DataFile& dataFile,
                               const std::vector<std::string>& otherFilesInUse = {});

// Row `row` (1-based) of the message window emptied on a terminal; the message window stays the
// output area, the cursor at the start of that row.
void clearMessageRow(Console& console, int row);

// A numbered menu: `lines` (a heading and the choices) on an emptied message window, then
// "Enter your selection : " until the first word of an answer is a whole number from `lowest`
// to `highest`; the rest of the line is dropped. A wrong answer is met with `refusal` written on
// the prompt's row (emptied first, so that no end of a long answer is left after it, and the
// row under it too) and the prompt again under it.
int askMenuChoice(Console& console, const std::vector<std::string>& lines, int lowest, int highest,
                  const std::string& refusal);

// Yes/no question: true for 'y', false for 'n'.
bool askYesNo(Console& console, const std::string& question);

// Character-range question: a selection flag per character (0-based), every character unless the
// user narrows it to a contiguous range.
std::vector<bool> askCharacterRange(Console& console, int characterCount);

// Trials question: 1 to 2147483647.
std::int32_t askTrials(Console& console);

// Whether two names lead to one file: the same file when both exist, else the same path.
bool sameFile(const std::string& a, const std::string& b);

// A typed name, cut to its first 40 characters.
std::string typedName(std::string line);

}  // namespace kelm
