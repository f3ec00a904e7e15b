#include "programs/beska/convert_stage.h"

#include <cstdio>
#include <sstream>

#include "common/dialogue.h"
#include "common/program_variant.h"
#include "programs/beska/conversion.h"

namespace kelm::beska {

namespace {

inline constexpr const char* missingEntriesQuestion =
    "Maintain original positions of missing entries? (y/n) ";

// Clears one row of the message window (1-based within it) and leaves the message window as the
// output area, the cursor at the start of that row.
void clearMessageRow(Console& console, int row) {
    const int screenRow = console.messageWindowRow() + row - 1;
    console.setWindow(ScreenArea{1, screenRow, screenColumns, screenRow});
    console.clearWindow();
    console.setWindow(ScreenArea{1, console.messageWindowRow(), screenColumns, screenRows});
    console.moveTo(1, row);
}

void stopOnTruncatedRecord(Console& console, int taxon, const std::string& dataFileName) {
    // A convert.dat of an earlier run would now pass for this file's conversion.
    if (!sameFile(convertFileName, dataFileName)) std::remove(convertFileName);
    truncatedDataStop(console, taxon);
}

}  // namespace

CharacterFilter askCharacterFilter(Console& console) {
    console.clearMessageWindow();
    console.writeLine("Use: 1 - All data");
    console.writeLine("     2 - Split informative");
    console.writeLine("     3 - Parsimony informative");
    while (true) {
        console.write("Enter your selection : ");
        std::istringstream line(console.readLine());
        std::string text;
        line >> text;
        const auto choice = parseWholeNumber(text);
        if (choice && *choice >= 1 && *choice <= 3) return static_cast<CharacterFilter>(*choice);
        clearMessageRow(console, 5);
        clearMessageRow(console, 4);
        console.writeLine("You must enter an integer: 1, 2 or 3");
    }
}

void runConvertStage(Console& console) {
    const ProgramVariant& variant = beskaConvertVariant();
    SymbolMatrix header;
    DataFile file =
        dataFileDialogue(console, variant, symbolHeaderReader(beskaSymbolFormat(), header));
    Settings settings;
    settings.outputName = outputFileDialogue(console, variant, file, procedureFiles());
    const CharacterFilter filter = askCharacterFilter(console);
    settings.selection = static_cast<int>(filter);
    settings.trials = askTrials(console);

    console.clearMessageWindow();
    console.write("Converting ");
    ConversionHooks hooks;
    hooks.firstQuestionMark = [&] {
        if (settings.missingMode != missingNotMetMode) return;
        console.clearMessageWindow();
        settings.missingMode = askYesNo(console, missingEntriesQuestion) ? missingHeldMode : missingMovedMode;
    };
    hooks.taxonRead = [&] { console.write("."); };
    const TransposedMatrix matrix =
        readTransposed(file.reader, file.taxonCount, file.characterCount, hooks);
    if (matrix.truncatedTaxon != 0) stopOnTruncatedRecord(console, matrix.truncatedTaxon, file.name);

    file.reader.rewind();
    const FirstLine first = splitFirstLine(file.reader.readToLineEnd());
    const std::vector<bool> retained = retainedCharacters(matrix, header.symbols, filter);
    const auto retainedCount = static_cast<int>(std::count(retained.begin(), retained.end(), true));
    writeConvertFile(convertFileName,
                     convertHeaderLine(first, filter, matrix.taxonCount, retainedCount,
                                       header.defaultSymbolsUsed),
                     matrix, retained);
    // The transposition needs no scratch files; files of their names are removed, as the
    // procedure leaves none, unless one of them is the data file.
    for (const char* scratch : {temp1FileName, temp2FileName}) {
        if (!sameFile(scratch, file.name)) std::remove(scratch);
    }
    writeSettings(settings);

    console.clearMessageWindow();
    console.writeLine("KELM 4.0 - File " + file.name + " converted to convert.dat extended format");
}

}  // namespace kelm::beska
