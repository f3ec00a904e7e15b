/*
 * Cuts a matrix down to chosen characters or taxa, turns the texts that name them into numbers,
 * and adjusts names and input text. resolveCharacterList yields source numbers, the form
 * selectCharacters takes to copy columns; charactersOfKind picks its numbers by kind and, for a
 * mixed matrix, ends there too. Selections return a new Alignment and leave the argument alone.
 * Characters keep their source numbers, so a later list still refers to the input's numbering and
 * not to a column's present position.
 */
#include "programs/import/alignment.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace kelm::import {

// Walks the matrix and not the list, so 7,3,3 gives characters 3 and 7, each once. Fields not
// rebuilt here, such as characterSets and uncertainCharacters, still describe the matrix before
// the selection.
Alignment selectCharacters(const Alignment& alignment, const std::vector<int>& sourceNumbers) {
    const std::set<int> wanted(sourceNumbers.begin(), sourceNumbers.end());
    Alignment subset = alignment;
    subset.sourceNumbers.clear();
    subset.characterKinds.clear();
    for (auto& row : subset.rows) row.clear();
    for (int c = 0; c < alignment.characterCount(); ++c) {
        if (!wanted.count(alignment.sourceNumbers[c])) continue;
        subset.sourceNumbers.push_back(alignment.sourceNumbers[c]);
        if (!alignment.characterKinds.empty())
            subset.characterKinds.push_back(alignment.characterKinds[c]);
        for (std::size_t t = 0; t < alignment.rows.size(); ++t)
            subset.rows[t].push_back(alignment.rows[t][c]);
    }
    // Source numbers are taken to be unique in a matrix, so comparing sizes finds an unknown one:
    // 3,99 on ten characters keeps one of two and throws.
    if (subset.sourceNumbers.size() != wanted.size())
        throw ImportError("the character list names characters that the matrix does not have "
                          "(it has " + std::to_string(alignment.characterCount()) + ")");
    const auto& kinds = subset.characterKinds;
    // all_of is true for an empty range, so the first test keeps front() from being called on
    // nothing. The kind must be read before the clearing, because kinds refers to the vector that
    // is cleared.
    if (!kinds.empty() && std::all_of(kinds.begin(), kinds.end(),
                                      [&](DataKind k) { return k == kinds.front(); })) {
        subset.kind = kinds.front();
        subset.characterKinds.clear();
    }
    return subset;
}

namespace {

// Reads one bound of at least 1. from_chars reports empty text and overflow as errors, and the
// comparison of end refuses leftovers: 1-12-15 gives 12-15 as its second bound, where reading
// stops at the dash.
int parseNumber(std::string_view text, const std::string& listText) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        throw ImportError("'" + listText + "' is neither a character set of the file nor a list "
                          "of character numbers such as 1-10,15");
    return value;
}

// Checks the alphabet only, which decides the message: 1-x is reported as an unknown set, while
// 1--3 passes here and parseNumber refuses its second bound, -3.
bool looksNumeric(const std::string& listText) {
    return !listText.empty() && std::all_of(listText.begin(), listText.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == ',';
    });
}

}  // namespace

std::vector<int> resolveCharacterList(const Alignment& alignment, const std::string& listText) {
    // Names are tried first, so a set called 12 wins over character 12. Its members skip the
    // checks made below.
    if (const auto set = alignment.characterSets.find(listText); set != alignment.characterSets.end())
        return set->second;
    if (!looksNumeric(listText)) {
        std::string known;
        for (const auto& [name, members] : alignment.characterSets)
            known += (known.empty() ? "" : ", ") + name;
        throw ImportError("the file has no character set named '" + listText + "' (" +
                          (known.empty() ? std::string("it defines none") : "its sets: " + known) +
                          ")");
    }
    // Source numbers: after a selection the largest may exceed the number of characters left.
    const int largestSelected = alignment.sourceNumbers.empty()
                                    ? 0
                                    : *std::max_element(alignment.sourceNumbers.begin(),
                                                        alignment.sourceNumbers.end());
    // Two limits apply. With characters 5 to 9 selected from 20, largest is 20: 25 is refused as
    // not in the matrix, while 12 passes this bound and is gathered in outside, so the message can
    // speak of the selection instead.
    const int largest = std::max(largestSelected, alignment.sourceCharacterCount);
    const std::set<int> selected(alignment.sourceNumbers.begin(), alignment.sourceNumbers.end());
    std::vector<int> outside;
    std::vector<int> numbers;
    std::string_view rest = listText;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const auto dash = item.find('-');
        const int first = parseNumber(item.substr(0, dash), listText);
        const int last = dash == std::string_view::npos ? first
                                                        : parseNumber(item.substr(dash + 1), listText);
        if (last < first) throw ImportError("'" + listText + "': a range must be written smallest first");
        // Checked before the range is spelt out, which a mistyped bound would make endless.
        if (last > largest)
            throw ImportError("the character list names characters that the matrix does not have "
                              "(it has " + std::to_string(largest) + ")");
        for (int n = first; n <= last; ++n) {
            // The list's order and repeats are kept, unlike in selectCharacters: 7,3,3 gives 7, 3,
            // 3.
            numbers.push_back(n);
            if (!selected.count(n)) outside.push_back(n);
        }
    }
    if (!outside.empty())
        throw ImportError("'" + listText + "' names characters outside those selected with "
                          "--characters:" + numberList(outside));
    return numbers;
}

namespace {

// Tells positions from names. Both sides of the first dash must be digits, so 5-7 is a range,
// while Homo-2 and 5-7-9 are looked up as names. An item of digits alone is taken as a position
// even if a taxon bears that name.
bool isTaxonNumberItem(std::string_view item) {
    const auto dash = item.find('-');
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash == std::string_view::npos ? digits(item)
                                          : digits(item.substr(0, dash)) && digits(item.substr(dash + 1));
}

// Turns a number counted from 1 into an index: with 8 taxa, 8 gives 7, while 0 and 9 throw. It
// relies on isTaxonNumberItem having admitted digits only.
std::size_t taxonNumber(std::string_view text, int taxonCount) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value < 1 || value > static_cast<std::size_t>(taxonCount))
        throw ImportError("--taxa: there is no taxon " + std::string(text) + " (the matrix has " +
                          std::to_string(taxonCount) + ")");
    return value - 1;
}

}  // namespace

Alignment selectTaxa(const Alignment& alignment, const std::string& listText) {
    // Flags by position keep the matrix order and let ranges overlap without copying a taxon
    // twice.
    std::vector<bool> wanted(alignment.taxa.size(), false);
    std::string_view rest = listText;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (item.empty()) continue;
        if (isTaxonNumberItem(item)) {
            const auto dash = item.find('-');
            const std::size_t first = taxonNumber(item.substr(0, dash), alignment.taxonCount());
            const std::size_t last =
                dash == std::string_view::npos ? first
                                               : taxonNumber(item.substr(dash + 1), alignment.taxonCount());
            if (last < first) throw ImportError("--taxa: a range must be written smallest first");
            for (std::size_t t = first; t <= last; ++t) wanted[t] = true;
            continue;
        }
        const auto named = std::find_if(alignment.taxa.begin(), alignment.taxa.end(),
                                        [&](const std::string& taxon) {
                                            return taxon == item || dataFileName(taxon) == item;
                                        });
        if (named == alignment.taxa.end())
            throw ImportError("--taxa: the matrix has no taxon named '" + std::string(item) + "'");
        wanted[static_cast<std::size_t>(named - alignment.taxa.begin())] = true;
    }
    Alignment subset = alignment;
    subset.taxa.clear();
    subset.rows.clear();
    // With one set per taxon, uncertainCharacters is rebuilt as the union over the kept rows, so a
    // character uncertain only in a dropped taxon leaves it. Otherwise the set of the whole matrix
    // stays.
    const bool perRow = alignment.uncertainByRow.size() == alignment.taxa.size();
    if (perRow) {
        subset.uncertainByRow.clear();
        subset.uncertainCharacters.clear();
    }
    std::string leftOut;
    for (std::size_t t = 0; t < alignment.taxa.size(); ++t) {
        if (wanted[t]) {
            subset.taxa.push_back(alignment.taxa[t]);
            subset.rows.push_back(alignment.rows[t]);
            if (!perRow) continue;
            subset.uncertainByRow.push_back(alignment.uncertainByRow[t]);
            subset.uncertainCharacters.insert(alignment.uncertainByRow[t].begin(),
                                              alignment.uncertainByRow[t].end());
        } else {
            leftOut += " " + alignment.taxa[t];
        }
    }
    if (subset.taxa.empty()) throw ImportError("--taxa names no taxon");
    if (!leftOut.empty()) subset.notes.push_back("taxa left out (--taxa):" + leftOut);
    return subset;
}

// A mixed matrix appends to leftOut, whereas a matrix of one kind replaces it or leaves it
// untouched, so pass an empty vector.
Alignment charactersOfKind(const Alignment& alignment, DataKind kind, std::vector<int>& leftOut) {
    if (alignment.characterKinds.empty()) {
        if (alignment.kind != kind) leftOut = alignment.sourceNumbers;
        return alignment.kind == kind ? alignment : selectCharacters(alignment, {});
    }
    std::vector<int> kept;
    for (int c = 0; c < alignment.characterCount(); ++c)
        (alignment.characterKinds[c] == kind ? kept : leftOut).push_back(alignment.sourceNumbers[c]);
    Alignment subset = selectCharacters(alignment, kept);
    // Needed when nothing was kept: selectCharacters then has no kinds to look at and leaves the
    // old kind in place.
    subset.kind = kind;
    subset.characterKinds.clear();
    return subset;
}

std::string numberList(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) {
        text += ' ';
        text += std::to_string(n);
    }
    return text;
}

std::string dataFileName(const std::string& name) {
    std::string cleaned = name.empty() ? std::string("_") : name;
    for (char& c : cleaned)
        if (c == ' ' || c == '\t' || c == '*' || c == '\r' || c == '\n') c = '_';
    // Compares the start of the name only, and minds case: constans becomes _constans, while Codes
    // stays as it is.
    for (const char* keyword : {"codes", "const", "parts"})
        if (cleaned.rfind(keyword, 0) == 0) return "_" + cleaned;
    return cleaned;
}

// Redoes only the step from blank to underscore: Homo sapiens written as Homo_sapiens gives false,
// Homo* written as Homo_ gives true. A changed tab counts as renamed.
bool renamed(const std::string& name, const std::string& written) {
    std::string underscored = name;
    std::replace(underscored.begin(), underscored.end(), ' ', '_');
    return underscored != written;
}

std::string withoutByteOrderMark(const std::string& text) {
    return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
}

// Entries in characterKinds are taken to mean a mixture, which is why selectCharacters clears them
// once the characters left agree.
void requireOneKind(const Alignment& alignment) {
    if (!alignment.characterKinds.empty())
        throw ImportError("the matrix mixes sequence and discrete characters: choose characters "
                          "of one kind with --characters");
}

}  // namespace kelm::import
