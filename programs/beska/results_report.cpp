/*
 * Forms the text report of the results stage: head, settings and one table row per observed split.
 * writeResultsReport drives it, and the taxon count alone decides whether rule, heading and rows
 * carry the index column. The reader of this report calls the same tableRule and tableHeading and
 * compares the printed lines with them, so after a change to either, reports written before it no
 * longer match.
 */
#include "programs/beska/results_report.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "common/parallel.h"
#include "common/random.h"

namespace kelm::beska {

namespace {


bool withIndex(int taxonCount) { return taxonCount <= widestIndexLayout; }

// A negative count gives no blanks: up to 18 taxa indexDigits is 6, and the heading asks for 6 - 7
// = -1.
std::string blanks(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

// Widens the heading with the entries: 7 taxa add nothing, 8 add 2 blanks, 20 add 14.
std::string splitBlanks(int taxonCount) { return taxonCount > 7 ? blanks(taxonCount - 6) : ""; }

// A selection other than 1 to 3 gives an empty text, and the report then leaves the line out.
std::string filterLine(std::int64_t selection) {
    switch (selection) {
        case 1: return "Using all characters";
        case 2: return "Using only split informative characters";
        case 3: return "Using only parsimony informative characters";
        default: return {};
    }
}

}  // namespace

// One digit more for each bound passed: 30 taxa exceed 18, 22, 25 and 28, so 6 + 4 = 10.
int indexDigits(int taxonCount) {
    int digits = 6;
    for (const int bound : {18, 22, 25, 28, 32, 35, 38, 41, 44}) {
        if (taxonCount > bound) ++digits;
    }
    return digits;
}

// 10 taxa give 6 - 2 + 10 + 45 = 59 dashes with the index; 50 taxa give 50 + 41 = 91 without it.
std::string tableRule(int taxonCount) {
    const auto taxa = static_cast<std::size_t>(taxonCount);
    if (!withIndex(taxonCount)) return std::string(taxa + 41, '-');
    const int digits = std::min(indexDigits(taxonCount), 10);
    return std::string(static_cast<std::size_t>(digits - 2) + taxa + 45, '-');
}

std::string tableHeading(int taxonCount) {
    const std::string columns = std::string(" Support ") + "     PTP " + " Conflict " + " PTP";
    if (!withIndex(taxonCount)) return " SPLIT " + splitBlanks(taxonCount) + "Size " + columns;
    const int digits = std::min(indexDigits(taxonCount), 10);
    return " Index " + blanks(digits - 7) + "   SPLIT" + splitBlanks(taxonCount) + " Size " + columns;
}

std::string tableRow(const ObservedSplit& split, const ResultsReport& report) {
    std::string row;
    if (withIndex(report.taxonCount)) {
        const auto width = static_cast<std::size_t>(indexDigits(report.taxonCount) + 3);
        row += ' ';
        row += wholeNumber(static_cast<std::int64_t>(std::llround(split.index)), 2);
        row += ' ';
        if (row.size() < width) row.append(width - row.size(), ' ');
    }
    row += split.entries;
    row += ' ';
    row += wholeNumber(split.size);
    row += ' ';
    // Blanks after the size stand in for missing digits, so 7 takes as much room as 120; the
    // conflict below is padded in front instead.
    if (split.size < 100) row += ' ';
    if (split.size < 10) row += ' ';
    row += fixedPoint(split.support, 8, 4);
    row += ' ';
    // The count takes in the observed data set too, while trials counts the permuted ones alone.
    row += fixedPoint(tailProbability(split.supportCount, report.trials), 8, report.decimals);
    if (split.conflict < 10) row += ' ';
    if (split.conflict < 100) row += ' ';
    row += "   ";
    row += wholeNumber(split.conflict);
    row += ' ';
    row += fixedPoint(tailProbability(split.conflictCount, report.trials), 8, report.decimals);
    return row;
}

void writeResultsReport(TextWriter& out, const ResultsReport& report, const ReportTime& time) {
    writeReportHead(out, resultsTitleLine, time);
    out.line();
    out.line("*** ANALYSIS ***");
    out.line();
    out.line(std::to_string(report.taxonCount) + " taxa " + std::to_string(report.characterCount) +
             " characters ");
    out.line(report.headerText);
    beginSettings(out);
    out.line("SS- and SCPTPs approximated by " + std::to_string(report.trials) +
             " random data permutations");
    if (report.missingMode == missingHeldMode) out.line(missingHeldLine);
    if (const std::string filter = filterLine(report.selection); !filter.empty()) out.line(filter);
    beginResults(out);
    out.line(tableRule(report.taxonCount));
    out.line(tableHeading(report.taxonCount));
    out.line(tableRule(report.taxonCount));
    // Each row prints three numbers exactly rounded: formed on all cores, written in order.
    std::vector<std::string> rows(report.splits.size());
    // rows has its full size beforehand and each call writes its own element, so the workers need
    // no lock.
    parallelFor(rows.size(), [&](std::size_t i, unsigned) { rows[i] = tableRow(report.splits[i], report); });
    for (const auto& row : rows) out.line(row);
    // This blank line ends the table for the reader, which takes rows until it meets one.
    out.line();
    out.line(resultsEndLine);
}

}  // namespace kelm::beska
