#include "programs/beska/splits_stage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/errors.h"
#include "common/parallel.h"
#include "common/program_variant.h"
#include "common/report.h"
#include "programs/beska/split_extraction.h"
#include "programs/zilk/split_file.h"

namespace kelm::beska {

namespace {

constexpr const char* progressLabel = "Extracting splits from randomly permuted dataset ";

}  // namespace

void extractAllSplits(PermFileReader& perm,
                      const std::function<void(std::int64_t, const std::string&)>& writeBlock) {
    const int taxa = perm.header().taxonCount;
    const int characters = perm.header().characterCount;
    const std::int64_t trials = perm.header().trials;
    const std::size_t batch = dataSetBatch(taxa, characters);
    std::vector<std::vector<char>> states(batch);
    std::vector<std::string> blocks(batch);
    std::vector<SplitRecorder> recorders(workerThreadCount(), SplitRecorder(taxa));
    const auto powers = powersOfTwo<long double>(taxa);
    for (std::int64_t first = 0; first <= trials;) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(batch), trials - first + 1));
        for (std::size_t b = 0; b < count; ++b) {
            readDataSet(perm, first + static_cast<std::int64_t>(b), states[b]);
        }
        parallelFor(count, [&](std::size_t b, unsigned worker) {
            SplitRecorder& recorder = recorders[worker];
            extractSplits(states[b], taxa, characters, recorder);
            blocks[b].clear();
            appendSplitBlock(recorder, taxa, powers, blocks[b]);
        });
        for (std::size_t b = 0; b < count; ++b) writeBlock(first + static_cast<std::int64_t>(b), blocks[b]);
        first += static_cast<std::int64_t>(count);
    }
}

void runSplitsStage(Console& console) {
    const ProgramVariant& variant = beskaSplitsVariant();
    PermFileReader perm;
    if (!readSymbolsStatementText(perm.header().rest)) {
        // The symbols are not used here: the defaults only let the stage go on.
        console.writeLine("Symbols statement expected.");
        console.writeLine("Press Enter to use default settings; Control-break to abort ");
        console.readLine();
    }

    TextWriter splitFile(spltFileName);
    // Each block is gathered in memory, since its count line comes first; the scratch file the
    // stage keeps for it exists while the stage runs, as an interrupted run shows.
    TextWriter scratch(tempDelFileName);
    scratch.close();

    const std::int64_t last = perm.header().trials;
    ProgressLine progress(console, progressLabel,
                          ScreenArea{50, variant.messageWindowRow, screenColumns, screenRows},
                          CounterForm::countOnly);
    extractAllSplits(perm, [&](std::int64_t dataSet, const std::string& block) {
        progress.show(dataSet, last);
        splitFile.write(block);
    });
    splitFile.close();
    std::remove(tempDelFileName);

    console.setWindow(ScreenArea{1, variant.messageWindowRow, 60, screenRows});
    console.clearWindow();
    console.writeLine(variant.completionMessage);
}

}  // namespace kelm::beska
