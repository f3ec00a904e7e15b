#include "common/symbol_matrix.h"

#include <algorithm>

namespace kelm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One symbol of the statement: the next character of the line that is not a blank (nor, when
// the format says so, a tab). A statement that ends early leaves the slot unfilled.
char readSymbol(TextReader& reader, bool skipTabs) {
    while (reader.peek() == ' ' || (skipTabs && reader.peek() == '\t')) reader.readChar();
    if (reader.atLineEnd()) return unfilledSlot;
    return reader.readChar();
}


void useDefaultSymbols(Console& console, const SymbolFormat& format, DataFile& file,
                       SymbolMatrix& matrix) {
    console.clearMessageWindow();
    console.writeLine("Symbols statement expected.");
    console.write(format.defaultsPrompt);
    console.readLine();
    matrix.symbols = SymbolSet::defaults();
    matrix.defaultSymbolsUsed = true;
    // Back to just after the character count.
    file.reader.rewind();
    file.reader.tryReadInteger();
    file.reader.tryReadInteger();
}

char translateState(char c, int taxon, int character, const SymbolMatrix& matrix,
                    const SymbolFormat& format) {
    if (c == '.' && format.dotCopiesFirstTaxon) {
        return taxon == 0 ? missingState : matrix.state(0, character);
    }
    return matrix.symbols.contains(c) ? c : missingState;
}

// Whether nothing but blanks, tabs and line ends is left; the position does not move.
bool onlyWhitespaceLeft(TextReader& reader) {
    const std::size_t at = reader.position();
    reader.skipWhitespace();
    const bool empty = reader.atEnd();
    reader.seek(at);
    return empty;
}

// Scans keyword lines: the first five characters of each line, from the reader's position on.
// Returns the keyword found ("codes" or, when accepted, "parts"), or "" at the end of the file.
// A keyword with nothing but blanks and line ends after it introduces nothing: its values would
// all be read at the end of the file, codes of 0 that join every character into one complex,
// labels that put every character into no partition.
std::string nextKeyword(TextReader& reader, bool acceptParts) {
    while (!reader.atEnd()) {
        const std::string first = reader.readToLineEnd(5);
        reader.skipLine();
        if (first == "codes" || (acceptParts && first == "parts")) {
            return onlyWhitespaceLeft(reader) ? std::string() : first;
        }
    }
    return {};
}

void readCodes(TextReader& reader, SymbolMatrix& matrix) {
    matrix.codesGiven = true;
    for (auto& code : matrix.codes) code = reader.readInteger("reading the codes statement");
}

// The next partition label. Blanks, tabs and line ends are skipped, so that a long statement
// may be wrapped over lines: taken as labels, each would put a character into no partition and
// shift every later label onto the wrong character.
char readPartLabel(TextReader& reader) {
    char c = reader.readChar();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = reader.readChar();
    return c;
}

void readParts(TextReader& reader, SymbolMatrix& matrix) {
    matrix.partsGiven = true;
    matrix.partitionCount = 2;
    matrix.partLabels.assign(static_cast<std::size_t>(matrix.characterCount), ' ');
    for (auto& label : matrix.partLabels) {
        label = readPartLabel(reader);
        if (label >= '3' && label <= '5') {
            matrix.partitionCount = std::max(matrix.partitionCount, label - '0');
        }
    }
}

}  // namespace

SymbolSet readSymbolsStatement(TextReader& reader, std::int64_t count, const SymbolFormat& format) {
    SymbolSet symbols = SymbolSet::unfilled();
    const auto filled = static_cast<std::size_t>(std::clamp<std::int64_t>(count, 2, 5));
    for (std::size_t slot = 0; slot < filled; ++slot) {
        symbols.slots[slot] = readSymbol(reader, format.symbolsSkipTabs);
    }
    return symbols;
}

SymbolSet SymbolSet::unfilled() {
    SymbolSet set;
    set.slots.fill(unfilledSlot);
    return set;
}

const SymbolFormat& mosketSymbolFormat() {
    static const SymbolFormat format{};
    return format;
}

const SymbolFormat& pelmorSymbolFormat() {
    static const SymbolFormat format{
        false, false, false, "Press Enter to use default settings; Control-break to abort "};
    return format;
}

const SymbolFormat& destrimoSymbolFormat() {
    static const SymbolFormat format{
        true, false, true, "Press Enter to use default settings; Control-Break to abort "};
    return format;
}

HeaderOutcome readSymbolHeader(Console& console, const ProgramVariant& variant, DataFile& file,
                               const SymbolFormat& format, SymbolMatrix& matrix) {
    if (readCountsAndCheckLimits(console, variant, file) == HeaderOutcome::askAgain) {
        return HeaderOutcome::askAgain;
    }
    matrix = SymbolMatrix{};
    matrix.taxonCount = file.taxonCount;
    matrix.characterCount = file.characterCount;
    const auto symbolCount = file.reader.tryReadInteger();
    if (symbolCount) {
        matrix.symbols = readSymbolsStatement(file.reader, *symbolCount, format);
    } else {
        useDefaultSymbols(console, format, file, matrix);
    }
    readHeaderText(file);
    matrix.headerText = file.headerText;
    return HeaderOutcome::accepted;
}

HeaderReader symbolHeaderReader(const SymbolFormat& format, SymbolMatrix& matrix) {
    return [&format, &matrix](Console& console, const ProgramVariant& variant, DataFile& file) {
        return readSymbolHeader(console, variant, file, format, matrix);
    };
}

TaxonName readTaxonName(TextReader& reader) {
    // Blank lines between rows are crossed: read literally, they would turn a name or a line
    // end into states and shift the rest of the matrix.
    reader.skipWhitespace();
    TaxonName name;
    while (!reader.atLineEnd()) {
        const char c = reader.readChar();
        if (isBlank(c)) {
            name.terminator = c;
            break;
        }
        name.text.push_back(c);
    }
    return name;
}

char readStateCharacter(TextReader& reader, std::string* blanksMet) {
    while (true) {
        while (!reader.atEnd() && reader.atLineEnd()) reader.readChar();
        const char c = reader.readChar();
        if (!isBlank(c)) return c;
        if (blanksMet != nullptr) blanksMet->push_back(c);
    }
}

void readSymbolRows(TextReader& reader, SymbolMatrix& matrix, const SymbolFormat& format,
                    const std::function<void()>& onFirstMissing) {
    const auto taxa = static_cast<std::size_t>(matrix.taxonCount);
    matrix.states.assign(taxa * static_cast<std::size_t>(matrix.characterCount), missingState);
    matrix.names.assign(taxa, std::string());
    matrix.marked.assign(taxa, false);
    matrix.anyMarked = false;
    bool missingSeen = false;
    matrix.truncatedTaxon = 0;

    reader.rewind();
    reader.skipLine();
    for (int t = 0; t < matrix.taxonCount; ++t) {
        auto& name = matrix.names[static_cast<std::size_t>(t)];
        name = readTaxonName(reader).text;
        if (name.find('*') != std::string::npos) {
            matrix.marked[static_cast<std::size_t>(t)] = true;
            matrix.anyMarked = true;
        }
        for (int k = 0; k < matrix.characterCount; ++k) {
            const char read = readStateCharacter(reader);
            if (read == endOfFileChar && reader.atEnd()) {
                matrix.truncatedTaxon = t + 1;
                return;
            }
            const char state = translateState(read, t, k, matrix, format);
            matrix.state(t, k) = state;
            if (state == missingState && !missingSeen) {
                missingSeen = true;
                if (onFirstMissing) onFirstMissing();
            }
        }
    }
}

void readTrailingStatements(TextReader& reader, SymbolMatrix& matrix, const SymbolFormat& format) {
    matrix.codes.resize(static_cast<std::size_t>(matrix.characterCount));
    for (std::size_t j = 0; j < matrix.codes.size(); ++j) {
        matrix.codes[j] = static_cast<std::int64_t>(j) + 1;
    }
    matrix.codesGiven = false;
    matrix.partsGiven = false;
    matrix.partitionCount = 2;
    if (!format.readsParts) {
        if (!nextKeyword(reader, false).empty()) readCodes(reader, matrix);
        return;
    }
    // Both statements may appear, in either order.
    for (std::string keyword = nextKeyword(reader, true); !keyword.empty();
         keyword = nextKeyword(reader, true)) {
        if (keyword == "codes") {
            readCodes(reader, matrix);
        } else {
            readParts(reader, matrix);
        }
    }
}

}  // namespace kelm
