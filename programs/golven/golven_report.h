#pragma once
// GOLVEN's report: head and settings, then one section per tabulated count slot.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/report.h"
#include "programs/golven/golven_analysis.h"

namespace kelm::golven {

inline constexpr const char* reportTitle = "GOLVEN   - Matrix nesting randomisation test";

// The lines of the report that its reader looks for.
namespace golven_layout {
struct SectionText {
    const char* title;
    const char* ptpLabel;
    const char* countLabel;
};
inline constexpr SectionText sectionTexts[] = {
    {"Full data", "MNPTP = ", "Nesting count for original data         = "},
    {"Partition 1", "WNPTP = ", "Nesting count for partition 1           = "},
    {"Partition 2", "WNPTP = ", "Nesting count for partition 2           = "},
    {"Between partitions", "BNPTP = ", "Between partition nesting count         = "},
};
// Each treatment's settings line and the titles of its sections, in order.
struct TreatmentSections {
    const char* settingsLine;
    std::initializer_list<const char*> titles;
};
inline const TreatmentSections treatmentSections[] = {
    {"Partitions ignored", {"Full data"}},
    {"Both partitions randomly permuted", {"Full data", "Partition 1", "Partition 2", "Between partitions"}},
    {"Partition 1 held constant", {"Partition 2", "Between partitions"}},
    {"Partition 2 held constant", {"Partition 1", "Between partitions"}},
};
inline constexpr const char* randomisedHeading = "              RANDOMLY PERMUTED DATA ";
inline constexpr const char* frequenciesHeading = "           Frequencies of Nesting Counts";
inline constexpr const char* meanLabel = "Mean count for randomised data          =  ";
inline constexpr const char* sdLabel = " +/-";
inline constexpr const char* deviateLabel = "Normal Deviate                          =  ";
inline constexpr const char* cutoffLabel = "95% cutoff                              = ";
inline constexpr const char* trialsLabel = "PTPs approximated by ";
}  // namespace golven_layout

struct ReportSettings {
    std::string dataName;
    std::string headerText;
    std::int32_t trials = 1;
    bool holdMissing = false;
    Treatment treatment = Treatment::ignore;
};

// Date and program lines, analysis and settings, and the results marker.
void writeGolvenHead(TextWriter& report, const NestingMatrix& matrix, const ReportSettings& settings);

// The sections of the treatment, in order.
void writeSections(TextWriter& report, const GolvenResult& result, const ReportSettings& settings);

}  // namespace kelm::golven
