/*
 * Parses a GOLVEN report back into a summary table, a frequency table and one histogram panel per
 * section. The settings in the head come first, because they supply the trial count that checks
 * each frequency table and the treatment that fixes which sections follow. Each section is then
 * read line by line in the writer's order, and its cells feed both tables and the figure. A line
 * that does not fit ends the reading through ReportLines.
 */
#include "programs/golven/golven_report_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "programs/golven/golven_report.h"

namespace kelm::golven {

using namespace golven_layout;

namespace {

// Needs an exact match and returns a pointer into the static table, or null for an unknown title.
const SectionText* sectionTitled(const std::string& line) {
    for (const SectionText& text : sectionTexts) {
        if (line == text.title) return &text;
    }
    return nullptr;
}

// Cells stay as printed text. The order of summary must match the columns set in readGolvenReport,
// and histogram takes cells 0, 2 and 6 by position.
struct Section {
    std::vector<std::string> summary;  // title, ptp, observed, mean, sd, deviate, cutoff
    std::vector<std::pair<std::string, std::string>> frequencies;
};

// The frequency table: "value:frequency " entries, ten a line, then an empty line (two after a
// full line of ten).
void readFrequencies(ReportLines& lines, Section& section, long long trials) {
    long long sum = 0;
    for (std::string line = lines.take(); !line.empty(); line = lines.take()) {
        for (const auto& entry : words(line)) {
            const std::size_t colon = entry.find(':');
            if (colon == std::string::npos) lines.fail("expected value:frequency entries");
            const std::string value = entry.substr(0, colon), frequency = entry.substr(colon + 1);
            // Called for its check alone; the value is kept as text.
            printedNumber(lines, value);
            // A frequency counts trials: a whole number no larger than their number.
            const std::int64_t count = printedWholeNumber(lines, frequency);
            if (count < 0 || count > trials) {
                lines.fail("a frequency of " + frequency + " among " + std::to_string(trials) + " trials");
            }
            sum += count;
            section.frequencies.emplace_back(value, frequency);
        }
    }
    // The loop has already consumed one empty line. After 20 entries that was the writer's empty
    // remainder line, so a second one follows; after 12 entries there is no second.
    if (section.frequencies.size() % 10 == 0) lines.expect("", "an empty line after the frequency table");
    if (sum != trials) {
        lines.fail("the frequencies add up to " + std::to_string(sum) + ", not to the " + std::to_string(trials) +
                   " trials");
    }
}

// Starts below the title, which the caller has already consumed to choose the text.
Section readSection(ReportLines& lines, const SectionText& text, long long trials) {
    Section section;
    lines.expect("", "an empty line");
    lines.expect(randomisedHeading, "the heading of the randomised data");
    lines.expect("", "an empty line");
    lines.expect(frequenciesHeading, "the heading of the frequencies");
    lines.expect("", "an empty line");
    readFrequencies(lines, section, trials);
    section.summary.push_back(text.title);
    section.summary.push_back(numberAfter(lines, text.ptpLabel, "the section's PTP"));
    section.summary.push_back(numberAfter(lines, text.countLabel, "the section's nesting count"));
    const auto mean = wordsAfter(lines, meanLabel, "the mean count for randomised data");
    // Splitting into words drops the label's leading space, so "  12.500 +/-   1.250" yields the
    // three words 12.500, +/- and 1.250.
    const std::string sd = std::string(sdLabel).substr(1);
    if (mean.size() != 3 || mean[1] != sd) lines.fail("expected the mean and its standard deviation");
    printedNumber(lines, mean[0]);
    printedNumber(lines, mean[2]);
    section.summary.push_back(mean[0]);
    section.summary.push_back(mean[2]);
    // An empty cell stands in for an absent deviate and keeps the cutoff at position 6.
    section.summary.push_back(lines.peek().starts_with(deviateLabel)
                                  ? numberAfter(lines, deviateLabel, "the normal deviate")
                                  : std::string());
    section.summary.push_back(numberAfter(lines, cutoffLabel, "the 95% cutoff"));
    lines.expect("", "an empty line after the section");
    return section;
}

// Counts spread over more values than a figure can show bar by bar are drawn in bins.
constexpr double mostBars = 60;

// The section has at least one entry, because its frequencies add up to a trial count of at least
// 1; low and high are therefore finite after the loop.
FigurePanel histogram(const Section& section) {
    FigurePanel panel;
    panel.xLabel = "nesting count (" + section.summary[0] + ")";
    FigureSeries bars{"random nesting counts", SeriesStyle::bars, {}, {}, {}};
    double low = INFINITY, high = -INFINITY;
    for (const auto& entry : section.frequencies) {
        low = std::min(low, cellValue(entry.first));
        high = std::max(high, cellValue(entry.first));
    }
    // Up to 60 consecutive values get a bar each. A range from 10 to 109 covers 100 values, so the
    // width becomes ceil(100 / 40) = 3.
    const double width = high - low + 1 > mostBars ? std::ceil((high - low + 1) / 40) : 1;
    bars.barWidth = width;
    panel.yLabel = width > 1 ? "randomised data sets per " + std::to_string(static_cast<long long>(width)) + " counts"
                             : "randomised data sets";
    for (const auto& [value, frequency] : section.frequencies) {
        const double bin = std::floor((cellValue(value) - low) / width);
        // The bar is centred on the values it covers: with low 10 and width 3, the value 14 falls
        // in bin 1, which spans 13 to 15 and is drawn at 14.
        const double x = low + bin * width + (width - 1) / 2;
        // Only the last bar is compared, so entries of one bin must be adjacent, as they are in
        // ascending order. The exact comparison works because equal bins go through the same
        // arithmetic.
        if (bars.x.empty() || bars.x.back() != x) {
            bars.x.push_back(x);
            bars.y.push_back(0);
        }
        bars.y.back() += cellValue(frequency);
    }
    panel.series.push_back(std::move(bars));
    panel.lines.push_back({false, cellValue(section.summary[2]), "observed " + section.summary[2]});
    panel.lines.push_back({false, cellValue(section.summary[6]), "95% cutoff " + section.summary[6]});
    return panel;
}

}  // namespace

ReadReport readGolvenReport(std::string_view text) {
    ReportLines lines(text);
    const ReportHead head = readReportHead(lines, {reportTitle});
    long long trials = 0;
    for (const auto& line : head.settings) {
        const auto w = words(line);
        // In "PTPs approximated by 999 random data permutations" the number is word 3, counted
        // from 0.
        if (line.starts_with(trialsLabel) && w.size() > 3 && isPrintedNumber(w[3])) trials = printedWholeNumber(lines, w[3]);
    }
    if (trials < 1) lines.fail("the settings name no trial count");

    ResultTable summary;
    summary.columns = {"section", "ptp", "observed", "random_mean", "random_sd", "normal_deviate", "cutoff_95"};
    ResultTable frequencies;
    frequencies.suffix = "frequencies";
    frequencies.columns = {"section", "nesting_count", "frequency"};
    ReadReport report;
    report.program = "golven";
    report.figure.title = "GOLVEN: nesting counts of the randomised data";
    const TreatmentSections* treatment = nullptr;
    for (const auto& candidate : treatmentSections) {
        for (const auto& line : head.settings) {
            if (line == candidate.settingsLine) treatment = &candidate;
        }
    }
    if (treatment == nullptr) lines.fail("the settings name no treatment of the partitions");
    for (const char* title : treatment->titles) {
        lines.expect(title, "the section \"" + std::string(title) + "\"");
        // The dereference needs every title in treatmentSections to occur in sectionTexts as well;
        // a title added to one table must be added to the other.
        const Section section = readSection(lines, *sectionTitled(title), trials);
        for (const auto& [value, frequency] : section.frequencies) frequencies.addRow({title, value, frequency});
        summary.addRow(section.summary);
        report.figure.panels.push_back(histogram(section));
    }
    // Text left after the last expected section is not accepted as part of the report.
    lines.expectEnd();

    report.settings = head.settingLines();
    report.tables.push_back(std::move(summary));
    report.tables.push_back(std::move(frequencies));
    return report;
}

}  // namespace kelm::golven
