#pragma once
// The conversion stage's work on the data file: the taxon rows read and transposed into one line
// of states per character, the character filter, and convert.dat written from them. Nothing here
// reads the keyboard or writes the screen; the stage hands in what the console needs as hooks.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/symbol_matrix.h"
#include "common/text_reader.h"
#include "programs/beska/beska_files.h"

namespace kelm::beska {

// The statement that convert.dat carries when the data file has none, after the counts.
inline constexpr const char* defaultSymbolsStatement = " 5 A C G T -";

// The data file's first line, split where the character count ends.
struct FirstLine {
    std::string whole;            // as it stands in the file
    std::size_t afterCharacters;  // where the rest begins, after the character count
};
FirstLine splitFirstLine(std::string line);

// The matrix as read, transposed: the states of character j (0-based) for taxa 1 to T, exactly
// as they stand in the file.
struct TransposedMatrix {
    int taxonCount = 0;
    int characterCount = 0;
    std::vector<char> states;  // character-major: character j at j * taxonCount
    int truncatedTaxon = 0;    // 1-based taxon whose record the file ends in; 0 when complete

    std::string_view character(int j) const {
        return {states.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(taxonCount),
                static_cast<std::size_t>(taxonCount)};
    }
};

struct ConversionHooks {
    std::function<void()> firstQuestionMark;  // the first '?' of the rows has been read
    std::function<void()> taxonRead;          // a taxon's states have been taken in
};

// Reads the rows from the start of the file (its first line skipped), as the symbol reader
// reads them, keeping every state character unchanged. Stops at the record the file ends in.
TransposedMatrix readTransposed(TextReader& reader, int taxonCount, int characterCount,
                                const ConversionHooks& hooks = {});

// Which characters the filter keeps: all; those with at least two symbols present (split
// informative); those with at least two symbols present twice (parsimony informative). Entries
// that are no symbol do not count; a symbol held by two slots counts once.
std::vector<bool> retainedCharacters(const TransposedMatrix& matrix, const SymbolSet& symbols,
                                     CharacterFilter filter);

// The first line of convert.dat. Under the filter "all" the data file's first line (at most 255
// characters); otherwise the taxa, the retained count and the rest of the data file's line after
// its character count (at most 255 characters). Without a symbols statement in the data file the
// default statement follows the counts.
std::string convertHeaderLine(const FirstLine& first, CharacterFilter filter, int taxonCount,
                              int retainedCount, bool defaultSymbolsUsed);

// Creates `path` anew: the header line, then one line per retained character.
void writeConvertFile(const std::string& path, const std::string& headerLine,
                      const TransposedMatrix& matrix, const std::vector<bool>& retained);

}  // namespace kelm::beska
