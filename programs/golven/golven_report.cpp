#include "programs/golven/golven_report.h"

#include <vector>

#include "common/number_format.h"
#include "common/program_variant.h"
#include "common/random.h"

namespace kelm::golven {

namespace {

enum class Section { full, first, second, between };

struct SectionText {
    const char* title;
    const char* ptpLabel;
    const char* countLabel;
};

SectionText textOf(Section section) {
    switch (section) {
    case Section::full:
        return {"Full data", "MNPTP = ", "Nesting count for original data         = "};
    case Section::first:
        return {"Partition 1", "WNPTP = ", "Nesting count for partition 1           = "};
    case Section::second:
        return {"Partition 2", "WNPTP = ", "Nesting count for partition 2           = "};
    case Section::between:
        break;
    }
    return {"Between partitions", "BNPTP = ", "Between partition nesting count         = "};
}

struct SectionSlot {
    Section section;
    int slot;  // 0 = T, 1 to 3 = S1 to S3
};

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
    switch (treatment) {
    case Treatment::ignore:
        return "Partitions ignored";
    case Treatment::permuteBoth:
        return "Both partitions randomly permuted";
    case Treatment::holdFirst:
        return "Partition 1 held constant";
    case Treatment::holdSecond:
        break;
    }
    return "Partition 2 held constant";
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
    report.line("              RANDOMLY PERMUTED DATA ");
    report.line();
    report.line("           Frequencies of Nesting Counts");
    report.line();
    writeFrequencyTable(report, summary);
    report.line(text.ptpLabel +
                fixedPoint(tailProbability(summary.extremeCount, settings.trials), 8, decimals));
    report.line(text.countLabel + wholeNumber(observed, 5));
    report.line("Mean count for randomised data          =  " + fixedPoint(summary.mean, 8, 3) +
                " +/-" + fixedPoint(summary.sd, 8, 3));
    if (summary.hasDeviate) {
        report.line("Normal Deviate                          =  " + fixedPoint(summary.deviate, 8, 3));
    }
    report.line("95% cutoff                              = " + wholeNumber(summary.cutoff, 5));
    report.line();
}

}  // namespace

void writeGolvenHead(TextWriter& report, const NestingMatrix& matrix, const ReportSettings& settings) {
    writeReportHead(report, reportTitle);
    writeAnalysisSection(report, settings.dataName, matrix.taxonCount, matrix.characterCount,
                         settings.headerText);
    beginSettings(report);
    report.line("PTPs approximated by " + std::to_string(settings.trials) + " random data permutations");
    report.line(matrix.codesGiven ? codesGivenLine : independentLine);
    if (matrix.anyHeld) {
        std::string held = "Taxa held constant: ";
        for (int t = 0; t < matrix.taxonCount; ++t) {
            if (matrix.held[static_cast<std::size_t>(t)]) held += std::to_string(t + 1) + " ";
        }
        report.line(held);
    }
    if (settings.holdMissing) report.line(missingHeldLine);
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
