#pragma once
// The report of beska-results: head, settings, and the table of the observed splits in layout
// A (up to 48 taxa, with the split index) or layout B (without it).

#include <cstdint>
#include <string>
#include <vector>

#include "common/report.h"
#include "programs/beska/beska_files.h"

namespace kelm::beska {

// A split of the observed data set as the table shows it.
struct ObservedSplit {
    std::string entries;
    double index = 0.0;   // the code read back from splt.tmp
    int size = 0;
    double support = 0.0;  // read back from res.tmp
    int conflict = 0;
    std::int64_t supportCount = 0;   // data sets whose greatest support is at least `support`
    std::int64_t conflictCount = 0;  // data sets whose least conflict is at most `conflict`
};

struct ResultsReport {
    int taxonCount = 0;
    int characterCount = 0;
    std::int64_t trials = 0;
    std::string headerText;
    char missingMode = missingNotMetMode;
    std::int64_t selection = 1;
    int decimals = 1;
    std::vector<ObservedSplit> splits;
};

inline constexpr const char* resultsTitleLine =
    "BESKA    - A posteriori split support and conflict randomisation tests";
inline constexpr const char* resultsEndLine = "*** END ***";

inline constexpr int widestIndexLayout = 48;  // layout A up to this many taxa

// Digits given to the split index in layout A.
int indexDigits(int taxonCount);

// The table's rule, heading and one row, without line ends.
std::string tableRule(int taxonCount);
std::string tableHeading(int taxonCount);
std::string tableRow(const ObservedSplit& split, const ResultsReport& report);

void writeResultsReport(TextWriter& out, const ResultsReport& report,
                        const ReportTime& time = ReportTime::now());

}  // namespace kelm::beska
