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

// One data set in flight: its states, its block of splits, what was measured.
struct DataSetWork {
    std::vector<char> raw;       // the data set's bytes as they stand in perm.tmp
    std::vector<char> rawBlock;  // and its block's split lines in splt.tmp
    SplitBlockPlaces::Block block;
    std::vector<char> states;
    std::vector<std::string> splitLines;
    SplitList splits;
    DataSetSets sets;
    std::vector<SplitMeasure> measures;
    std::vector<SizeBest> best;
    std::vector<std::string> perSizeLines;
    std::vector<double> readBackSupport;

    DataSetWork(int taxonCount, std::size_t sizeCount) : splits(taxonCount), best(sizeCount) {}
};

void readBlock(SplitFileReader& file, std::int64_t dataSet, DataSetWork& work) {
    if (!file.nextBlock(work.splitLines)) {
        throw FatalError(readPastEnd, "splt.tmp, which ends before the block of data set " +
                                          std::to_string(dataSet));
    }
}

void parseBlock(DataSetWork& work) {
    work.splits.clear();
    for (const auto& line : work.splitLines) work.splits.add(line);
}

// What the data set adds to testr.tmp and to the tail counts, formed on the worker: per size,
// its line and its greatest support as read back from that line.
void formPerSizeValues(DataSetWork& work) {
    work.perSizeLines.resize(work.best.size());
    work.readBackSupport.resize(work.best.size());
    for (std::size_t z = 0; z < work.best.size(); ++z) {
        const std::string support = scientific23(work.best[z].greatestSupport);
        work.readBackSupport[z] = std::strtod(support.c_str(), nullptr);
        std::string& line = work.perSizeLines[z];
        line = std::to_string(z);
        line += ' ';
        line += support;
        line += ' ';
        line += std::to_string(work.best[z].leastConflict);
        line += ' ';
    }
}

// The observed splits from data set 0's block and measures, their values as read back.
std::vector<ObservedSplit> observedSplits(const DataSetWork& work, int taxonCount) {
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
void writePerSizeLines(TextWriter& file, const DataSetWork& work, std::vector<bool>& sizeSeen) {
    for (std::size_t z = 0; z < work.best.size(); ++z) {
        if (work.best[z].present) sizeSeen[z] = true;
        if (sizeSeen[z]) file.line(work.perSizeLines[z]);
    }
}

void countExtremes(const DataSetWork& work, std::vector<ObservedSplit>& observed) {
    for (auto& split : observed) {
        const auto z = static_cast<std::size_t>(split.size);
        if (work.readBackSupport[z] >= split.support) ++split.supportCount;
        if (work.best[z].leastConflict <= split.conflict) ++split.conflictCount;
    }
}

// A data set's states, and its block of splits as read and as sliced. Its number of splits is
// taken from splt.tmp's first line: the permuted data sets keep the observed one's state
// frequencies, and their splits come near its number.
std::size_t bytesPerDataSet(int taxonCount, int characterCount) {
    std::int64_t splits = 0;
    LineFile file(spltFileName);
    if (const auto first = file.nextLine()) {
        TextReader count{std::string(*first)};
        splits = count.tryReadInteger().value_or(0);
    }
    const auto taxa = static_cast<std::size_t>(taxonCount);
    return static_cast<std::size_t>(characterCount) * taxa +
           static_cast<std::size_t>(std::max<std::int64_t>(splits, 0)) * (3 * taxa + 64);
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
    std::vector<DataSetWork> slots(dataSetSlotCount(bytesPerDataSet(taxa, characters)),
                                   DataSetWork(taxa, sizeCount));

    std::vector<CharacterValues> values;
    std::vector<ObservedSplit> observed;
    std::vector<bool> sizeSeen(sizeCount, false);
    // The values of the observed data set serve every data set: they are formed when it is
    // admitted, before any data set is measured.
    const auto observedValues = [&](std::int64_t dataSet, const DataSetWork& w) {
        if (dataSet == 0) values = characterValues(w.states, taxa, characters, symbols);
    };
    const auto measure = [&](DataSetWork& w) {
        parseBlock(w);
        w.sets.build(w.states, taxa, characters, symbols, values);
        measureDataSet(w.sets, w.splits, characters, &w.measures, w.best);
        formPerSizeValues(w);
        return true;
    };
    const auto emit = [&](std::int64_t dataSet, DataSetWork& w) {
        if (dataSet == 0) {
            observed = observedSplits(w, taxa);
            for (const auto& split : observed) {
                files.observed.line(scientific23(split.support) + " " + std::to_string(split.conflict));
            }
        }
        writePerSizeLines(files.perSize, w, sizeSeen);
        countExtremes(w, observed);
        if (dataSet == trials) writeDataSetFile(files.dataSet, w.states, taxa, characters);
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
            [&](std::int64_t dataSet, DataSetWork& w) {
                w.block = blocks.upcoming();
                if (!blocks.next(w.block)) return false;
                if (dataSet > 0) return true;
                if (!places.read(0, w.raw, w.states)) return false;
                observedValues(0, w);
                return true;
            },
            [&](std::int64_t dataSet, DataSetWork& w, unsigned) {
                if (dataSet > 0 && !places.read(dataSet, w.raw, w.states)) return false;
                return blocks.read(w.block, w.rawBlock, w.splitLines) && measure(w);
            },
            emit);
        if (inOrderFrom == dataSets) return observed;
        const SplitBlockPlaces::Block& from = dataSetSlot(slots, inOrderFrom).block;
        perm.resumeAt(inOrderFrom);
        splits.resumeAt(from.offset, from.lineNumber);
    }
    runDataSetPipeline(
        inOrderFrom, dataSets, slots,
        [&](std::int64_t dataSet, DataSetWork& w) {
            readDataSet(perm, dataSet, w.states);
            readBlock(splits, dataSet, w);
            observedValues(dataSet, w);
            return true;
        },
        [&](std::int64_t, DataSetWork& w, unsigned) { return measure(w); }, emit);
    return observed;
}

void runResultsStage(Console& console) {
    const ProgramVariant& variant = beskaResultsVariant();
    TextReader info = openProcedureFile(infoFileName);
    const Settings settings = readSettings(info);
    TextWriter dataSetFile(tempFileName);

    PermFileReader perm;
    const PermHeader& header = perm.header();
    const auto statement = readSymbolsStatementText(header.rest);
    if (!statement) throw FatalError(invalidNumber, "perm.tmp symbols statement");

    TextWriter observedFile(resFileName);
    TextWriter perSizeFile(testrFileName);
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
