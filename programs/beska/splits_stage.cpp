#include "programs/beska/splits_stage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/errors.h"
#include "common/parallel.h"
#include "common/program_variant.h"
#include "common/report.h"
#include "programs/beska/data_set_pipeline.h"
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
    // What a worker keeps from one data set to the next.
    struct Scratch {
        std::vector<char> states;
        SplitRecorder recorder;
        std::size_t lastBlockBytes = 0;
    };
    struct Slot {
        std::string block;
    };
    std::vector<Scratch> scratch(workerThreadCount(), Scratch{{}, SplitRecorder(taxa), 0});
    // A character gives at most 15 splits, each a line of T entries and a code.
    const auto characterLines = static_cast<std::size_t>(characters);
    std::vector<Slot> slots(dataSetSlotCount(15 * characterLines * (static_cast<std::size_t>(taxa) + 25)));
    const auto powers = powersOfTwo<long double>(taxa);
    const auto extract = [&](Scratch& own, Slot& slot) {
        extractSplits(own.states, taxa, characters, own.recorder);
        slot.block.clear();
        // A slot met for the first time takes room for a block a little larger than the last,
        // at once, rather than growing to it step by step.
        slot.block.reserve(own.lastBlockBytes + own.lastBlockBytes / 4);
        appendSplitBlock(own.recorder, taxa, powers, slot.block);
        own.lastBlockBytes = slot.block.size();
        return true;
    };
    const auto emit = [&](std::int64_t dataSet, const Slot& slot) { writeBlock(dataSet, slot.block); };
    // Data sets 0 to n: n + 1 of them, which for the largest trial count needs more than 32 bits.
    const std::int64_t dataSets = std::int64_t{perm.header().trials} + 1;

    // Each worker reads its data sets from their places; from the first that does not stand
    // where the layout puts it, the data sets are read in order.
    std::int64_t inOrderFrom = 0;
    const PermDataSetPlaces places(perm);
    if (places.usable()) {
        inOrderFrom = runDataSetPipeline(
            0, dataSets, slots, [](std::int64_t, Slot&, unsigned) { return true; },
            [&](std::int64_t dataSet, Slot& slot, unsigned worker) {
                Scratch& own = scratch[worker];
                return places.read(dataSet, own.states) && extract(own, slot);
            },
            emit);
        if (inOrderFrom < dataSets) perm.resumeAt(inOrderFrom);
    }
    if (inOrderFrom < dataSets) {
        runDataSetPipeline(
            inOrderFrom, dataSets, slots,
            [&](std::int64_t dataSet, Slot&, unsigned worker) {
                readDataSet(perm, dataSet, scratch[worker].states);
                return true;
            },
            [&](std::int64_t, Slot& slot, unsigned worker) { return extract(scratch[worker], slot); }, emit);
    }
    releaseOnAllCores(slots);
    releaseOnAllCores(scratch);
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

    FreshFile freshSplitFile(spltFileName);
    TextWriter& splitFile = freshSplitFile.writer();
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
