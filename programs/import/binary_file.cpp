/*
 * Writes a matrix as a binary data file by way of Columns, one string of 0, 1 and '?' per
 * character. binaryDataText first settles on one kind of data, codes it into columns, and drops
 * uninformative ones if asked. The outgroup is then either moved to the top row or used to turn
 * the columns, and the columns are transposed into taxon rows. Names, labels and codes are added
 * last, from the columns that remain. The helpers add their remarks to the same notes that the
 * result carries.
 */
#include "programs/import/binary_file.h"

#include <algorithm>
#include <cctype>

#include "programs/import/data_file_text.h"

namespace kelm::import {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<std::string>& binaryDataPrograms() {
    static const std::vector<std::string> programs = {"tarven", "brellan", "golven", "tusko"};
    return programs;
}

namespace {

// Chooses between the two treatments of an outgroup. binaryDataText asks twice, for the row order
// and for the star, and the answers must agree.
bool ancestorRow(const std::string& program) { return program == "tarven" || program == "brellan"; }

// R stands for A or G and Y for C or T, so both still have a definite state. Gaps and other
// letters, such as N or M (A or C), become missing. The cast is needed because toupper is
// undefined for negative char values.
char purinePyrimidineState(char cell) {
    switch (std::toupper(static_cast<unsigned char>(cell))) {
        case 'A': case 'G': case 'R': return '0';
        case 'C': case 'T': case 'U': case 'Y': return '1';
        default: return missingCell;
    }
}

// Columns of 0, 1 and '?', one string per character, with the source numbers kept.
struct Columns {
    // Position t in a string is taxon t of the alignment, even when the rows are later written in
    // another order.
    std::vector<std::string> states;
    // Parallel to states: an entry dropped from one must be dropped from the other.
    std::vector<int> sourceNumbers;
};

Columns nucleotideColumns(const Alignment& a) {
    Columns columns;
    for (int c = 0; c < a.characterCount(); ++c) {
        std::string column;
        for (const auto& row : a.rows) column += purinePyrimidineState(row[c]);
        columns.states.push_back(column);
        columns.sourceNumbers.push_back(a.sourceNumbers[c]);
    }
    return columns;
}

// Collects the distinct states of each character, sorts them, and writes the first as 0 and the
// second as 1. With symbols 012 and cells 2, 0, 2 the states sort to 02, so the column is 101 and
// the character is noted as recoded. A symbol that stateSymbols lacks sorts last, since find gives
// npos. A character with no state at all is kept as a column of '?'.
Columns standardColumns(const Alignment& a, std::vector<std::string>& notes) {
    Columns columns;
    std::string leftOut, recoded;
    std::vector<int> gapped;
    for (int c = 0; c < a.characterCount(); ++c) {
        std::string states;
        for (const auto& row : a.rows)
            if (row[c] != gapCell && row[c] != missingCell && states.find(row[c]) == std::string::npos)
                states += row[c];
        const std::string number = std::to_string(a.sourceNumbers[c]);
        if (states.size() > 2) {
            leftOut += " " + number;
            continue;
        }
        // States 0 and 1 keep their meaning whatever order the file's symbols list them in.
        if (states.find_first_not_of("01") == std::string::npos)
            std::sort(states.begin(), states.end());
        else
            std::sort(states.begin(), states.end(), [&](char x, char y) {
                return std::pair(a.stateSymbols.find(x), x) < std::pair(a.stateSymbols.find(y), y);
            });
        if (!states.empty() && states != "0" && states != "1" && states != "01") recoded += " " + number;
        std::string column;
        if (std::any_of(a.rows.begin(), a.rows.end(), [&](const std::string& row) {
                return row[c] == gapCell;
            }))
            gapped.push_back(a.sourceNumbers[c]);
        for (const auto& row : a.rows) {
            const auto s = states.find(row[c]);
            // A lone state 1 sits at index 0 but must stay 1, hence the extra test; a lone 2
            // becomes 0. For gaps and missing cells s is npos and is not used.
            column += row[c] == gapCell || row[c] == missingCell ? missingCell
                      : s == 0 && states != "1"                  ? '0'
                                                                 : '1';
        }
        columns.states.push_back(column);
        columns.sourceNumbers.push_back(a.sourceNumbers[c]);
    }
    if (!leftOut.empty())
        notes.push_back("characters with more than two states, left out:" + leftOut);
    if (!recoded.empty())
        notes.push_back("characters whose two states are written as 0 and 1:" + recoded);
    if (!gapped.empty())
        notes.push_back("gaps written as missing '?', in characters:" + numberList(gapped));
    return columns;
}

// Accepts the same two spellings as a name in selectTaxa and returns the first match.
int findTaxon(const Alignment& a, const std::string& name) {
    for (int t = 0; t < a.taxonCount(); ++t)
        if (a.taxa[t] == name || dataFileName(a.taxa[t]) == name) return t;
    throw ImportError("the matrix has no taxon named '" + name + "'");
}

// Turns every character whose outgroup state is 1, so that the outgroup holds 0 throughout;
// the characters in which the outgroup's entry is missing cannot be turned, and are noted.
void orientToOutgroup(Columns& columns, int outgroup, std::vector<std::string>& notes) {
    std::vector<int> unoriented;
    for (std::size_t c = 0; c < columns.states.size(); ++c) {
        std::string& column = columns.states[c];
        if (column[outgroup] == missingCell) unoriented.push_back(columns.sourceNumbers[c]);
        // Swaps 0 and 1 and leaves '?' alone: with the outgroup first, 110? becomes 001?. A column
        // whose outgroup already has 0 is not touched.
        if (column[outgroup] == '1')
            for (char& s : column) s = s == '0' ? '1' : s == '1' ? '0' : s;
    }
    if (!unoriented.empty())
        notes.push_back("characters in which the outgroup's entry is missing, written as they "
                        "stand (not turned to the outgroup):" + numberList(unoriented));
}

// Split-informative: each state in two taxa at least.
bool splitInformative(const std::string& column) {
    // Missing cells count for neither state, so 00?11 passes and 0001? does not.
    return std::count(column.begin(), column.end(), '0') >= 2 &&
           std::count(column.begin(), column.end(), '1') >= 2;
}

void keepSplitInformative(Columns& columns, std::vector<std::string>& notes) {
    Columns kept;
    std::vector<int> leftOut;
    for (std::size_t c = 0; c < columns.states.size(); ++c) {
        if (!splitInformative(columns.states[c])) {
            leftOut.push_back(columns.sourceNumbers[c]);
            continue;
        }
        kept.states.push_back(columns.states[c]);
        kept.sourceNumbers.push_back(columns.sourceNumbers[c]);
    }
    if (!leftOut.empty())
        notes.push_back("characters left out as not split-informative:" + numberList(leftOut));
    columns = kept;
}

}  // namespace

Conversion binaryDataText(const Alignment& input, const BinaryOptions& options) {
    const ProgramVariant& program = targetProgram(options.program, binaryDataPrograms());
    Conversion result;
    Alignment alignment = input;
    // Applies to mixed matrices only; a matrix of nucleotides alone goes on to the switch with its
    // own kind. Without the option a mixed matrix is refused by requireOneKind, because the switch
    // reads a single kind.
    if (options.skipUnrepresentable && !input.characterKinds.empty()) {
        std::vector<int> otherKind;
        alignment = charactersOfKind(input, DataKind::standard, otherKind);
        if (!otherKind.empty())
            result.notes.push_back("characters other than standard ones, left out:" +
                                   numberList(otherKind));
    }
    requireOneKind(alignment);
    Columns columns;
    switch (alignment.kind) {
        case DataKind::dna:
        case DataKind::rna:
            if (!options.purinePyrimidine)
                throw ImportError("nucleotide data: a binary data file can hold them only as "
                                  "purines (0) and pyrimidines (1); ask for --purine-pyrimidine");
            columns = nucleotideColumns(alignment);
            break;
        case DataKind::standard: columns = standardColumns(alignment, result.notes); break;
        case DataKind::protein:
            throw ImportError("amino acid data cannot be written as binary characters");
    }
    // Filtering comes before the emptiness test and the limits, so both look at the characters
    // really written. Turning columns later cannot undo it, as swapping 0 and 1 leaves both counts
    // at two or more.
    if (options.informativeOnly) keepSplitInformative(columns, result.notes);
    if (columns.states.empty()) throw ImportError("no two-state character to write");
    checkLimits(program, alignment.taxonCount(), static_cast<int>(columns.states.size()));

    std::vector<int> order(alignment.taxonCount());
    for (int t = 0; t < alignment.taxonCount(); ++t) order[t] = t;
    const int outgroup = options.outgroup.empty() ? -1 : findTaxon(alignment, options.outgroup);
    if (outgroup >= 0 && ancestorRow(options.program)) {
        // order still counts up from 0 here, so position and taxon index are the same. With four
        // taxa and outgroup 2 it becomes 2, 0, 1, 3.
        order.erase(order.begin() + outgroup);
        order.insert(order.begin(), outgroup);
    } else if (outgroup >= 0) {
        orientToOutgroup(columns, outgroup, result.notes);
    }

    std::vector<std::string> ordered, rows;
    for (int t : order) {
        ordered.push_back(alignment.taxa[t]);
        std::string row;
        for (const auto& column : columns.states) row += column[t];
        rows.push_back(row);
    }
    std::vector<std::string> names = dataFileNames(ordered, result.notes);
    // Appended only once the names are made, because dataFileName turns a '*' into '_'.
    if (outgroup >= 0 && ancestorRow(options.program)) names.front() += '*';

    // front() has an element, since a column was written. It is taken from input, whose first
    // character may have been dropped from alignment for its kind.
    const std::string labels =
        partitionLabels(columns.sourceNumbers, options.groups, input.sourceNumbers.front());
    if (!labels.empty() && (options.program != "golven" || labels.find_first_not_of("12") !=
                                                              std::string::npos))
        throw ImportError("of the binary programs only golven reads a parts statement, with two "
                          "partitions that every character belongs to");
    result.text = std::to_string(alignment.taxonCount()) + " " +
                  std::to_string(columns.states.size()) + headerText(options.title) + "\n";
    result.text += taxonRows(names, rows);
    result.text += trailingStatements(complexCodes(columns.sourceNumbers, options.groups.complexes),
                                      labels);
    // Compares with the matrix after the choice of kind, so this note appears when standardColumns
    // or keepSplitInformative dropped something; characters of other kinds have been named above.
    if (columns.states.size() != static_cast<std::size_t>(alignment.characterCount())) {
        std::string numbers;
        for (int n : columns.sourceNumbers) {
            numbers += ' ';
            numbers += std::to_string(n);
        }
        result.notes.push_back("the characters written, by their numbers in the input:" + numbers);
    }
    return result;
}

}  // namespace kelm::import
