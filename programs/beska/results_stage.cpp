#include "programs/beska/results_stage.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/dialogue.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/parallel.h"
#include "common/program_variant.h"
#include "common/text_reader.h"
#include "programs/beska/data_set_pipeline.h"
#include "programs/beska/split_measures.h"

namespace kelm::beska {

namespace {

// A value as it reads back from the 15-digit scientific form of res.tmp and testr.tmp: the tail
// counts compare these, so that supports computed equal in two data sets compare equal.
double readBack(double value) { return std::strtod(scientific23(value).c_str(), nullptr); }

// What a worker keeps from one data set to the next: the data set and its block as read, and
// what is measured on them.
struct WorkerScratch {
    std::vector<char> rawBlock;  // the data set's block of split lines as it stands in splt.tmp
    std::vector<char> states;
    std::vector<std::string> splitLines;
    SplitList splits;
    DataSetSets sets;
    std::vector<SplitMeasure> measures;

    explicit WorkerScratch(int taxonCount) : splits(taxonCount) {}
};

// One data set in flight: where its block stands, and what it adds to the files and counts.
struct DataSetResult {
    SplitBlockPlaces::Block block;
    std::vector<SizeBest> best;
    std::vector<std::string> perSizeLines;
    std::vector<double> readBackSupport;
    std::vector<ObservedSplit> observed;  // data set 0 only
    std::string observedLines;            // and its lines of res.tmp
    std::vector<char> states;             // the last data set only, for temp.tmp

    explicit DataSetResult(std::size_t sizeCount) : best(sizeCount) {}
};

void readBlock(SplitFileReader& file, std::int64_t dataSet, WorkerScratch& work) {
    if (!file.nextBlock(work.splitLines)) {
        throw FatalError(readPastEnd, "splt.tmp, which ends before the block of data set " +
                                          std::to_string(dataSet));
    }
}

void parseBlock(WorkerScratch& work) {
    work.splits.clear();
    for (const auto& line : work.splitLines) work.splits.add(line);
}

// What the data set adds to testr.tmp and to the tail counts, formed on the worker: per size,
// its line and its greatest support as read back from that line.
void formPerSizeValues(DataSetResult& result) {
    result.perSizeLines.resize(result.best.size());
    result.readBackSupport.resize(result.best.size());
    for (std::size_t z = 0; z < result.best.size(); ++z) {
        const std::string support = scientific23(result.best[z].greatestSupport);
        result.readBackSupport[z] = std::strtod(support.c_str(), nullptr);
        std::string& line = result.perSizeLines[z];
        line = std::to_string(z);
        line += ' ';
        line += support;
        line += ' ';
        line += std::to_string(result.best[z].leastConflict);
        line += ' ';
    }
}

// The observed splits from data set 0's block and measures, their values as read back.
std::vector<ObservedSplit> observedSplits(const WorkerScratch& work, int taxonCount) {
    const auto taxa = static_cast<std::size_t>(taxonCount);
    std::vector<ObservedSplit> observed(work.splitLines.size());
    for (std::size_t i = 0; i < observed.size(); ++i) {
        ObservedSplit& split = observed[i];
        const std::string& line = work.splitLines[i];
        split.entries = line.substr(0, std::min(line.size(), taxa));
        split.entries.resize(taxa, missingState);
        if (taxonCount <= widestIndexLayout) {
            TextReader code(line.size() > taxa ? line.substr(taxa) : std::string(), spltFileName);
            split.index = code.readReal("splt.tmp split code");
        }
        split.size = work.splits.size(static_cast<int>(i));
        split.support = readBack(work.measures[i].support);
        split.conflict = work.measures[i].conflict;
    }
    return observed;
}

void writeDataSetFile(TextWriter& file, const std::vector<char>& states, int taxonCount,
                      int characterCount) {
    const auto taxa = static_cast<std::size_t>(taxonCount);
    for (int j = 0; j < characterCount; ++j) {
        file.line(std::string_view(states.data() + static_cast<std::size_t>(j) * taxa, taxa));
    }
}

// testr.tmp's lines of one data set: every size seen so far, ascending.
void writePerSizeLines(TextWriter& file, const DataSetResult& result, std::vector<bool>& sizeSeen) {
    for (std::size_t z = 0; z < result.best.size(); ++z) {
        if (result.best[z].present) sizeSeen[z] = true;
        if (sizeSeen[z]) file.line(result.perSizeLines[z]);
    }
}

void countExtremes(const DataSetResult& result, std::vector<ObservedSplit>& observed) {
    for (auto& split : observed) {
        const auto z = static_cast<std::size_t>(split.size);
        if (result.readBackSupport[z] >= split.support) ++split.supportCount;
        if (result.best[z].leastConflict <= split.conflict) ++split.conflictCount;
    }
}

// What a data set in flight holds until it is written: its per-size values, and for data set 0
// its splits (taken from splt.tmp's first line: the permuted data sets keep the observed one's
// state frequencies, and their splits come near its number).
std::size_t bytesPerDataSet(int taxonCount) {
    std::int64_t splits = 0;
    LineFile file(spltFileName);
    if (const auto first = file.nextLine()) {
        TextReader count{std::string(*first)};
        splits = count.tryReadInteger().value_or(0);
    }
    const auto taxa = static_cast<std::size_t>(taxonCount);
    return (taxa / 2 + 1) * 64 + static_cast<std::size_t>(std::max<std::int64_t>(splits, 0)) * (taxa + 64) / 8;
}

}  // namespace

std::vector<ObservedSplit> measureAllDataSets(PermFileReader& perm, SplitFileReader& splits,
                                              const SymbolSet& symbols, ResultsFiles files,
                                              const std::function<void(std::int64_t)>& shown) {
    const int taxa = perm.header().taxonCount;
    const int characters = perm.header().characterCount;
    const std::int64_t trials = perm.header().trials;
    // Taxa are 16-bit numbers in the state lists, as in the files' counts.
    if (taxa > 65535) throw FatalError(invalidNumber, "perm.tmp counts");
    const std::size_t sizeCount = static_cast<std::size_t>(taxa / 2) + 1;
    std::vector<WorkerScratch> scratch(workerThreadCount(), WorkerScratch(taxa));
    std::vector<DataSetResult> slots(dataSetSlotCount(bytesPerDataSet(taxa)), DataSetResult(sizeCount));

    std::vector<CharacterValues> values;
    std::vector<ObservedSplit> observed;
    std::vector<bool> sizeSeen(sizeCount, false);
    // The values of the observed data set serve every data set: they are formed when it is
    // admitted, before any data set is measured.
    const auto observedValues = [&](std::int64_t dataSet, const WorkerScratch& own) {
        if (dataSet == 0) values = characterValues(own.states, taxa, characters, symbols);
    };
    const auto measure = [&](std::int64_t dataSet, WorkerScratch& own, DataSetResult& result) {
        parseBlock(own);
        own.sets.build(own.states, taxa, characters, symbols, values);
        measureDataSet(own.sets, own.splits, characters, &own.measures, result.best);
        formPerSizeValues(result);
        if (dataSet == 0) {
            result.observed = observedSplits(own, taxa);
            result.observedLines.clear();
            for (const auto& split : result.observed) {
                result.observedLines += scientific23(split.support) + " " + std::to_string(split.conflict) + "\n";
            }
        }
        if (dataSet == trials) result.states = own.states;
        return true;
    };
    const auto emit = [&](std::int64_t dataSet, DataSetResult& result) {
        if (dataSet == 0) {
            observed = std::move(result.observed);
            files.observed.write(result.observedLines);
        }
        writePerSizeLines(files.perSize, result, sizeSeen);
        countExtremes(result, observed);
        if (dataSet == trials) writeDataSetFile(files.dataSet, result.states, taxa, characters);
        shown(dataSet);
    };
    const std::int64_t dataSets = trials + 1;

    // Each worker reads its data set and its block from their places; only the count lines of
    // splt.tmp are read in order. From the first data set or block that does not stand where
    // the layout puts it, both files are read in order.
    std::int64_t inOrderFrom = 0;
    const PermDataSetPlaces places(perm);
    SplitBlockPlaces blocks(taxa);
    if (places.usable() && blocks.usable()) {
        inOrderFrom = runDataSetPipeline(
            0, dataSets, slots,
            [&](std::int64_t dataSet, DataSetResult& result, unsigned worker) {
                result.block = blocks.upcoming();
                if (!blocks.next(result.block)) return false;
                if (dataSet > 0) return true;
                WorkerScratch& own = scratch[worker];
                if (!places.read(0, own.states)) return false;
                observedValues(0, own);
                return true;
            },
            [&](std::int64_t dataSet, DataSetResult& result, unsigned worker) {
                WorkerScratch& own = scratch[worker];
                if (dataSet > 0 && !places.read(dataSet, own.states)) return false;
                return blocks.read(result.block, own.rawBlock, own.splitLines) && measure(dataSet, own, result);
            },
            emit);
        if (inOrderFrom < dataSets) {
            const SplitBlockPlaces::Block& from = dataSetSlot(slots, inOrderFrom).block;
            perm.resumeAt(inOrderFrom);
            splits.resumeAt(from.offset, from.lineNumber);
        }
    }
    if (inOrderFrom < dataSets) {
        runDataSetPipeline(
            inOrderFrom, dataSets, slots,
            [&](std::int64_t dataSet, DataSetResult&, unsigned worker) {
                WorkerScratch& own = scratch[worker];
                readDataSet(perm, dataSet, own.states);
                readBlock(splits, dataSet, own);
                observedValues(dataSet, own);
                return true;
            },
            [&](std::int64_t dataSet, DataSetResult& result, unsigned worker) {
                return measure(dataSet, scratch[worker], result);
            },
            emit);
    }
    releaseOnAllCores(scratch);
    return observed;
}

void runResultsStage(Console& console) {
    const ProgramVariant& variant = beskaResultsVariant();
    TextReader info = openProcedureFile(infoFileName);
    // The data sets are counted by perm.tmp's first line.
    const Settings settings = readSettings(info, TrialCountLine::passedOver);
    FreshFile freshDataSetFile(tempFileName);
    TextWriter& dataSetFile = freshDataSetFile.writer();

    PermFileReader perm;
    const PermHeader& header = perm.header();
    const auto statement = readSymbolsStatementText(header.rest);
    if (!statement) throw FatalError(invalidNumber, "perm.tmp symbols statement");

    FreshFile freshObservedFile(resFileName);
    TextWriter& observedFile = freshObservedFile.writer();
    FreshFile freshPerSizeFile(testrFileName);
    TextWriter& perSizeFile = freshPerSizeFile.writer();
    SplitFileReader splits(spltFileName, header.taxonCount);

    ProgressLine progress(console, "Running iteration ",
                          ScreenArea{19, variant.messageWindowRow, screenColumns, screenRows},
                          CounterForm::countOnly);
    ResultsReport report;
    report.splits = measureAllDataSets(perm, splits, statement->symbols,
                                       ResultsFiles{dataSetFile, observedFile, perSizeFile},
                                       [&](std::int64_t d) { progress.show(d, header.trials); });
    dataSetFile.close();
    observedFile.close();
    perSizeFile.close();

    report.taxonCount = header.taxonCount;
    report.characterCount = header.characterCount;
    report.trials = header.trials;
    report.headerText = statement->headerText.substr(0, maxHeaderTextLength);
    report.missingMode = settings.missingMode;
    report.selection = settings.selection;
    report.decimals = tailProbabilityDecimals(header.trials, variant.tailDecimalCap);

    TextWriter out(settings.outputName);
    writeResultsReport(out, report);
    closeReport(console, out, false, variant.completionMessage);
}

}  // namespace kelm::beska
