/*
 * Writes the report as fixed lines that the reader later matches by text. The head states the
 * settings, among them the treatment line from which the reader learns which sections to expect.
 * For each section of the treatment, a slot number then picks both the trial summary and the
 * observed count, so the two describe the same pairs. Labels come from golven_layout, shared with
 * the reader.
 */
#include "programs/golven/golven_report.h"

#include <vector>

#include "common/number_format.h"
#include "common/program_variant.h"
#include "common/random.h"

namespace kelm::golven {

using namespace golven_layout;

namespace {

// The order must follow sectionTexts, because textOf uses the value as an index.
enum class Section { full, first, second, between };

SectionText textOf(Section section) { return sectionTexts[static_cast<std::size_t>(section)]; }

struct SectionSlot {
    Section section;
    int slot;  // 0 = T, 1 to 3 = S1 to S3
};

// Pairs each section with the slot where NestingCounter::slotsFrom puts its count. Holding
// partition 1 stores the between count in slot 1, holding partition 2 stores it in slot 2. The
// order of sections must match the titles in treatmentSections, which the reader expects one after
// another.
std::vector<SectionSlot> sectionsOf(Treatment treatment) {
    switch (treatment) {
    case Treatment::ignore:
        return {{Section::full, 0}};
    case Treatment::permuteBoth:
        return {{Section::full, 0}, {Section::first, 1}, {Section::second, 2}, {Section::between, 3}};
    case Treatment::holdFirst:
        return {{Section::second, 2}, {Section::between, 1}};
    case Treatment::holdSecond:
        break;
    }
    return {{Section::first, 1}, {Section::between, 2}};
}

const char* treatmentLine(Treatment treatment) {
    return treatmentSections[static_cast<std::size_t>(treatment)].settingsLine;
}

std::int32_t observedSlot(const NestingCounts& counts, int slot) {
    switch (slot) {
    case 0:
        return counts.total;
    case 1:
        return counts.slot1;
    case 2:
        return counts.slot2;
    default:
        return counts.slot3;
    }
}

// Twelve values give a line of ten entries, a line of two and one empty line; ten values give one
// full line and two empty ones. The reader relies on this difference.
void writeFrequencyTable(TextWriter& report, const SlotSummary& summary) {
    std::string line;
    std::size_t onLine = 0;
    for (const auto& [value, frequency] : summary.table) {
        line += std::to_string(value) + ":" + std::to_string(frequency) + " ";
        if (++onLine == 10) {
            report.line(line);
            line.clear();
            onLine = 0;
        }
    }
    report.line(line);  // an empty line after a full line of ten
    report.line();
}

void writeSection(TextWriter& report, Section section, const SlotSummary& summary,
                  std::int32_t observed, const ReportSettings& settings) {
    const SectionText text = textOf(section);
    const int decimals = tailProbabilityDecimals(settings.trials, golvenVariant().tailDecimalCap);
    report.line(text.title);
    report.line();
    report.line(randomisedHeading);
    report.line();
    report.line(frequenciesHeading);
    report.line();
    writeFrequencyTable(report, summary);
    report.line(text.ptpLabel +
                fixedPoint(tailProbability(summary.extremeCount, settings.trials), 8, decimals));
    report.line(text.countLabel + wholeNumber(observed, 5));
    report.line(meanLabel + fixedPoint(summary.mean, 8, 3) + sdLabel + fixedPoint(summary.sd, 8, 3));
    // The line is left out when there is no deviate; the reader looks ahead for its label and
    // stores an empty cell instead.
    if (summary.hasDeviate) {
        report.line(deviateLabel + fixedPoint(summary.deviate, 8, 3));
    }
    report.line(cutoffLabel + wholeNumber(summary.cutoff, 5));
    report.line();
}

}  // namespace

void writeGolvenHead(TextWriter& report, const NestingMatrix& matrix, const ReportSettings& settings) {
    writeReportHead(report, reportTitle);
    writeAnalysisSection(report, settings.dataName, matrix.taxonCount, matrix.characterCount,
                         settings.headerText);
    beginSettings(report);
    report.line(trialsLabel + std::to_string(settings.trials) + " random data permutations");
    report.line(matrix.codesGiven ? codesGivenLine : independentLine);
    // GOLVEN's line ends in a space after the last number.
    if (matrix.anyHeld) {
        report.line(taxonListLine("Taxa held constant:", matrix.held, matrix.taxonCount) + " ");
    }
    if (settings.holdMissing) report.line(missingHeldLine);
    // The reader compares this line as a whole with the settings lines of treatmentSections, so
    // nothing may be added to it here.
    report.line(treatmentLine(settings.treatment));
    beginResults(report);
}

void writeSections(TextWriter& report, const GolvenResult& result, const ReportSettings& settings) {
    for (const SectionSlot& s : sectionsOf(settings.treatment)) {
        writeSection(report, s.section, result.slots[static_cast<std::size_t>(s.slot)],
                     observedSlot(result.observed, s.slot), settings);
    }
}

}  // namespace kelm::golven
