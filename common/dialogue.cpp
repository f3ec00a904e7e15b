/*
 * Asks the user for files, ranges, counts and menu choices, looping until an answer can be used.
 * dataFileDialogue opens a file and hands it to a header reader, which either fills in the counts
 * or sends control back to the prompt. outputFileDialogue takes that data file, so that a name
 * leading to it is refused before anything is emptied. Messages about a refused answer go on a
 * cleared message window, or in the menu on a cleared row, with the prompt after them. End of
 * input leaves a loop as an exception from readLine.
 */
#include "common/dialogue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "common/errors.h"
#include "common/random.h"

namespace kelm {

namespace {

// Whether a file of that name would be replaced: any existing entry but a directory, which
// cannot be created as a report anyway. A file the user may not read counts too, so that it is
// never emptied without the question.
bool fileExists(const std::string& name) {
    // stat follows links, so a link to a directory counts as a directory and a link to nothing as
    // no file.
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Mode "w" cuts an existing file to nothing, so this may run only after the overwrite question. A
// failed close counts as a failed creation too.
bool createEmpty(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "w");
    if (file == nullptr) return false;
    return std::fclose(file) == 0;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // Device and inode together identify a file, which catches hard and symbolic links that a
    // comparison of paths would miss.
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    // An empty name matches nothing, not even another empty name.
    if (a.empty() || b.empty()) return false;
    const auto resolved = [](const std::string& name, std::error_code& error) {
        // The part of the path that exists is resolved and the rest only normalised, so "out.txt"
        // and "./out.txt" compare equal before either has been created.
        return std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
    };
    std::error_code error;
    const auto pathA = resolved(a, error);
    if (error) return false;
    const auto pathB = resolved(b, error);
    return !error && pathA == pathB;
}

std::string typedName(std::string line) {
    if (line.size() > maxNameLength) line.resize(maxNameLength);
    return line;
}

void limitStop(Console& console) { console.readLine(); }

void finalStop(Console& console) {
    // End of input throws RunAborted from here and Enter reaches the throw below, so control never
    // returns to the caller.
    console.readLine();
    throw RunAborted("");
}

void truncatedDataStop(Console& console, int taxon) {
    console.clearMessageWindow();
    console.write("Data file ends inside the record of taxon " + std::to_string(taxon) +
                  " - Press Control-Break");
    finalStop(console);
}

HeaderOutcome readCountsAndCheckLimits(Console& console, const ProgramVariant& variant,
                                       DataFile& file) {
    const auto taxa = file.reader.tryReadInteger();
    // The second count is read only after a valid first one, so a bad first count leaves the
    // reader where that attempt ended.
    const auto characters = taxa ? file.reader.tryReadInteger() : std::nullopt;
    // Both optionals are tested before they are dereferenced, and the upper bounds keep the casts
    // to int below from losing anything.
    if (!taxa || !characters || *taxa <= 0 || *characters <= 0 || *taxa > INT32_MAX ||
        *characters > INT32_MAX) {
        console.clearMessageWindow();
        console.writeLine("Input file Error - Numbers of taxa and characters expected");
        return HeaderOutcome::askAgain;
    }
    file.taxonCount = static_cast<int>(*taxa);
    file.characterCount = static_cast<int>(*characters);
    // A limit of zero or less switches the check off. The limit itself is still accepted: with a
    // limit of 50, 50 taxa pass and 51 stop.
    if (variant.taxonLimit > 0 && file.taxonCount > variant.taxonLimit) {
        console.clearMessageWindow();
        console.write("Number of taxa exceed program limit of " +
                      std::to_string(variant.taxonLimit) + " - Press Control-Break");
        limitStop(console);
        return HeaderOutcome::askAgain;
    }
    if (variant.characterLimit > 0 && file.characterCount > variant.characterLimit) {
        console.clearMessageWindow();
        console.write("Number of characters exceeds program limit of " +
                      std::to_string(variant.characterLimit) + " - Press Contol-Break");
        limitStop(console);
        return HeaderOutcome::askAgain;
    }
    return HeaderOutcome::accepted;
}

void readHeaderText(DataFile& file) {
    file.headerText = file.reader.readToLineEnd(maxHeaderTextLength);
    // Moves past whatever the length limit left unread, so the next read starts on the second
    // line. Of a 300-character text, 255 are kept and 45 dropped.
    file.reader.skipLine();
}

HeaderOutcome readBinaryHeader(Console& console, const ProgramVariant& variant, DataFile& file) {
    const HeaderOutcome outcome = readCountsAndCheckLimits(console, variant, file);
    // After a refusal the rest of the line stays unread, since the caller drops this file and asks
    // for another.
    if (outcome == HeaderOutcome::accepted) readHeaderText(file);
    return outcome;
}

OpenedFile askFileToRead(Console& console, const std::string& prompt) {
    while (true) {
        console.write(prompt);
        std::string name = typedName(console.readLine());
        auto reader = TextReader::open(name);
        if (reader) return {std::move(name), std::move(*reader)};
        console.clearMessageWindow();
        console.writeLine("File " + name + " does not exist, try again");
    }
}

DataFile dataFileDialogue(Console& console, const ProgramVariant& variant,
                          const HeaderReader& readHeader, bool seedsRandom) {
    // Seeding comes once, before the loop, so a refused file does not seed the source again.
    if (seedsRandom) seedRandomSource();
    console.clearMessageWindow();
    while (true) {
        OpenedFile opened = askFileToRead(console, variant.dataPrompt);
        // Each round starts from a new DataFile, so counts read from a refused file cannot carry
        // over to the next one.
        DataFile file;
        file.name = std::move(opened.name);
        file.reader = std::move(opened.reader);
        if (readHeader(console, variant, file) == HeaderOutcome::accepted) return file;
    }
}

std::string outputFileDialogue(Console& console, const ProgramVariant& variant,
                               const DataFile& dataFile,
                               const std::vector<std::string>& otherFilesInUse) {
    console.clearMessageWindow();
    while (true) {
        console.write(variant.outputPrompt);
        const std::string name = typedName(console.readLine());
        // This test must come before createEmpty, which would otherwise empty the data file or
        // another file still needed by the run.
        const bool inUse =
            sameFile(name, dataFile.name) ||
            std::any_of(otherFilesInUse.begin(), otherFilesInUse.end(),
                        [&](const std::string& used) { return sameFile(name, used); });
        if (inUse) {
            console.clearMessageWindow();
            console.writeLine("File " + name + " cannot be created, try again");
            continue;
        }
        if (fileExists(name)) {
            console.clearMessageWindow();
            // Answering no leads back to the file name prompt with the existing file untouched.
            if (!askYesNo(console, "File " + name + " already exists. Overwrite? " +
                                       variant.overwriteEnding)) {
                continue;
            }
        }
        // Creating the file is the test of whether the name can be written. On success it is left
        // behind, empty, for the caller to fill.
        if (!createEmpty(name)) {
            console.clearMessageWindow();
            console.writeLine("File " + name + " cannot be created, try again");
            continue;
        }
        return name;
    }
}

bool askYesNo(Console& console, const std::string& question) {
    while (true) {
        console.write(question);
        const std::string answer = console.readLine();
        // Only the first character counts: "yes" and "nothing" are answers, while "Y", " y" and an
        // empty line are asked again.
        if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'n')) return answer[0] == 'y';
        console.clearMessageWindow();
        console.writeLine("You must enter (y)es or (n)o - use lower case");
    }
}

std::vector<bool> askCharacterRange(Console& console, int characterCount) {
    std::vector<bool> selection(static_cast<std::size_t>(characterCount), true);
    console.clearMessageWindow();
    if (!askYesNo(console, "Select a contiguous subset of characters to test? (y/n) ")) {
        return selection;
    }
    console.clearMessageWindow();
    while (true) {
        console.write("Enter first and last character numbers: ");
        std::istringstream line(console.readLine());
        std::string firstText, lastText;
        line >> firstText >> lastText;
        const auto first = parseWholeNumber(firstText);
        const auto last = parseWholeNumber(lastText);
        // Checking first >= 1, first <= last and last <= characterCount bounds both numbers. With
        // 150 characters, "0 10", "20 5" and "5 151" are all refused.
        if (!first || !last || *last > characterCount || *last < *first || *first < 1) {
            console.clearMessageWindow();
            console.writeLine("You must enter two integers between 1 and " +
                              std::to_string(characterCount) + " (smallest first)");
            continue;
        }
        if (*first == *last) continue;
        for (int c = 0; c < characterCount; ++c) {
            // Typed numbers count from 1 and flags from 0, so "3 5" sets flags 2, 3 and 4 and
            // clears all the others.
            selection[static_cast<std::size_t>(c)] = c + 1 >= *first && c + 1 <= *last;
        }
        return selection;
    }
}

std::int32_t askTrials(Console& console) {
    console.clearMessageWindow();
    while (true) {
        console.write("Enter number of trials (random permutations) : ");
        std::istringstream line(console.readLine());
        std::string text;
        line >> text;
        const auto trials = parseWholeNumber(text);
        // The upper bound makes the cast lossless. Only the first word of the line is looked at.
        if (trials && *trials >= 1 && *trials <= INT32_MAX) return static_cast<std::int32_t>(*trials);
        console.clearMessageWindow();
        console.writeLine("You must enter a positive integer");
    }
}

void clearMessageRow(Console& console, int row) {
    // Turns a row of the message window into a screen row: with the window starting at row 18, row
    // 3 is screen row 20.
    const int screenRow = console.messageWindowRow() + row - 1;
    // clearWindow empties the whole output area, so the area is narrowed to this one row first.
    // The full message window must be back before moveTo, whose row is relative to it.
    console.setWindow(ScreenArea{1, screenRow, screenColumns, screenRow});
    console.clearWindow();
    console.setWindow(ScreenArea{1, console.messageWindowRow(), screenColumns, screenRows});
    console.moveTo(1, row);
}

int askMenuChoice(Console& console, const std::vector<std::string>& lines, int lowest, int highest,
                  const std::string& refusal) {
    console.clearMessageWindow();
    for (const auto& line : lines) console.writeLine(line);
    // The prompt stands right under the menu: four lines put it on row 5. This holds only while
    // each line fits on one screen row.
    const int promptRow = static_cast<int>(lines.size()) + 1;
    while (true) {
        console.write("Enter your selection : ");
        std::istringstream answer(console.readLine());
        std::string first;
        answer >> first;
        const auto choice = parseWholeNumber(first);
        if (choice && *choice >= lowest && *choice <= highest) return static_cast<int>(*choice);
        // The lower row goes first because each call leaves the cursor on the row it cleared, and
        // the refusal belongs on promptRow. After a second wrong answer the refusal overwrites the
        // earlier one, so the menu above stays in place.
        clearMessageRow(console, promptRow + 1);
        clearMessageRow(console, promptRow);
        console.writeLine(refusal);
    }
}

}  // namespace kelm
