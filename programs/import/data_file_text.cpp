/*
 * Builds the parts of a data file's text from taxon names, state rows and character groups, and
 * refuses with ImportError what the target program cannot take. The functions keep no state and
 * fit together through their results: complexCodes and partitionLabels return nothing when no
 * group was asked for, and trailingStatements then leaves that statement out. Groups name
 * characters by source number, while codes and labels go by written position, so sourceNumbers
 * must be in output order.
 */
#include "programs/import/data_file_text.h"

#include <algorithm>
#include <map>

namespace kelm::import {

// An accepted name without an entry in allProgramVariants ends in the same error as one that is
// not accepted.
const ProgramVariant& targetProgram(const std::string& name,
                                    const std::vector<std::string>& accepted) {
    if (std::find(accepted.begin(), accepted.end(), name) != accepted.end())
        for (const ProgramVariant* variant : allProgramVariants())
            if (variant->name == name) return *variant;
    std::string list;
    for (const auto& a : accepted) list += (list.empty() ? "" : ", ") + a;
    throw ImportError("this file is read by " + list + ", not by '" + name + "'");
}

// The limits are inclusive: exactly taxonLimit taxa pass.
void checkLimits(const ProgramVariant& program, int taxa, int characters) {
    if (taxa > program.taxonLimit)
        throw ImportError(std::to_string(taxa) + " taxa: " + program.name + " accepts at most " +
                          std::to_string(program.taxonLimit));
    if (characters > program.characterLimit)
        throw ImportError(std::to_string(characters) + " characters: " + program.name +
                          " accepts at most " + std::to_string(program.characterLimit) +
                          " (choose some with --characters)");
}

std::vector<std::string> dataFileNames(const std::vector<std::string>& taxa,
                                       std::vector<std::string>& notes) {
    std::vector<std::string> names;
    std::map<std::string, std::string> firstWithName;
    for (const auto& taxon : taxa) {
        names.push_back(dataFileName(taxon));
        if (renamed(taxon, names.back()))
            notes.push_back("taxon '" + taxon + "' is written as " + names.back());
        // emplace leaves an existing entry alone, so a third taxon of the same name is reported
        // against the first. The duplicate stays in names, which must match the rows one to one.
        const auto [first, isNew] = firstWithName.emplace(names.back(), taxon);
        if (!isNew)
            notes.push_back("taxa '" + first->second + "' and '" + taxon + "' are both written as " +
                            names.back() + ": rename one in the input to make a split file for "
                            "these data");
    }
    return names;
}

std::string taxonRows(const std::vector<std::string>& names, const std::vector<std::string>& rows) {
    std::size_t width = 0;
    for (const auto& name : names) width = std::max(width, name.size());
    std::string text;
    for (std::size_t t = 0; t < names.size(); ++t) {
        text += names[t];
        // With Homo and Gorilla the width is 7: Homo gets 4 blanks and Gorilla 1, so the states
        // start in one column.
        text.append(width + 1 - names[t].size(), ' ');
        text += rows[t];
        text += '\n';
    }
    return text;
}

// With source numbers 5, 9, 12, 20 and the complex 9, 20, 31, the members stand at positions 2 and
// 4, 31 is passed over, and the codes are 1 2 3 2.
std::vector<int> complexCodes(const std::vector<int>& sourceNumbers,
                              const std::vector<std::vector<int>>& complexes) {
    if (complexes.empty()) return {};
    std::map<int, int> position;  // source number -> written number
    for (std::size_t j = 0; j < sourceNumbers.size(); ++j)
        position[sourceNumbers[j]] = static_cast<int>(j) + 1;
    std::vector<int> codes(sourceNumbers.size());
    for (std::size_t j = 0; j < codes.size(); ++j) codes[j] = static_cast<int>(j) + 1;
    std::vector<bool> inComplex(codes.size(), false);
    for (const auto& complex : complexes) {
        std::vector<int> members;
        for (int source : complex)
            if (const auto p = position.find(source); p != position.end())
                members.push_back(p->second);
        // A complex with no written character has no smallest member to take a code from.
        if (members.empty()) continue;
        const int code = *std::min_element(members.begin(), members.end());
        for (int m : members) {
            if (inComplex[m - 1])
                throw ImportError("character " + std::to_string(sourceNumbers[m - 1]) +
                                  " is in two complexes");
            inComplex[m - 1] = true;
            codes[m - 1] = code;
        }
    }
    return codes;
}

std::string partitionLabels(const std::vector<int>& sourceNumbers, const CharacterGroups& groups,
                            int codonStart) {
    if (groups.codonParts) {
        std::string labels;
        // Adding 3 keeps the remainder from being negative for a source before codonStart: with
        // start 4, source 2 gives -2, then 1, so label '2'.
        for (int source : sourceNumbers)
            labels += static_cast<char>('1' + ((source - codonStart) % 3 + 3) % 3);
        return labels;
    }
    if (groups.parts.empty()) return {};
    if (groups.parts.size() > 5)
        throw ImportError(std::to_string(groups.parts.size()) +
                          " partitions: a parts statement holds at most five");
    std::map<int, std::size_t> position;
    for (std::size_t j = 0; j < sourceNumbers.size(); ++j) position[sourceNumbers[j]] = j;
    // '0' also marks a character as not yet assigned, which the test for two partitions relies on.
    std::string labels(sourceNumbers.size(), '0');
    int filled = 0;
    for (std::size_t k = 0; k < groups.parts.size(); ++k) {
        bool any = false;
        for (int source : groups.parts[k]) {
            const auto p = position.find(source);
            if (p == position.end()) continue;
            if (labels[p->second] != '0')
                throw ImportError("character " + std::to_string(source) + " is in two partitions");
            labels[p->second] = static_cast<char>('1' + k);
            any = true;
        }
        // A partition with no written character is not counted, but keeps its digit: if the second
        // of three is empty, the labels are 1 and 3.
        filled += any ? 1 : 0;
    }
    if (filled < 2)
        throw ImportError("a parts statement needs characters in at least two partitions");
    return labels;
}

std::string trailingStatements(const std::vector<int>& codes, const std::string& labels) {
    std::string text;
    if (!codes.empty()) {
        text += "codes\n";
        // Twenty codes to a line: 45 codes give lines of 20, 20 and 5. The last code ends its line
        // once, even when it is also a twentieth.
        for (std::size_t j = 0; j < codes.size(); ++j)
            text += std::to_string(codes[j]) + ((j + 1) % 20 == 0 || j + 1 == codes.size() ? "\n" : " ");
    }
    if (!labels.empty()) text += "parts\n" + labels + "\n";
    return text;
}

// The leading blank counts towards room, so 255 leaves 254 bytes of title. Line breaks become
// blanks to keep the header on one line.
std::string headerText(const std::string& title, std::size_t room) {
    std::string text = " " + title;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    if (text.size() > room) text.resize(room);
    return text;
}

}  // namespace kelm::import
