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
#include "programs/beska/split_measures.h"

namespace kelm::beska {

namespace {

// A value as it reads back from the 15-digit scientific form of res.tmp and testr.tmp: the tail
// counts compare these, so that supports computed equal in two data sets compare equal.
double readBack(double value) { return std::strtod(scientific23(value).c_str(), nullptr); }

// One data set in flight: its states, its block of splits, what was measured.
struct DataSetWork {
    std::vector<char> states;
    std::vector<std::string> splitLines;
    SplitSideSets splits;
    DataSetSets sets;
    std::vector<SplitMeasure> measures;
    std::vector<SizeBest> best;

    DataSetWork(int taxonCount, std::size_t sizeCount) : splits(taxonCount), best(sizeCount) {}
};

void readBlock(SplitFileReader& file, std::int64_t dataSet, int taxonCount, DataSetWork& work) {
    if (!file.nextBlock(work.splitLines)) {
        throw FatalError(readPastEnd, "splt.tmp, which ends before the block of data set " +
                                          std::to_string(dataSet));
    }
    work.splits.clear();
    const auto taxa = static_cast<std::size_t>(taxonCount);
    for (const auto& line : work.splitLines) {
        std::string entries = line.substr(0, std::min(line.size(), taxa));
        entries.resize(taxa, missingState);
        work.splits.add(entries);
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
void writePerSizeLines(TextWriter& file, const std::vector<SizeBest>& best,
                       std::vector<bool>& sizeSeen) {
    for (std::size_t z = 0; z < best.size(); ++z) {
        if (best[z].present) sizeSeen[z] = true;
        if (!sizeSeen[z]) continue;
        std::string line = std::to_string(z);
        line += ' ';
        line += scientific23(best[z].greatestSupport);
        line += ' ';
        line += std::to_string(best[z].leastConflict);
        line += ' ';
        file.line(line);
    }
}

void countExtremes(const std::vector<SizeBest>& best, std::vector<ObservedSplit>& observed) {
    for (auto& split : observed) {
        const SizeBest& size = best[static_cast<std::size_t>(split.size)];
        if (readBack(size.greatestSupport) >= split.support) ++split.supportCount;
        if (size.leastConflict <= split.conflict) ++split.conflictCount;
    }
}

}  // namespace

std::vector<ObservedSplit> measureAllDataSets(PermFileReader& perm, SplitFileReader& splits,
                                              const SymbolSet& symbols, ResultsFiles files,
                                              const std::function<void(std::int64_t)>& shown) {
    const int taxa = perm.header().taxonCount;
    const int characters = perm.header().characterCount;
    const std::int64_t trials = perm.header().trials;
    const std::size_t sizeCount = static_cast<std::size_t>(taxa / 2) + 1;
    const std::size_t batch = dataSetBatch(taxa, characters);
    std::vector<DataSetWork> work(batch, DataSetWork(taxa, sizeCount));

    std::vector<CharacterValues> values;
    std::vector<ObservedSplit> observed;
    std::vector<bool> sizeSeen(sizeCount, false);
    for (std::int64_t first = 0; first <= trials;) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(batch), trials - first + 1));
        for (std::size_t b = 0; b < count; ++b) {
            const std::int64_t dataSet = first + static_cast<std::int64_t>(b);
            readDataSet(perm, dataSet, work[b].states);
            readBlock(splits, dataSet, taxa, work[b]);
            if (dataSet == 0) values = characterValues(work[b].states, taxa, characters, symbols);
        }
        parallelFor(count, [&](std::size_t b, unsigned) {
            DataSetWork& w = work[b];
            w.sets.build(w.states, taxa, characters, symbols, values);
            measureDataSet(w.sets, w.splits, characters, &w.measures, w.best);
        });
        for (std::size_t b = 0; b < count; ++b) {
            const std::int64_t dataSet = first + static_cast<std::int64_t>(b);
            const DataSetWork& w = work[b];
            if (dataSet == 0) {
                observed = observedSplits(w, taxa);
                for (const auto& split : observed) {
                    files.observed.line(scientific23(split.support) + " " + std::to_string(split.conflict));
                }
            }
            writePerSizeLines(files.perSize, w.best, sizeSeen);
            countExtremes(w.best, observed);
            if (dataSet == trials) writeDataSetFile(files.dataSet, w.states, taxa, characters);
            shown(dataSet);
        }
        first += static_cast<std::int64_t>(count);
    }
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
    SplitFileReader splits;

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
