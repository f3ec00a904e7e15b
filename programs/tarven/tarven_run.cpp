/*
 * Carries one analysis from the dialogue to the closed report. The answers given at the console
 * fix the input, the output name, the character selection and the trial count; the matrix is then
 * read from the reader the dialogue opened, and the analysis passes its results back through
 * callbacks that write the report. The report head takes fields of the matrix, so the matrix has
 * to be read before the head is written.
 */
#include "programs/tarven/tarven_run.h"

#include <optional>

#include "common/dialogue.h"
#include "common/program_variant.h"
#include "common/random.h"
#include "common/report.h"
#include "programs/tarven/tarven_analysis.h"
#include "programs/tarven/tarven_report.h"

namespace kelm::tarven {

namespace {

}  // namespace

void runTarven(Console& console) {
    const ProgramVariant& variant = tarvenVariant();
    DataFile file = dataFileDialogue(console, variant, readBinaryHeader, true);
    const std::string outputName = outputFileDialogue(console, variant, file);
    std::vector<bool> selection = askCharacterRange(console, file.characterCount);
    const std::int32_t trials = askTrials(console);

    const BinaryMatrix matrix =
        readTarvenMatrix(file.reader, file.taxonCount, file.characterCount);
    if (matrix.truncatedRecord != 0) truncatedDataStop(console, matrix.truncatedRecord);
    TarvenAnalysis analysis(matrix, std::move(selection), trials, randomSource());

    TextWriter report(outputName);
    writeTarvenHead(report, {file.name, matrix.taxonCount, matrix.characterCount,
                             file.headerText, trials, matrix.polar, matrix.codesGiven});
    std::optional<ProgressLine> progress;
    const int row = console.messageWindowRow();
    analysis.computeAll(
        [&](int c) {
            // The progress line is created at the first callback, so a run that never reports a
            // character draws none; c counts from 0 and is shown from 1.
            if (!progress) progress.emplace(console, "Analysing character ", ScreenArea{21, row, 80, row});
            progress->show(c + 1, matrix.characterCount);
        },
        [&](const CharacterLine& line) { report.line(resultLine(line)); });
    closeReport(console, report, true, variant.completionMessage);
}

}  // namespace kelm::tarven
