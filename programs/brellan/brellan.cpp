/*
 * Runs the program from its dialogues to the finished kelm.tmp. The matrix is read and checked
 * first, then computeMatrices supplies the results, matricesFileContent gathers them in one
 * record, and the section writers put that record out piece by piece. Refused input ends the run
 * with the file removed, while data without incompatibility only pauses it between two sections.
 */
#include "programs/brellan/brellan.h"

#include <cstdio>

#include "common/dialogue.h"
#include "common/program_variant.h"
#include "common/report.h"

namespace kelm {

namespace {

// Returns once Enter is pressed, and the run then goes on to the remaining sections.
void noIncompatibilityStop(Console& console, const MatrixStatistics& statistics) {
    console.writeLine("THIS DATA SHOWS NO INCOMPATIBILITY");
    if (statistics.expected == 0.0) console.writeLine("Further - No Characters are informative!");
    console.writeLine(" - YOU DONT NEED KELM");
    console.writeLine("Press Control-Break to Abort or Enter to continue anyway");
    console.readLine();
}

[[noreturn]] void refuseConstraints(Console& console, std::int64_t count) {
    console.clearMessageWindow();
    console.write("Constraint list of " + std::to_string(count) +
                  " characters exceeds program limit of " + std::to_string(maxConstraintCount) +
                  " - Press Control-Break");
    finalStop(console);
}

}  // namespace

// Copies the matrix's flags and codes beside the computed results. The two statistics are stored
// as finished text lines, so the writer needs no number formatting for them.
MatricesFile matricesFileContent(const BinaryMatrix& matrix, const BrellanMatrices& matrices,
                                 const std::string& headerText, const std::string& outputName) {
    MatricesFile file;
    file.taxonCount = matrix.taxonCount;
    file.characterCount = matrix.characterCount;
    file.headerText = headerText;
    file.outputName = outputName;
    file.polar = matrix.polar;
    file.codesGiven = matrix.codesGiven;
    file.constraintGiven = matrix.constraintsGiven;
    file.constraints = matrix.constraints;
    file.codes = matrix.codes;
    file.probabilities = matrices.probabilities;
    file.compatible = matrices.compatible;
    file.ccsrLine = matrixCcsrLine(matrices.statistics.ccsr);
    file.deviateLine = matrixDeviateLine(matrices.statistics.normalDeviate);
    file.minorityCounts = matrices.minorityCounts;
    return file;
}

void runBrellan(Console& console) {
    const ProgramVariant& variant = brellanVariant();
    DataFile dataFile = dataFileDialogue(console, variant);
    // STRUMVEL deletes kelm.tmp when it is done: its report cannot live there.
    const std::string outputName = outputFileDialogue(console, variant, dataFile, {matricesFileName});

    TextWriter out(matricesFileName);
    const BinaryMatrix matrix =
        readBrellanMatrix(dataFile.reader, dataFile.taxonCount, dataFile.characterCount);
    // Both faults show only after reading, when kelm.tmp is already open. Truncation is tested
    // first and is the one reported if both apply.
    if (matrix.truncatedRecord != 0 || matrix.constraintCount > maxConstraintCount) {
        // Leave no matrices file that STRUMVEL could take for a finished one.
        out.close();
        // Has to happen before the stops below, since refuseConstraints does not return.
        std::remove(matricesFileName);
        if (matrix.truncatedRecord != 0) truncatedDataStop(console, matrix.truncatedRecord);
        refuseConstraints(console, matrix.constraintCount);
    }

    const BrellanMatrices matrices = computeMatrices(matrix);
    const MatricesFile file = matricesFileContent(matrix, matrices, dataFile.headerText, outputName);
    // The sections carry no names, only markers and row numbers, so their order is what the reader
    // relies on: head, flags and codes, probabilities, compatibility, statistics, minority counts.
    writeMatricesHead(out, file);
    writeFlagsAndCodes(out, file);
    writeProbabilityMatrix(out, file);
    writeCompatibilityMatrix(out, file);
    // A file left at this point lacks the "#" section, which readMatricesStatistics reports as a
    // fatal error rather than reading zeros.
    if (matrices.statistics.incompatiblePairs == 0) {
        // Control-Break at the stop leaves kelm.tmp with every section written up to here.
        out.flush();
        noIncompatibilityStop(console, matrices.statistics);
    }
    writeMatrixStatistics(out, file);
    writeMinorityCounts(out, file);
    out.close();

    console.writeLine();
    console.writeLine(variant.completionMessage);
}

}  // namespace kelm
