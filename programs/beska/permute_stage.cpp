/*
 * Builds perm.tmp from convert.dat: a header line, the observed data set, then one permuted data
 * set per trial. The counts and symbols of the first line come first, since reading the characters
 * depends on them, and the same reader then goes on to the character lines. The settings must be
 * read before the characters, because the first missing entry may raise a question whose answer
 * changes them. That answer decides how the permutation treats missing entries and is written back
 * to info.tmp.
 */
#include "programs/beska/permute_stage.h"

#include <cstdio>
#include <optional>

#include "common/dialogue.h"
#include "common/errors.h"
#include "common/program_variant.h"
#include "common/random.h"
#include "common/report.h"
#include "programs/beska/beska_files.h"
#include "programs/beska/permutation.h"

namespace kelm::beska {

namespace {

inline constexpr const char* missingEntriesQuestion =
    "Maintain original positions of missing entries? (y/n) ";

void createEmpty(const char* name) { TextWriter(name).close(); }

// A stop with no prompt to return to.
[[noreturn]] void limitStopAndEnd(Console& console, const std::string& message) {
    console.clearMessageWindow();
    console.write(message);
    // finalStop must not return: the callers rely on this to keep a count over the limit from
    // going further.
    finalStop(console);
}

struct ConvertedHeader {
    int taxonCount = 0;
    int characterCount = 0;
    SymbolSet symbols;
    std::string rest;  // the first line after the character count
};

// convert.dat's first line: the counts within the procedure's limits, and the symbols statement
// (there are no defaults here: without one the file is unusable).
ConvertedHeader readConvertedHeader(Console& console, TextReader& convert) {
    ConvertedHeader header;
    const std::int64_t taxa = convert.readInteger("convert.dat counts");
    const std::int64_t characters = convert.readInteger("convert.dat counts");
    if (taxa > taxonLimit) {
        limitStopAndEnd(console, "Number of taxa exceed program limit of " +
                                     std::to_string(taxonLimit) + " - Press Control-Break");
    }
    if (characters > convertedCharacterLimit) {
        limitStopAndEnd(console, "Number of characters exceeds program limit of " +
                                     std::to_string(convertedCharacterLimit) +
                                     " - Press Contol-Break");
    }
    // No conversion writes a data set without taxa or with a negative count.
    if (taxa < 1 || characters < 0) throw FatalError(invalidNumber, "convert.dat counts");
    // The counts stay in 64 bits until the checks above have passed, so these casts cannot change
    // their values.
    header.taxonCount = static_cast<int>(taxa);
    header.characterCount = static_cast<int>(characters);
    header.rest = convert.readLine();
    const auto statement = readSymbolsStatementText(header.rest);
    if (!statement) throw FatalError(invalidNumber, "convert.dat symbols statement");
    header.symbols = statement->symbols;
    return header;
}

// info.tmp with the mode of line 2 replaced by the answer given here, the rest kept as it is.
void rewriteMissingMode(char mode) {
    TextReader info = openProcedureFile(infoFileName);
    const std::string first = info.readLine();
    std::string second = info.readLine();
    const std::string third = info.readLine();
    if (second.empty()) {
        second.push_back(mode);
    } else {
        second[0] = mode;
    }
    TextWriter out(infoFileName);
    out.line(first);
    out.line(second);
    out.line(third);
    out.close();
}

}  // namespace

void runPermuteStage(Console& console) {
    createEmpty(randFileName);
    createEmpty(newFileName);
    seedRandomSource();
    createEmpty(tempDelFileName);

    TextReader convert = openProcedureFile(convertFileName);
    const ConvertedHeader header = readConvertedHeader(console, convert);

    TextWriter perm(permFileName);
    console.clearMessageWindow();
    TextReader info = openProcedureFile(infoFileName);
    Settings settings = readSettings(info);

    perm.line(permHeaderLine(header.taxonCount, header.characterCount, settings.trials, header.rest));
    // Stays empty unless the question is asked, so info.tmp is rewritten only for a new answer.
    std::optional<char> answeredMode;
    const DataSet observed = readObservedDataSet(
        convert, header.taxonCount, header.characterCount, header.symbols, [&] {
            // A mode already settled in info.tmp is kept without asking. With no missing entry in
            // the data this never runs, and the mode stays as it was read.
            if (settings.missingMode != missingNotMetMode) return;
            console.clearMessageWindow();
            answeredMode = askYesNo(console, missingEntriesQuestion) ? missingHeldMode : missingMovedMode;
            settings.missingMode = *answeredMode;
        });
    if (answeredMode) rewriteMissingMode(*answeredMode);
    const std::string observedText = dataSetText(observed);
    {
        TextWriter scratch(newFileName);
        scratch.write(observedText);
        scratch.close();
    }
    perm.write(observedText);
    // The empty line ends the observed data set as it does each permuted one, so they share one
    // layout.
    perm.line();

    const int row = console.messageWindowRow();
    ProgressLine progress(console, "Preparing dataset ", ScreenArea{19, row, 60, screenRows},
                          CounterForm::countOnly);
    // The callback runs on this thread once a trial's data set is handed to perm, so progress
    // needs no lock.
    writePermutedDataSets(perm, observed, settings.trials, settings.missingMode == missingHeldMode,
                          randomSource(),
                          [&](std::int64_t trial) { progress.show(trial, settings.trials); });
    perm.close();

    // Reached only after perm.tmp is closed: a stage ended early by an exception does not remove
    // these files.
    std::remove(newFileName);
    std::remove(randFileName);
    std::remove(tempDelFileName);
    console.clearMessageWindow();
    console.writeLine(beskaPermuteVariant().completionMessage);
}

}  // namespace kelm::beska
