#pragma once
// Symbol data: a matrix of taxa by multistate characters, one file character per cell.
//
// First line: taxa, characters, optionally the symbols statement (a count and up to five
// symbols), then free header text. Then one row per taxon: a name ('*' in it marks the taxon)
// and the states, which may run over several lines. After the rows, keyword lines introduce the
// trailing statements ("codes", and in DESTRIMO "parts").
//
// Reading happens in passes over the same in-memory file: the header during the data-file
// dialogue, then the rows and the trailing statements when the analysis starts. MOSKET reads the
// rows a third time to copy them into its new data set, through the same row scanner.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/dialogue.h"
#include "common/program_variant.h"
#include "common/text_reader.h"

namespace kelm {

inline constexpr int symbolSlotCount = 5;
inline constexpr char missingState = '?';
// What a slot holds when the symbols statement leaves it unfilled; such a '&' in the data is
// then a state like any other.
inline constexpr char unfilledSlot = '&';

// The five state symbols; the slot number of a state is its index in the five-state tables of
// the compatibility test. A symbol held by several slots (the '&' of two unfilled slots, or a
// symbol declared twice) is one state, in the first of them: counted in each, it would be two
// vertices of the state graph and make cycles that the data do not have.
struct SymbolSet {
    std::array<char, symbolSlotCount> slots{'A', 'C', 'G', 'T', '-'};

    static SymbolSet defaults() { return SymbolSet{}; }
    static SymbolSet unfilled();
    bool contains(char c) const { return slotOf(c) >= 0; }
    // The slot of a state, -1 for a missing entry.
    int slotOf(char c) const {
        for (int s = 0; s < symbolSlotCount; ++s) {
            if (slots[static_cast<std::size_t>(s)] == c) return s;
        }
        return -1;
    }
    bool operator==(const SymbolSet&) const = default;
};

// How one program reads symbol data.
struct SymbolFormat {
    bool dotCopiesFirstTaxon = true;  // '.' is the first taxon's state (else a missing entry)
    bool symbolsSkipTabs = true;      // tabs in the symbols statement separate (else a symbol)
    bool readsParts = false;          // trailing statements include "parts"
    std::string defaultsPrompt = "Press Enter to use default settings; Control-Break to abort ";
};

const SymbolFormat& mosketSymbolFormat();
const SymbolFormat& pelmorSymbolFormat();
const SymbolFormat& destrimoSymbolFormat();

struct SymbolMatrix {
    int taxonCount = 0;
    int characterCount = 0;
    SymbolSet symbols;
    bool defaultSymbolsUsed = false;
    std::string headerText;

    // Character-major: the states of character j are states[j * taxonCount ...]. A state is a
    // symbol or '?'. Taxa and characters are 0-based.
    std::vector<char> states;
    std::vector<std::string> names;  // as in the file, '*' marks included
    std::vector<bool> marked;
    bool anyMarked = false;

    std::vector<std::int64_t> codes;  // interdependence code per character; j + 1 by default
    bool codesGiven = false;

    std::string partLabels;  // one label per character ("parts" statement)
    bool partsGiven = false;
    int partitionCount = 2;  // 2 to 5: the highest label '3', '4' or '5' present, else 2
    // The taxon (1-based) whose row the end of the file cut short, 0 when every row is whole;
    // the rows are read no further.
    int truncatedTaxon = 0;

    char state(int taxon, int character) const {
        return states[static_cast<std::size_t>(character) * static_cast<std::size_t>(taxonCount) +
                      static_cast<std::size_t>(taxon)];
    }
    char& state(int taxon, int character) {
        return states[static_cast<std::size_t>(character) * static_cast<std::size_t>(taxonCount) +
                      static_cast<std::size_t>(taxon)];
    }
    std::span<const char> column(int character) const {
        return std::span<const char>(states).subspan(
            static_cast<std::size_t>(character) * static_cast<std::size_t>(taxonCount),
            static_cast<std::size_t>(taxonCount));
    }
};

// The data-file header of symbol data: counts and limits, the symbols statement (or, when it is
// missing, a wait and the default symbols), the header text. Fills the matrix's counts, symbols,
// defaultSymbolsUsed and headerText and the data file's counts and header text.
HeaderOutcome readSymbolHeader(Console& console, const ProgramVariant& variant, DataFile& file,
                               const SymbolFormat& format, SymbolMatrix& matrix);
// The symbols of a statement whose count has been read: slots 1 and 2 in any case, then as many
// more as the count asks for, up to five; the reader stays on the line, after the last symbol.
SymbolSet readSymbolsStatement(TextReader& reader, std::int64_t count, const SymbolFormat& format);
// readSymbolHeader as the hook of dataFileDialogue; `matrix` must outlive the dialogue.
HeaderReader symbolHeaderReader(const SymbolFormat& format, SymbolMatrix& matrix);

// Reads the taxon rows from the start of the file (its first line skipped). onFirstMissing runs
// once, when the first missing entry has been stored (MOSKET asks its question there). At the
// end of the file inside a row, sets truncatedTaxon and stops.
void readSymbolRows(TextReader& reader, SymbolMatrix& matrix, const SymbolFormat& format,
                    const std::function<void()>& onFirstMissing = {});

// Reads the statements after the rows, from where readSymbolRows left the reader.
void readTrailingStatements(TextReader& reader, SymbolMatrix& matrix, const SymbolFormat& format);

// The row scanner shared by every pass over the rows.
struct TaxonName {
    std::string text;     // without the blank or tab that ends it
    char terminator = 0;  // that blank or tab; 0 when the name ended at a line end
};
// Skips blanks, tabs and line ends, then reads a name up to and including the first blank or
// tab, or up to the end of the line.
TaxonName readTaxonName(TextReader& reader);
// The next state character of a row: blanks and tabs are skipped (and appended to `blanksMet`
// when given), line ends crossed; endOfFileChar at the end of the file.
char readStateCharacter(TextReader& reader, std::string* blanksMet = nullptr);

}  // namespace kelm
