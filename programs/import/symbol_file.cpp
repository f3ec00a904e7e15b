/*
 * Converts an alignment into the text of a symbol data file, whose characters hold at most five
 * states each. Characters that do not fit are first dropped if the options ask for it; then the
 * matrix is recoded by one of two paths, for nucleotides or for other data, and may be cut down to
 * its informative columns. The list of source numbers runs parallel to the columns throughout and
 * must be cut with them, because labels and complex codes are derived from it. What was changed or
 * lost is gathered as notes in the result.
 */
#include "programs/import/symbol_file.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "programs/import/data_file_text.h"

namespace kelm::import {

const std::vector<std::string>& symbolDataPrograms() {
    static const std::vector<std::string> programs = {"mosket", "pelmor", "destrimo", "zilk",
                                                      "beska-convert"};
    return programs;
}

namespace {

char nucleotideState(char cell, bool gapsMissing) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(cell)));
    switch (c) {
        case 'A': case 'C': case 'G': case 'T': return c;
        case 'U': return 'T';
        case gapCell: return gapsMissing ? missingCell : gapCell;
        // Ambiguity codes end here too: 'R' is written as missing, not as a choice of A or G.
        default: return missingCell;
    }
}

bool isState(char cell) { return cell != gapCell && cell != missingCell; }

// Sorts symbols by their place in `order`; symbols not in it come last, by code.
void sortByOrder(std::string& symbols, const std::string& order) {
    std::sort(symbols.begin(), symbols.end(), [&](char x, char y) {
        // find gives npos, the largest size_t, for a symbol not in the order, which puts it last;
        // the symbol itself then breaks the tie. With order "01AB", "ZB0" becomes "0BZ".
        return std::pair(order.find(x), x) < std::pair(order.find(y), y);
    });
}

// The states that occur in character c, in the order of `order` (symbols not in `order` last).
std::string statesOf(const Alignment& a, int c, const std::string& order) {
    std::string states;
    for (const auto& row : a.rows)
        if (isState(row[c]) && states.find(row[c]) == std::string::npos) states += row[c];
    sortByOrder(states, order);
    return states;
}

struct Coded {
    std::string symbols;            // the symbols statement's symbols
    std::vector<std::string> rows;
};

Coded nucleotideRows(const Alignment& a, bool gapsMissing) {
    // The gap is listed as a fifth symbol exactly when nucleotideState leaves gaps standing.
    Coded coded{gapsMissing ? "ACGT" : "ACGT-", a.rows};
    for (auto& row : coded.rows)
        for (char& cell : row) cell = nucleotideState(cell, gapsMissing);
    return coded;
}

Coded otherRows(const Alignment& a, std::vector<std::string>& notes) {
    std::string used;
    for (int c = 0; c < a.characterCount(); ++c) {
        const std::string states = statesOf(a, c, a.stateSymbols);
        // This bound also keeps the recoding below within the digits 0 to 4. Gaps and missing
        // cells do not count as states.
        if (states.size() > 5)
            throw ImportError("character " + std::to_string(a.sourceNumbers[c]) + " has " +
                              std::to_string(states.size()) +
                              " states: a symbol data file holds at most five");
        for (char s : states)
            if (used.find(s) == std::string::npos) used += s;
    }
    Coded coded{"", a.rows};
    std::set<int> gapped;
    for (auto& row : coded.rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The gap must be recorded before the next line overwrites it. The set names each
            // character once, in ascending order, however many rows have a gap there.
            if (row[c] == gapCell) gapped.insert(a.sourceNumbers[c]);
            if (!isState(row[c])) row[c] = missingCell;
        }
    if (!gapped.empty())
        notes.push_back("gaps written as missing '?' (the symbols of these data leave no room "
                        "for a gap state), in characters:" +
                        numberList(std::vector<int>(gapped.begin(), gapped.end())));
    // Up to five symbols over the whole matrix can be declared as they are. With more, each column
    // gets its own digits, so the same digit may stand for different symbols in different columns.
    if (used.size() <= 5) {
        sortByOrder(used, a.stateSymbols);
        coded.symbols = used;
        return coded;
    }
    coded.symbols = "01234";
    for (int c = 0; c < a.characterCount(); ++c) {
        // The states are taken from the untouched input, since the rows of coded are being
        // overwritten. A column with states 3 and 5, in that order, turns 3 into '0' and 5 into
        // '1'. Each cell that is not missing occurs in states, so find succeeds.
        const std::string states = statesOf(a, c, a.stateSymbols);
        for (auto& row : coded.rows)
            if (row[c] != missingCell) row[c] = static_cast<char>('0' + states.find(row[c]));
    }
    notes.push_back("the matrix uses " + std::to_string(used.size()) +
                    " state symbols: each character's states are written as 0 to 4 in the "
                    "order of the symbols");
    return coded;
}

// A symbols statement always names at least two symbols: the reader takes two in any case.
std::string symbolsStatement(std::string symbols) {
    // Fillers are taken in turn, skipping one already present: "0" becomes "01" and is written as
    // "2 0 1", and an empty list gives the same.
    for (char spare : std::string("01234ACGT"))
        if (symbols.size() < 2 && symbols.find(spare) == std::string::npos) symbols += spare;
    std::string text = std::to_string(symbols.size());
    for (char s : symbols) text += std::string(" ") + s;
    return text;
}

// The characters a symbol data file can hold: of the matrix's first kind, with at most five
// states. The others are named in `notes`.
Alignment representable(const Alignment& alignment, std::vector<std::string>& notes) {
    std::vector<int> otherKind;
    const DataKind first =
        alignment.characterKinds.empty() ? alignment.kind : alignment.characterKinds.front();
    Alignment kept = charactersOfKind(alignment, first, otherKind);
    if (!otherKind.empty())
        notes.push_back("characters of another data type than the first, left out:" +
                        numberList(otherKind));
    // Nucleotides need no count of states, as their recoding leaves at most four bases and a gap.
    if (kept.kind == DataKind::dna || kept.kind == DataKind::rna) return kept;
    std::vector<int> fit, tooMany;
    // The count is the same as in otherRows, so what passes here does not fail there.
    for (int c = 0; c < kept.characterCount(); ++c)
        (statesOf(kept, c, kept.stateSymbols).size() > 5 ? tooMany : fit)
            .push_back(kept.sourceNumbers[c]);
    if (tooMany.empty()) return kept;
    notes.push_back("characters with more than five states, left out:" + numberList(tooMany));
    return selectCharacters(kept, fit);
}

// Whether a written column is parsimony-informative: two states, each in two taxa at least.
bool informative(const std::vector<std::string>& rows, int c) {
    // A state moves into repeated at its second occurrence. A column A A C C ? gives "AC" and is
    // kept; A A C G gives just "A" and is not. A gap written as a state counts like a base.
    std::string seen, repeated;
    for (const auto& row : rows) {
        const char s = row[static_cast<std::size_t>(c)];
        if (s == missingCell) continue;
        if (seen.find(s) == std::string::npos)
            seen += s;
        else if (repeated.find(s) == std::string::npos)
            repeated += s;
    }
    return repeated.size() >= 2;
}

// Keeps the informative columns of `coded`, with their source numbers; notes the others.
void keepInformative(Coded& coded, std::vector<int>& sourceNumbers, std::vector<std::string>& notes,
                     const char* kindOfInformative) {
    // The rows are rebuilt from the kept columns, and the source numbers shrink with them. The
    // symbols of coded stay as they are, even if a symbol occurred just in columns left out.
    std::vector<int> kept, leftOut;
    std::vector<std::string> rows(coded.rows.size());
    for (std::size_t c = 0; c < sourceNumbers.size(); ++c) {
        if (!informative(coded.rows, static_cast<int>(c))) {
            leftOut.push_back(sourceNumbers[c]);
            continue;
        }
        kept.push_back(sourceNumbers[c]);
        for (std::size_t t = 0; t < rows.size(); ++t) rows[t] += coded.rows[t][c];
    }
    if (!leftOut.empty())
        notes.push_back(std::string("characters left out as not ") + kindOfInformative + ":" +
                        numberList(leftOut));
    coded.rows = rows;
    sourceNumbers = kept;
}

}  // namespace

Conversion symbolDataText(const Alignment& input, const SymbolOptions& options) {
    const ProgramVariant& program = targetProgram(options.program, symbolDataPrograms());
    Conversion result;
    // Dropping comes before the checks, which then apply to what is left.
    const Alignment alignment =
        options.skipUnrepresentable ? representable(input, result.notes) : input;
    requireOneKind(alignment);
    if (alignment.characterCount() == 0) throw ImportError("no character to write");

    const bool nucleotides =
        alignment.kind == DataKind::dna || alignment.kind == DataKind::rna;
    Coded coded = nucleotides ? nucleotideRows(alignment, options.gapsMissing)
                              : otherRows(alignment, result.notes);
    std::vector<int> sourceNumbers = alignment.sourceNumbers;
    if (options.informativeOnly)
        keepInformative(coded, sourceNumbers, result.notes, "parsimony-informative");
    // Checked again because the informative filter may have removed every column.
    if (sourceNumbers.empty()) throw ImportError("no character to write");
    // The limits are tested on the columns to be written, so a matrix too long at first can pass
    // once it is filtered.
    checkLimits(program, alignment.taxonCount(), static_cast<int>(sourceNumbers.size()));

    const std::vector<std::string> names = dataFileNames(alignment.taxa, result.notes);
    result.text = std::to_string(alignment.taxonCount()) + " " +
                  std::to_string(sourceNumbers.size()) + " " +
                  symbolsStatement(coded.symbols) + headerText(options.title) + "\n";
    result.text += taxonRows(names, coded.rows);
    // The first source number comes from the unfiltered input, so it stays the same when the first
    // character has been left out.
    const std::string labels =
        partitionLabels(sourceNumbers, options.groups, input.sourceNumbers.front());
    // This is a note and not an error: the text is still returned.
    if (labels.empty() && options.program == "destrimo")
        result.notes.push_back("destrimo stops at a data file without a parts statement: give "
                               "--part or --codon-parts");
    result.text += trailingStatements(
        complexCodes(sourceNumbers, options.groups.complexes), labels);
    return result;
}

}  // namespace kelm::import
