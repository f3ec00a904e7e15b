#pragma once
// TARVEN's report: the head with its settings lines, one line per selected character.

#include <cstdint>
#include <string>

#include "common/report.h"
#include "programs/tarven/tarven_analysis.h"

namespace kelm::tarven {

inline constexpr const char* reportTitle = "TARVEN   - Le Quesne Probabilities for binary data";
// The column heads above the character lines, and the rest of an uninformative character's line.
inline constexpr const char* resultsHead[] = {
    "      Incompatibilities   Le Quesne       Minimum",
    " N    Obs      Expected  probability  probability/obs  trials"};
inline constexpr const char* uninformativeText = "   ------------- Uninformative --------------";
inline constexpr const char* equivalentText = "  Equivalent to Character ";

struct ReportSettings {
    std::string dataName;
    int taxonCount = 0;  // without the ancestor
    int characterCount = 0;
    std::string headerText;
    std::int32_t trials = 0;
    bool polar = false;
    bool codesGiven = false;
};

// Everything up to and including the rule under the column heads.
void writeTarvenHead(TextWriter& report, const ReportSettings& settings,
                     const ReportTime& time = ReportTime::now());

std::string resultLine(const CharacterLine& line);

}  // namespace kelm::tarven
