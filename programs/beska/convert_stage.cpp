/*
 * Runs the conversion dialogue, then converts the chosen data file into convert.dat and records
 * the answers in info.tmp. The file is read twice: once for the taxon rows, during which hooks
 * show progress and may ask about missing entries, and once for its first line. Settings are
 * gathered along the way and written last.
 */
#include "programs/beska/convert_stage.h"

#include <cstdio>

#include "common/dialogue.h"
#include "common/program_variant.h"
#include "programs/beska/conversion.h"

namespace kelm::beska {

namespace {

inline constexpr const char* missingEntriesQuestion =
    "Maintain original positions of missing entries? (y/n) ";

void stopOnTruncatedRecord(Console& console, int taxon, const std::string& dataFileName) {
    // A convert.dat of an earlier run would now pass for this file's conversion.
    if (!sameFile(convertFileName, dataFileName)) std::remove(convertFileName);
    truncatedDataStop(console, taxon);
}

}  // namespace

CharacterFilter askCharacterFilter(Console& console) {
    // The menu's range 1 to 3 matches the enumerator values, which keeps the cast valid.
    return static_cast<CharacterFilter>(askMenuChoice(
        console, {"Use: 1 - All data", "     2 - Split informative", "     3 - Parsimony informative"}, 1, 3,
        "You must enter an integer: 1, 2 or 3"));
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
    // Called in the middle of reading, at the first '?'; without one the mode stays
    // missingNotMetMode. The answer only goes into info.tmp, as the states in convert.dat are
    // unchanged either way.
    hooks.firstQuestionMark = [&] {
        if (settings.missingMode != missingNotMetMode) return;
        console.clearMessageWindow();
        settings.missingMode = askYesNo(console, missingEntriesQuestion) ? missingHeldMode : missingMovedMode;
    };
    hooks.taxonRead = [&] { console.write("."); };
    const TransposedMatrix matrix =
        readTransposed(file.reader, file.taxonCount, file.characterCount, hooks);
    if (matrix.truncatedTaxon != 0) stopOnTruncatedRecord(console, matrix.truncatedTaxon, file.name);

    // Reading the rows has moved the reader past the first line, which is needed again for the
    // header.
    file.reader.rewind();
    const FirstLine first = splitFirstLine(file.reader.readToLineEnd());
    // The filter uses the symbols that the header reader stored in `header` during the file
    // dialogue.
    const std::vector<bool> retained = retainedCharacters(matrix, header.symbols, filter);
    const auto retainedCount = static_cast<int>(std::count(retained.begin(), retained.end(), true));
    writeConvertFile(convertFileName,
                     convertHeaderLine(first, filter, matrix.taxonCount, retainedCount,
                                       header.defaultSymbolsUsed),
                     matrix, retained);
    // The transposition needs no scratch files; files of their names are removed, as the
    // procedure leaves none, unless one of them is the data file.
    for (const char* scratch : {temp1FileName, temp2FileName}) {
        // The data file may itself bear a scratch name, and removing it would destroy the user's
        // input.
        if (!sameFile(scratch, file.name)) std::remove(scratch);
    }
    // Must follow readTransposed, since the missing-entries mode is only settled while the rows
    // are read.
    writeSettings(settings);

    console.clearMessageWindow();
    console.writeLine("KELM 4.0 - File " + file.name + " converted to convert.dat extended format");
}

}  // namespace kelm::beska
