/*
 * Parses a ranking report back into two tables, a figure with two panels and a list of settings.
 * readRankingReport walks forward through one ReportLines in the order the writer used, so a
 * change to the written layout must be matched here; the label texts are shared through
 * ranking_layout. Numbers stay as printed text in the tables and become doubles for the figure.
 * The criterion found in the title decides the labels, the column names and the plotted statistic.
 */
#include "programs/strumvel/ranking_report_reader.h"

#include <map>

#include "programs/strumvel/ranking_report.h"

namespace kelm {

using namespace ranking_layout;

namespace {

// Holds the numbers as printed, so the tables repeat the report's digits without converting them.
struct Iteration {
    std::string number, selected, reducedDeviate, reducedCcsr, weight;
    std::vector<std::string> deleted;
};

// The text after `label` on a line that must start with it.
std::string after(const ReportLines& lines, const std::string& line, std::string_view label) {
    if (!line.starts_with(label)) lines.fail("expected \"" + std::string(label) + "\"");
    return line.substr(label.size());
}

std::string oneNumber(const ReportLines& lines, std::string_view text) {
    const auto w = words(text);
    // The return below needs a first word, so it relies on fail not coming back.
    if (w.size() != 1) lines.fail("expected one number");
    printedNumber(lines, w[0]);
    return w[0];
}

// "Matrix CCSR =   0.7541 Matrix Normal Deviate =  30.0389": the two values.
std::pair<std::string, std::string> matrixStatistics(const ReportLines& lines, const std::string& line) {
    const auto w = words(line);
    // Words 0 to 3 are Matrix, CCSR, = and the value; words 4 to 8 are Matrix, Normal, Deviate, =
    // and the value. That makes 9, with the values at 3 and 8.
    if (w.size() != 9 || w[0] != "Matrix" || w[1] != "CCSR" || w[4] != "Matrix" || w[6] != "Deviate") {
        lines.fail("expected the matrix CCSR and normal deviate");
    }
    printedNumber(lines, w[3]);
    printedNumber(lines, w[8]);
    return {w[3], w[8]};
}

// Reads one iteration of three lines: the caller has taken the first, and two more are taken here.
// "2 - Deleted Character(s): 3 7  CCSR = 1.2500" gives number 2, deleted 3 and 7, and selected
// 1.2500.
Iteration readIteration(ReportLines& lines, const std::string& first, std::string_view label) {
    Iteration it;
    const std::size_t dash = first.find(deletedLabel);
    if (dash == std::string::npos) lines.fail("expected an iteration's deleted characters");
    it.number = oneNumber(lines, std::string_view(first).substr(0, dash));
    const std::string rest = first.substr(dash + std::string_view(deletedLabel).size());
    const std::size_t at = rest.find(label);
    if (at == std::string::npos) lines.fail("expected \"" + std::string(label) + "\" after the deleted characters");
    it.deleted = words(std::string_view(rest).substr(0, at));
    for (const auto& c : it.deleted) printedNumber(lines, c);
    it.selected = oneNumber(lines, std::string_view(rest).substr(at + label.size()));
    const std::string reduced = after(lines, lines.take(), reducedDeviateLabel);
    const std::size_t ccsr = reduced.find(ccsrLabel);
    if (ccsr == std::string::npos) lines.fail("expected the reduced matrix CCSR");
    it.reducedDeviate = oneNumber(lines, std::string_view(reduced).substr(0, ccsr));
    it.reducedCcsr = oneNumber(lines, std::string_view(reduced).substr(ccsr + std::string_view(ccsrLabel).size()));
    it.weight = oneNumber(lines, after(lines, lines.take(), weightLabel));
    return it;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : " ") + item;
    return text;
}

}  // namespace

ReadReport readRankingReport(std::string_view text) {
    ReportLines lines(text);
    // A second ReportLines looks ahead to the third line, so that lines itself still stands at the
    // start for readReportHead. A text with fewer lines gives an empty string, which counts as the
    // normal deviate.
    const std::string criterionLine = [&] {
        ReportLines title(text);
        for (int i = 0; i < 2 && !title.atEnd(); ++i) title.take();
        return title.atEnd() ? std::string() : title.take();
    }();
    const bool byCcsr = criterionLine == ccsrTitleLine;
    const ReportHead head = readReportHead(lines, {titleLine, byCcsr ? ccsrTitleLine : deviateTitleLine});
    const auto [matrixCcsr, matrixDeviate] = matrixStatistics(lines, lines.take());
    // One follows the matrix statistics, the other opens the character table.
    lines.expect("", "an empty line");
    lines.expect("", "an empty line");
    for (const char* heading : tableHead) lines.expect(heading, "the column heads of the character table");
    lines.expect(std::string(tableRuleLength, '-'), "the rule under the column heads");

    ResultTable characters;
    characters.suffix = "characters";
    // Report rows supply the first five columns; the last two are set further down through the
    // indexes 5 and 6, so the order of these names matters.
    characters.columns = {"character", "observed", "expected", "ccsr", "normal_deviate", "deleted_in_iteration", "core"};
    std::int64_t previousCharacter = 0;
    // The empty line that ends the table is used up here, so the rule comes next.
    for (std::string line = lines.take(); !line.empty(); line = lines.take()) {
        auto w = words(line);
        if (w.size() != 5) lines.fail("expected five numbers in a character's row");
        for (const auto& n : w) printedNumber(lines, n);
        expectNextRow(lines, w[0], previousCharacter, true);
        characters.addRow(std::move(w));
    }
    const std::string rule(averagesRuleLength, '-');
    lines.expect(rule, "the rule above the averages");
    lines.expect(averagesHeading, "the averages heading");
    const std::string averages = lines.take();
    lines.expect(rule, "the rule under the averages");
    lines.expect("", "an empty line");
    lines.expect(iterationsHeading, iterationsHeading);
    lines.expect("", "an empty line");

    const std::string_view label = byCcsr ? ccsrLabel : deviateLabel;
    std::vector<Iteration> iterations;
    for (std::string line = lines.take(); !line.empty(); line = lines.take()) {
        iterations.push_back(readIteration(lines, line, label));
    }
    const std::string coreHead = after(lines, lines.take(), coreSetLabel);
    const auto coreWords = words(coreHead);
    if (coreWords.size() != 3 || !isPrintedNumber(coreWords[0])) lines.fail("expected the size of the core set");
    const std::int64_t coreCount = printedWholeNumber(lines, coreWords[0]);
    // Checked before the cast, which would turn a negative count into a huge size.
    if (coreCount < 0) lines.fail("expected the size of the core set");
    const auto coreSize = static_cast<std::size_t>(coreCount);
    std::vector<std::string> core;
    while (core.size() < coreSize) {
        const std::string line = lines.take();
        // Reaching the mean line early means the stated count is too high; without this check its
        // words would be read as character numbers.
        if (line.starts_with(coreMeanLabel)) lines.fail("the core set holds fewer characters than it says");
        for (auto& c : words(line)) {
            printedNumber(lines, c);
            core.push_back(std::move(c));
        }
    }
    // Also needed for an empty core set, whose list the writer ends with a bare line end.
    if (lines.peek().empty()) lines.take();  // the line end after a full line of numbers
    const std::string coreMean = oneNumber(lines, after(lines, lines.take(), coreMeanLabel));
    const std::string coreWeight = oneNumber(lines, after(lines, lines.take(), coreWeightLabel));
    lines.expectEnd();

    // Keys are the printed numbers, so table rows and iterations match by text. A character listed
    // in two iterations would keep the later one.
    std::map<std::string, std::string> deletedIn;
    for (const auto& it : iterations) {
        for (const auto& c : it.deleted) deletedIn[c] = it.number;
    }
    std::map<std::string, bool> inCore;
    for (const auto& c : core) inCore[c] = true;
    for (auto& row : characters.rows) {
        // A character that no iteration deleted gets an empty cell, not a 0.
        row[5] = deletedIn.count(row[0]) ? deletedIn[row[0]] : "";
        row[6] = inCore.count(row[0]) ? "1" : "0";
    }

    ResultTable ranking;
    ranking.columns = {"iteration", "deleted", byCcsr ? "deleted_ccsr" : "deleted_normal_deviate",
                       "reduced_normal_deviate", "reduced_ccsr", "weight", "characters_left"};
    // The starting count is the core set plus all deletions: a core of 5 after deletions of 2 and
    // 1 starts at 8, then goes to 6 and 5.
    std::size_t left = coreSize;
    for (const auto& it : iterations) left += it.deleted.size();
    FigurePanel counts, statistic;
    counts.xLabel = statistic.xLabel = "iteration";
    counts.yLabel = "characters left";
    statistic.yLabel = byCcsr ? "reduced matrix CCSR" : "reduced matrix normal deviate";
    counts.markedLabel = statistic.markedLabel = "compatible core set";
    // The point at x = 0 is the matrix before any deletion; statisticSeries starts in the same way
    // with the matrix statistic from the report.
    FigureSeries leftSeries{"characters left", SeriesStyle::line, {0}, {static_cast<double>(left)}, {false}};
    FigureSeries statisticSeries{statistic.yLabel, SeriesStyle::line, {0},
                                 {cellValue(byCcsr ? matrixCcsr : matrixDeviate)}, {false}};
    for (const auto& it : iterations) {
        left -= it.deleted.size();
        ranking.addRow({it.number, joined(it.deleted), it.selected, it.reducedDeviate, it.reducedCcsr,
                        it.weight, std::to_string(left)});
        const double x = cellValue(it.number);
        leftSeries.x.push_back(x);
        leftSeries.y.push_back(static_cast<double>(left));
        statisticSeries.x.push_back(x);
        statisticSeries.y.push_back(cellValue(byCcsr ? it.reducedCcsr : it.reducedDeviate));
    }
    // The marks are sized to the points, and the last one, the state after the final iteration, is
    // the core set. The point at 0 keeps back() valid when there are no iterations.
    leftSeries.marked.assign(leftSeries.x.size(), false);
    leftSeries.marked.back() = true;
    statisticSeries.marked.assign(statisticSeries.x.size(), false);
    statisticSeries.marked.back() = true;
    counts.series.push_back(std::move(leftSeries));
    statistic.series.push_back(std::move(statisticSeries));
    statistic.yFromZero = byCcsr;  // a normal deviate may be far from 0

    ReadReport report;
    report.program = "strumvel";
    report.settings = head.settingLines();
    report.settings.push_back("Matrix CCSR = " + matrixCcsr + ", Matrix Normal Deviate = " + matrixDeviate);
    report.settings.push_back("Averages for informative characters:" + averages);
    report.settings.push_back("Core set: " + joined(core));
    report.settings.push_back("Average of original CCSRs in core set = " + coreMean +
                              ", absolute character weight of core set characters = " + coreWeight);
    report.figure.title = "STRUMVEL: iterative character ranking";
    report.figure.panels = {std::move(counts), std::move(statistic)};
    report.tables.push_back(std::move(ranking));
    report.tables.push_back(std::move(characters));
    return report;
}

}  // namespace kelm
