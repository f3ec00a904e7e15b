/*
 * Reads FASTA, Clustal, Stockholm and PHYLIP text into an Alignment in two stages. A reader for
 * the layout first gathers taxon names and rows of symbols, drops the blanks and checks that the
 * rows have one length; alignmentOf then settles the data type and turns each symbol into the cell
 * held for it. PHYLIP takes more steps: with no layout given both are tried, and when relaxed
 * names fail, strict names are tried just to give a better message. Lines are views into the
 * caller's text and are used only while it lives.
 */
#include "programs/import/plain_matrix.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace kelm::import {

namespace {

// A fault of the layout (row lengths, counts): reading the same cells as another data type
// would not help.
struct LayoutFault : ImportError {
    using ImportError::ImportError;
};

// Lines end with LF, CR LF, or CR alone (as older Macintosh editors write them).
std::vector<std::string_view> splitLines(const std::string& text) {
    // The views point into text, which must outlive them. Empty lines keep an entry, so an index
    // plus 1 is the line's number in the file; a line end at the very end adds no entry.
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        // CR LF has to count as one line end, or an empty line would follow each line and the line
        // numbers in messages would be wrong.
        const bool crLf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
        rest.remove_prefix(end + (crLf ? 2 : 1));
    }
    return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// An empty line counts as blank, because all_of holds when there is nothing to test.
bool blankLine(std::string_view line) { return std::all_of(line.begin(), line.end(), isBlank); }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The words are views into the line; blanks at either end give no empty words.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) result.push_back(line.substr(start, i - start));
    }
    return result;
}

// Sequences may be written in groups: "ACGT ACGT" adds eight symbols. Whether a symbol is allowed
// is not decided here, but once the data type is known.
void appendStates(std::string& row, std::string_view text) {
    for (char c : text)
        if (!isBlank(c)) row += c;
}

std::optional<long long> positiveNumber(std::string_view word) {
    long long value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be used up, so "12a" is refused, as are 0, negative numbers and
    // numbers too large for long long.
    if (error != std::errc() || end != word.data() + word.size() || value < 1) return std::nullopt;
    return value;
}

// Takes an index from 0 and names the line counted from 1.
std::string lineNumber(std::size_t index) { return "line " + std::to_string(index + 1); }

// ---- cells -------------------------------------------------------------------------------

const std::string nucleotideCodes = "ACGTURYKMSWBDHVNX";
// The twenty plain amino acids. accepted() also takes B, Z, J, X and '*', which cellOf holds as
// missing.
const std::string aminoAcids = "ACDEFGHIKLMNPQRSTVWY";

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool isNucleotide(char c) { return nucleotideCodes.find(upper(c)) != std::string::npos; }

std::string kindName(DataKind kind) {
    switch (kind) {
        case DataKind::dna: return "DNA";
        case DataKind::rna: return "RNA";
        case DataKind::protein: return "amino acid";
        case DataKind::standard: return "discrete character";
    }
    return "";
}

// No kind accepts '.', which lets guessedKind and alignmentOf refuse it with a message of its own.
// Case does not matter for any kind.
bool accepted(char c, DataKind kind) {
    if (c == '?' || c == '-') return true;
    switch (kind) {
        case DataKind::dna:
        case DataKind::rna: return isNucleotide(c);
        case DataKind::protein:
            return aminoAcids.find(upper(c)) != std::string::npos ||
                   std::string("BZJX*").find(upper(c)) != std::string::npos;
        case DataKind::standard: return std::isalnum(static_cast<unsigned char>(c)) != 0;
    }
    return false;
}

// A cell as the converters hold it (see alignment.h); true when it was an uncertain state
// that is held as missing.
char cellOf(char c, DataKind kind, bool& uncertain) {
    // Expects a symbol that accepted() has passed for this kind; anything else would quietly
    // become N or missing.
    uncertain = false;
    if (c == '-') return gapCell;
    if (c == '?') return missingCell;
    const char u = upper(c);
    switch (kind) {
        case DataKind::dna:
        case DataKind::rna:
            // Only these seven keep their letter. The other codes, such as K, W or X, become N and
            // are not marked as uncertain.
            if (std::string("ACGTURY").find(u) != std::string::npos) return u;
            return 'N';
        case DataKind::protein:
            if (aminoAcids.find(u) != std::string::npos) return u;
            // X stands for any amino acid, so holding it as missing loses nothing and it is not
            // marked. B, Z and J name a narrower choice that is lost, so they are.
            uncertain = u == 'B' || u == 'Z' || u == 'J' || u == '*';  // '*': a stop
            return missingCell;
        // Case is kept: 'a' and 'A' are separate states, as the symbols listed in alignmentOf
        // show.
        case DataKind::standard: return c;
    }
    return missingCell;
}

// rows[t] belongs to taxa[t]. When a reader returns a matrix, it has at least one row and its rows
// are of one length, which alignmentOf relies on.
struct RawMatrix {
    std::vector<std::string> taxa;
    std::vector<std::string> rows;
};

// Both indexes count from 0; the message counts characters from 1.
std::string where(const RawMatrix& m, std::size_t t, std::size_t c) {
    return "taxon " + m.taxa[t] + ", character " + std::to_string(c + 1);
}

[[noreturn]] void refuseDot(const std::string& name, const RawMatrix& m, std::size_t t,
                            std::size_t c) {
    throw ImportError(name + ": " + where(m, t, c) + " is '.', which these files do not define "
                      "(a gap is '-', a missing entry '?'): replace the '.' and convert again");
}

// What to do about a symbol that is no nucleotide: the data type that reads it, if any.
std::string typeHint(char symbol) {
    // Examples for the four outcomes: 'E' is read by both types, '0' only as a discrete character,
    // '*' only as protein, and '#' by neither.
    const bool protein = accepted(symbol, DataKind::protein);
    const bool standard = accepted(symbol, DataKind::standard);
    if (protein && standard)
        return "for amino acids give --type protein, for discrete characters --type standard";
    if (standard) return "for discrete characters such as 0 and 1 give --type standard";
    if (protein) return "for amino acids give --type protein";
    return "no data type reads it (a gap is '-', a missing entry '?'): replace it and convert "
           "again";
}

// Only DNA or RNA is ever guessed; the first symbol that is no nucleotide ends the reading with a
// hint at the type to ask for. U without T gives RNA; T, both or neither give DNA.
DataKind guessedKind(const std::string& name, const RawMatrix& m) {
    bool anyU = false;
    bool anyT = false;
    for (std::size_t t = 0; t < m.rows.size(); ++t)
        for (std::size_t c = 0; c < m.rows[t].size(); ++c) {
            const char s = m.rows[t][c];
            if (s == '.') refuseDot(name, m, t, c);
            if (accepted(s, DataKind::dna)) {
                anyU = anyU || upper(s) == 'U';
                anyT = anyT || upper(s) == 'T';
                continue;
            }
            throw ImportError(name + ": " + where(m, t, c) + " is '" + std::string(1, s) +
                              "', which is no nucleotide symbol; " + typeHint(s));
        }
    return anyU && !anyT ? DataKind::rna : DataKind::dna;
}

// Per byte: the cell it becomes in the chosen kind (0: no symbol of that kind), and whether it
// is an uncertain state held as missing.
struct CellTable {
    // Byte 0 is skipped and keeps the entry 0, so a NUL in the text is refused like any unknown
    // symbol. The mark works only as long as no real cell, gapCell and missingCell included, has
    // the value 0.
    explicit CellTable(DataKind kind) {
        for (int b = 1; b < 256; ++b) {
            const char c = static_cast<char>(b);
            if (c == '.' || !accepted(c, kind)) continue;
            bool isUncertain = false;
            cell[b] = cellOf(c, kind, isUncertain);
            uncertain[b] = isUncertain;
        }
    }
    char cell[256] = {};
    bool uncertain[256] = {};
};

// Discrete characters written with digits and the letters P and B, as the discrete-character
// programs of the field write a taxon that holds both states: then P and B are polymorphic.
bool polymorphicLetters(const RawMatrix& m) {
    // One other letter in the matrix settles the matter: rows of 0, 1, P and ? make P polymorphic,
    // but if an A occurs as well, P stays an ordinary state.
    bool letters = false;
    for (const auto& row : m.rows)
        for (char c : row) {
            if (c == 'P' || c == 'B' || c == 'p' || c == 'b')
                letters = true;
            else if (!std::isdigit(static_cast<unsigned char>(c)) && c != '?' && c != '-')
                return false;
        }
    return letters;
}

Alignment alignmentOf(const std::string& name, const RawMatrix& m, std::optional<DataKind> kind) {
    // guessedKind runs only when no type is given, and then it has already refused dots and
    // foreign symbols. With a given type the loop below has to find them.
    const DataKind chosen = kind ? *kind : guessedKind(name, m);
    CellTable table(chosen);
    if (chosen == DataKind::standard && polymorphicLetters(m))
        for (const unsigned char letter : {'P', 'B', 'p', 'b'}) {
            // The table has P and B as ordinary states at this point. Both cases are overwritten,
            // since discrete symbols are looked up with their case kept.
            table.cell[letter] = missingCell;
            table.uncertain[letter] = true;
        }
    Alignment a;
    a.sourceName = name;
    a.kind = chosen;
    if (chosen == DataKind::standard)
        a.stateSymbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    a.taxa = m.taxa;
    // The first row speaks for all of them, as the readers have compared the lengths.
    const std::size_t characters = m.rows.empty() ? 0 : m.rows.front().size();
    for (std::size_t c = 0; c < characters; ++c) a.sourceNumbers.push_back(static_cast<int>(c) + 1);
    a.sourceCharacterCount = static_cast<int>(characters);
    a.uncertainByRow.resize(m.rows.size());
    for (std::size_t t = 0; t < m.rows.size(); ++t) {
        std::string row(m.rows[t].size(), missingCell);
        for (std::size_t c = 0; c < row.size(); ++c) {
            const char s = m.rows[t][c];
            const auto byte = static_cast<unsigned char>(s);
            row[c] = table.cell[byte];
            // Plain cells are done here. What remains is a dot, an unknown symbol or an uncertain
            // state. The dot is tested before the 0 because its entry is 0 as well, and it would
            // otherwise get the general message.
            if (row[c] != 0 && !table.uncertain[byte]) continue;
            if (s == '.') refuseDot(name, m, t, c);
            if (row[c] == 0)
                throw ImportError(name + ": " + where(m, t, c) + " is '" + std::string(1, s) +
                                  "', which is no " + kindName(chosen) + " symbol");
            // Noted once for the whole matrix and once for the taxon, both counted from 1 like
            // sourceNumbers, while c counts from 0.
            a.uncertainCharacters.insert(static_cast<int>(c) + 1);
            a.uncertainByRow[t].insert(static_cast<int>(c) + 1);
        }
        a.rows.push_back(std::move(row));
    }
    return a;
}

// ---- FASTA -------------------------------------------------------------------------------

bool oneLength(const std::vector<std::string>& rows) {
    return std::all_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.size() == rows.front().size(); });
}

// A protein sequence may end with '*', its end mark. In an alignment whose rows are of one
// length with the '*' and not without it, a last '*' is a column (a stop) and stays.
void dropEndMarks(std::vector<std::string>& rows) {
    // MKV* beside MKV* or MKV becomes MKV in both rows. MK* beside MKV is of one length only with
    // the mark, so the rows stay as they are. If neither version fits, the shortened rows go on
    // and the length check reports them. At most one '*' is taken from a row.
    std::vector<std::string> ended = rows;
    for (auto& row : ended)
        if (!row.empty() && row.back() == '*') row.pop_back();
    if (oneLength(ended) || !oneLength(rows)) rows = std::move(ended);
}

RawMatrix fastaRows(const std::string& text, const std::string& name, bool fullNames) {
    RawMatrix m;
    const auto lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!line.empty() && line.front() == '>') {
            const std::string_view title = line.substr(1);
            const auto first = words(title);
            // For ">seq1 Homo sapiens" the name is "seq1", or the whole "seq1 Homo sapiens" with
            // fullNames.
            std::string taxon(fullNames ? trimmed(title)
                                        : (first.empty() ? std::string_view{} : first.front()));
            if (taxon.empty())
                throw ImportError(name + ": the sequence of " + lineNumber(i) + " has no name");
            // Each '>' line opens a new row, even when its name has been used before; the lines
            // after it go to the last row.
            m.taxa.push_back(taxon);
            m.rows.emplace_back();
        } else if (!line.empty() && line.front() == ';') {
            continue;  // a comment line of older FASTA files
        } else if (!blankLine(line)) {
            if (m.rows.empty())
                throw ImportError(name + ": " + lineNumber(i) + " comes before the first '>' line");
            appendStates(m.rows.back(), line);
        }
    }
    if (m.rows.empty()) throw ImportError(name + ": no sequence found");
    // This has to come before the lengths are compared, or MKV* beside MKV would be refused as not
    // aligned.
    dropEndMarks(m.rows);
    for (std::size_t t = 1; t < m.rows.size(); ++t)
        if (m.rows[t].size() != m.rows[0].size())
            throw LayoutFault(name + ": the sequences are not all of one length (" + m.taxa[0] +
                              " has " + std::to_string(m.rows[0].size()) + " characters, " +
                              m.taxa[t] + " " + std::to_string(m.rows[t].size()) +
                              "), so they are not aligned; align them first");
    // The lengths are equal by now, so an empty first row means that all are empty.
    if (m.rows[0].empty()) throw ImportError(name + ": the sequences are empty");
    return m;
}

// ---- Clustal and Stockholm -----------------------------------------------------------------

bool wholeNumber(std::string_view word) {
    // Unlike positiveNumber this accepts 0 and any number of digits, because the value itself is
    // not used.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// A Stockholm file may hold several alignments, each closed by "//"; a conversion makes one
// matrix, so reading only the first would lose the others without a word.
void refuseSecondAlignment(const std::vector<std::string_view>& lines, std::size_t end,
                           const std::string& name) {
    // `end` is the index of the closing "//" line; only blank lines may follow it.
    for (std::size_t k = end + 1; k < lines.size(); ++k)
        if (!blankLine(lines[k]))
            throw ImportError(name + ": the file holds more than one alignment (the first ends "
                                     "with the '//' of " + lineNumber(end) + ", " + lineNumber(k) +
                              " goes on); put each in a file of its own and convert them one "
                              "by one");
}

// Blocks of "name piece" lines; `keep(line)` tells the lines that carry sequence.
template <typename Keep>
RawMatrix namedBlockRows(const std::string& text, const std::string& name, Keep keep,
                         bool stockholm) {
    RawMatrix m;
    const auto lines = splitLines(text);
    std::size_t i = 0;
    while (i < lines.size() && blankLine(lines[i])) ++i;
    // The header is skipped whatever it says; its wording is not tested here. With no line at all
    // the loop does not run, and the missing sequences are reported below.
    for (++i; i < lines.size(); ++i) {  // past the header line
        const std::string_view line = lines[i];
        if (stockholm && trimmed(line) == "//") {
            refuseSecondAlignment(lines, i, name);
            break;
        }
        // The blank test has to come first: the keep functions call front(), which is undefined on
        // an empty view.
        if (blankLine(line) || !keep(line)) continue;
        // A count is looked for only in a third word, so a piece made of digits, as in "tax1
        // 0101", is not taken for one.
        auto tokens = words(line);
        // Clustal may end a line with the number of residues so far (0 before the first).
        if (!stockholm && tokens.size() == 3 && wholeNumber(tokens[2])) tokens.pop_back();
        if (tokens.size() != 2)
            throw ImportError(name + ": " + lineNumber(i) + " is not a name and a piece of "
                                     "its sequence");
        const std::string taxon(tokens[0]);
        // The name joins the pieces: when it comes again its piece is added to the same row, so
        // later blocks need not keep the order of the first. Rows stand in the order in which
        // their names first appear.
        auto at = std::find(m.taxa.begin(), m.taxa.end(), taxon);
        if (at == m.taxa.end()) {
            m.taxa.push_back(taxon);
            m.rows.emplace_back();
            at = m.taxa.end() - 1;
        }
        std::string& row = m.rows[static_cast<std::size_t>(at - m.taxa.begin())];
        appendStates(row, tokens[1]);
    }
    if (m.rows.empty()) throw ImportError(name + ": no sequence found");
    // A '.' is a gap in Stockholm files too. It has to be replaced here, since alignmentOf refuses
    // every dot, as it does those of Clustal rows.
    if (stockholm)
        for (auto& row : m.rows) std::replace(row.begin(), row.end(), '.', '-');
    for (std::size_t t = 1; t < m.rows.size(); ++t)
        if (m.rows[t].size() != m.rows[0].size())
            throw LayoutFault(name + ": the sequences are not all of one length (" + m.taxa[0] +
                              " has " + std::to_string(m.rows[0].size()) + " characters, " +
                              m.taxa[t] + " " + std::to_string(m.rows[t].size()) + ")");
    return m;
}

// ---- PHYLIP ------------------------------------------------------------------------------

struct PhylipHeader {
    // Both counts are at least 1 once phylipHeader returns, which the modulo in interleavedRows
    // needs.
    std::size_t taxa = 0;
    std::size_t characters = 0;
    bool interleavedOption = false;  // the option letter I of older files
    std::size_t bodyStart = 0;       // index of the first line after the header
};

PhylipHeader phylipHeader(const std::vector<std::string_view>& lines, const std::string& name,
                          std::size_t textSize) {
    std::size_t h = 0;
    while (h < lines.size() && blankLine(lines[h])) ++h;
    // A text of blank lines gives no words, so both counts stay empty and the header is refused.
    const auto tokens = h < lines.size() ? words(lines[h]) : std::vector<std::string_view>{};
    const auto taxa = tokens.size() >= 2 ? positiveNumber(tokens[0]) : std::nullopt;
    const auto characters = tokens.size() >= 2 ? positiveNumber(tokens[1]) : std::nullopt;
    if (!taxa || !characters)
        throw ImportError(name + ": the first line does not hold the numbers of taxa and "
                                 "characters, as a PHYLIP file's does");
    PhylipHeader header;
    header.taxa = static_cast<std::size_t>(*taxa);
    header.characters = static_cast<std::size_t>(*characters);
    header.bodyStart = h + 1;
    std::string unread;
    for (std::size_t k = 2; k < tokens.size(); ++k) {
        const std::string_view word = tokens[k];
        if (!std::all_of(word.begin(), word.end(),
                         [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }))
            throw ImportError(name + ": the first line holds '" + std::string(word) +
                              "' after the numbers of taxa and characters");
        for (char letter : word) {
            if (upper(letter) == 'I')
                header.interleavedOption = true;
            else
                unread += upper(letter);
        }
    }
    if (!unread.empty())
        throw ImportError(name + ": the first line carries the PHYLIP option letters '" + unread +
                          "' (weights, categories, ancestors, mixtures, several data sets or "
                          "user trees), whose lines are not read here; remove the letters and "
                          "the lines they introduce, and convert again");
    // A taxon needs at least a line and a character at least a byte, so larger counts cannot be
    // met. This is only a rough bound; the row readers compare the exact numbers.
    if (header.taxa > lines.size() || header.characters > textSize)
        throw LayoutFault(name + ": the first line declares " + std::to_string(header.taxa) +
                          " taxa and " + std::to_string(header.characters) +
                          " characters, more than the file can hold");
    return header;
}

struct RowStart {
    std::string name;
    std::string_view states;
};

// Strict: "Species_01ACGT" splits after ten characters into "Species_01" and "ACGT", and a name
// may hold blanks. Relaxed: the name is the first word, so it has to be set off from the states by
// a blank.
RowStart rowStart(std::string_view line, bool strict) {
    if (strict) {
        const std::size_t width = std::min<std::size_t>(10, line.size());
        return {std::string(trimmed(line.substr(0, width))), line.substr(width)};
    }
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    return {std::string(line.substr(start, i - start)), line.substr(i)};
}

std::string counted(std::size_t count) { return std::to_string(count); }

// The first line from `i` on that is not blank, where the row of taxon `t` (from 0) begins.
std::size_t rowLine(const std::vector<std::string_view>& lines, std::size_t i, std::size_t t,
                    const PhylipHeader& header, const std::string& name) {
    while (i < lines.size() && blankLine(lines[i])) ++i;
    if (i == lines.size())
        throw LayoutFault(name + ": the file ends after " + counted(t) + " of the header's " +
                          counted(header.taxa) + " taxa");
    // Below lines.size() here, so callers may use it as an index at once.
    return i;
}

RawMatrix sequentialRows(const std::vector<std::string_view>& lines, const PhylipHeader& header,
                         const std::string& name, bool strict) {
    const std::size_t filled = static_cast<std::size_t>(
        std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(header.bodyStart), lines.end(),
                      [](std::string_view line) { return !blankLine(line); }));
    // As many lines as taxa: every row is one line, and its length is its own.
    const bool rowPerLine = filled == header.taxa;
    const std::string wanted = counted(header.characters);
    RawMatrix m;
    std::size_t i = header.bodyStart;
    for (std::size_t t = 0; t < header.taxa; ++t) {
        i = rowLine(lines, i, t, header, name);
        const std::size_t first = i;
        const RowStart start = rowStart(lines[i++], strict);
        std::string row;
        appendStates(row, start.states);
        // Lines are taken whole until the count is reached, so they carry no name here, and the
        // name may stand alone on the first line. Blank lines add nothing.
        while (!rowPerLine && row.size() < header.characters && i < lines.size())
            appendStates(row, lines[i++]);
        const bool last = t + 1 == header.taxa;
        // With one line per row this is left to the last taxon; a short row before it falls to the
        // next test, which names its line.
        if (row.size() < header.characters && (i == lines.size() && (last || !rowPerLine)))
            throw LayoutFault(name + ": the file ends inside the row of taxon " + start.name +
                              ": " + counted(row.size()) + " of the header's " + wanted +
                              " characters");
        if (rowPerLine && row.size() != header.characters)
            throw LayoutFault(name + ": the row of taxon " + start.name + " (" +
                              lineNumber(first) + ") has " + counted(row.size()) +
                              " characters, the header says " + wanted);
        // Reading stops at the first line end at or past the count, so a surplus means the row
        // would end inside a line: with 6 wanted, two lines of 4 give 8.
        if (row.size() > header.characters)
            throw LayoutFault(name + ": the row of taxon " + start.name + " (" +
                              lineNumber(first) + ") does not end at a line end after the "
                              "header's " + wanted + " characters (it holds " +
                              counted(row.size()) + " by the end of " + lineNumber(i - 1) +
                              "): a row of another length, or an interleaved file");
        m.taxa.push_back(start.name);
        m.rows.push_back(row);
    }
    // Each row now has its exact length, so any further line that is not blank contradicts the
    // header.
    for (; i < lines.size(); ++i)
        if (!blankLine(lines[i]))
            throw LayoutFault(name + ": the file goes on after the rows of the header's " +
                              counted(header.taxa) + " taxa (" + lineNumber(i) + ")");
    return m;
}

RawMatrix interleavedRows(const std::vector<std::string_view>& lines, const PhylipHeader& header,
                          const std::string& name, bool strict) {
    RawMatrix m;
    std::size_t i = header.bodyStart;
    // The first block has one line per taxon, and only these lines carry names.
    for (std::size_t t = 0; t < header.taxa; ++t) {
        i = rowLine(lines, i, t, header, name);
        const RowStart start = rowStart(lines[i++], strict);
        m.taxa.push_back(start.name);
        m.rows.emplace_back();
        appendStates(m.rows.back(), start.states);
        if (m.rows.back().size() > header.characters)
            throw LayoutFault(name + ": taxon " + start.name + " has " +
                              counted(m.rows.back().size()) + " characters on " +
                              lineNumber(i - 1) + ", the header says " +
                              counted(header.characters));
    }
    // From here on a line's position alone tells its taxon: with 2 taxa the filled lines go to 0,
    // 1, 0, 1 and so on. Blank lines do not move t, so they need not fall between blocks.
    std::size_t t = 0;
    for (; i < lines.size(); ++i) {
        if (blankLine(lines[i])) continue;
        std::string& row = m.rows[t];
        // Tested before adding, so that a line too many is told apart from a line that is too
        // long.
        if (row.size() >= header.characters)
            throw LayoutFault(name + ": " + lineNumber(i) + " adds characters to taxon " +
                              m.taxa[t] + ", which has the header's " +
                              counted(header.characters) + " already");
        appendStates(row, lines[i]);
        if (row.size() > header.characters)
            throw LayoutFault(name + ": taxon " + m.taxa[t] + " has " + counted(row.size()) +
                              " characters by " + lineNumber(i) + ", the header says " +
                              counted(header.characters));
        t = (t + 1) % header.taxa;
    }
    // No row can be too long by now, so a difference means the file ended early, perhaps in the
    // middle of a block.
    for (std::size_t k = 0; k < m.rows.size(); ++k)
        if (m.rows[k].size() != header.characters)
            throw LayoutFault(name + ": the file ends with taxon " + m.taxa[k] + " at " +
                              counted(m.rows[k].size()) + " of the header's " +
                              counted(header.characters) + " characters");
    return m;
}

RawMatrix phylipRows(const std::string& text, const std::string& name, PhylipLayout layout,
                     bool strict) {
    const auto lines = splitLines(text);
    // Read before the two attempts below, so that a bad header is reported once and not as a fault
    // of each layout.
    const PhylipHeader header = phylipHeader(lines, name, text.size());
    // The letter decides when the layout was left open, and contradicts a request for the
    // sequential one.
    if (header.interleavedOption) {
        if (layout == PhylipLayout::sequential)
            throw ImportError(name + ": the first line's option I says the file is interleaved, "
                                     "but --format phylip asks for a sequential one");
        layout = PhylipLayout::interleaved;
    }
    if (layout == PhylipLayout::sequential) return sequentialRows(lines, header, name, strict);
    if (layout == PhylipLayout::interleaved) return interleavedRows(lines, header, name, strict);
    // With no layout given both are tried. Neither looks at the symbols, so what is caught here
    // concerns only counts and lengths.
    std::optional<RawMatrix> sequential, interleaved;
    std::string sequentialFault, interleavedFault;
    try {
        sequential = sequentialRows(lines, header, name, strict);
    } catch (const LayoutFault& e) {
        sequentialFault = e.what();
    }
    try {
        interleaved = interleavedRows(lines, header, name, strict);
    } catch (const LayoutFault& e) {
        interleavedFault = e.what();
    }
    // Both can succeed and differ. Under "2 6" the lines "a ACG", "b CG", "c TT", "d GGG" give
    // taxa a and c when sequential, but a and b when interleaved, each row with 6 symbols. When
    // both give the same matrix, as with one line per taxon, there is nothing to choose.
    if (sequential && interleaved &&
        (sequential->taxa != interleaved->taxa || sequential->rows != interleaved->rows))
        throw LayoutFault(name + ": the file reads as sequential and as interleaved PHYLIP, into "
                                 "different matrices; give --format phylip or --format "
                                 "phylip-interleaved");
    if (sequential) return *sequential;
    if (interleaved) return *interleaved;
    const bool rowPerLine =
        static_cast<std::size_t>(std::count_if(
            lines.begin() + static_cast<std::ptrdiff_t>(header.bodyStart), lines.end(),
            [](std::string_view line) { return !blankLine(line); })) <= header.taxa;
    if (rowPerLine) throw LayoutFault(sequentialFault);  // too few lines to be interleaved
    // There are lines enough for either layout, so the reasons against both are given.
    throw LayoutFault(sequentialFault + "; read as interleaved PHYLIP: " +
                      interleavedFault.substr(interleavedFault.find(": ") + 2));
}

// Rows and cells are done in one call because a wrongly split name may show only as a bad symbol:
// "Homo sapieACGT" read with relaxed names gives "Homo" and states that begin with "sapie".
Alignment phylipAlignment(const std::string& text, const std::string& name,
                          const PlainReading& reading) {
    return alignmentOf(name, phylipRows(text, name, reading.layout, reading.strictNames),
                       reading.kind);
}

}  // namespace

Alignment readFastaMatrix(const std::string& text, const std::string& name,
                          const PlainReading& reading) {
    return alignmentOf(name, fastaRows(text, name, reading.fullNames), reading.kind);
}

Alignment readClustalMatrix(const std::string& text, const std::string& name,
                            const PlainReading& reading) {
    // A conservation line holds only blanks and the marks * : . under the columns; a line
    // that begins with a blank and holds more is a sequence line indented by hand.
    const auto keep = [](std::string_view line) {
        // namedBlockRows passes no blank line, so front() is valid here. A line such as "   **:.*"
        // is dropped, while "   seq1 ACGT" is kept.
        return !isBlank(line.front()) ||
               line.find_first_not_of(" \t\v\f*:.") != std::string_view::npos;
    };
    return alignmentOf(name, namedBlockRows(text, name, keep, false), reading.kind);
}

Alignment readStockholmMatrix(const std::string& text, const std::string& name,
                              const PlainReading& reading) {
    // Lines of markup begin with '#', with or without blanks before it. trimmed() leaves at least
    // one character, since blank lines are not passed in.
    const auto keep = [](std::string_view line) { return trimmed(line).front() != '#'; };
    return alignmentOf(name, namedBlockRows(text, name, keep, true), reading.kind);
}

Alignment readPhylipMatrix(const std::string& text, const std::string& name,
                           const PlainReading& reading) {
    try {
        return phylipAlignment(text, name, reading);
    } catch (const ImportError& relaxed) {
        // Strict names were asked for already, so there is no other reading to suggest.
        if (reading.strictNames) throw;
        // Names padded to 10 characters, or run into their states, read as strict PHYLIP.
        PlainReading strict = reading;
        strict.strictNames = true;
        try {
            // Only success or failure counts and the matrix is dropped: a strict file is not
            // accepted unasked, but named in the message below.
            phylipAlignment(text, name, strict);
        } catch (const ImportError&) {
            // Strict names do not help either, so the fault of the reading that was asked for is
            // the one reported.
            throw relaxed;
        }
        throw ImportError(std::string(relaxed.what()) +
                          "; the file reads as strict PHYLIP (names of exactly 10 characters): "
                          "give --format phylip-strict");
    }
}

}  // namespace kelm::import
