/*
 * Runs one ranking from question to report. The criterion is asked on the console, the matrices
 * are read from the work file, and the result goes to both the console and a report. The four
 * readMatrices calls share one reader and fill one MatricesFile, so their order has to follow the
 * layout of the file.
 */
#include "programs/strumvel/strumvel.h"

#include <cstdio>

#include "common/dialogue.h"
#include "common/errors.h"
#include "common/program_variant.h"
#include "common/report.h"
#include "common/text_reader.h"
#include "programs/strumvel/ranking_report.h"

namespace kelm {

namespace {
constexpr ScreenArea criterionRetryArea{1, 21, screenColumns, screenRows};
}  // namespace

RankingCriterion askCriterion(Console& console) {
    console.writeLine("Choose ranking criterion : 1. CCSR");
    console.writeLine("                           2. Normal deviate");
    while (true) {
        console.write("Enter number : ");
        TextReader typed(console.readLine());
        const auto choice = typed.tryReadInteger();
        if (!choice) throw FatalError(invalidNumber, "ranking criterion");
        if (*choice == 1) return RankingCriterion::ccsr;
        if (*choice == 2) return RankingCriterion::normalDeviate;
        // Narrowing the window first confines the clearing to the retry area. An answer of 3 comes
        // through here and is asked again; text without an integer has already thrown.
        console.setWindow(criterionRetryArea);
        console.clearWindow();
        console.writeLine(std::to_string(*choice) + " is an invalid choice, try again");
    }
}

void runStrumvel(Console& console) {
    console.clearMessageWindow();
    const RankingCriterion criterion = askCriterion(console);

    auto in = TextReader::open(matricesFileName);
    if (!in) {
        console.clearMessageWindow();
        console.write("Input file not found. Run BRELLAN first. Press Control-Break");
        finalStop(console);
    }
    // The whole of kelm.tmp is read before the report is created: a file that is refused leaves
    // no report behind (nor empties the one of an earlier run).
    MatricesFile matrices;
    readMatricesHead(*in, matrices);
    readMatricesFlags(*in, matrices);
    readMatricesStatistics(*in, matrices);
    readMatricesRows(*in, matrices);
    TextWriter report(matrices.outputName);
    writeRankingHead(report, matrices, criterion);
    writeMatrixStatisticsLine(report, matrices);

    const RankingResult result = rankCharacters(matrices, criterion);
    // The ranking is complete before its first iteration is shown. Each pass clears the message
    // window, so the last iteration is what stays there.
    for (const RankingIteration& iteration : result.iterations) {
        console.clearMessageWindow();
        console.writeLine(iterationConsoleLine(iteration));
    }
    writeRankingResults(report, criterion, result);
    report.close();
    // The input goes only after the report is closed, so a run that throws earlier keeps it and
    // can be repeated.
    std::remove(matricesFileName);
    console.writeLine(strumvelVariant().completionMessage);
}

}  // namespace kelm
