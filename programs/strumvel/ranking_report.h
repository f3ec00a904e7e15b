#pragma once
// The ranking report: its head (written as soon as the head of kelm.tmp is read) and the
// results (matrix statistics, first-pass table, iterations, core set).

#include "common/report.h"
#include "programs/brellan/matrices_file.h"
#include "programs/strumvel/ranking.h"

namespace kelm {

// The lines of the ranking report that its reader looks for.
namespace ranking_layout {
inline constexpr const char* titleLine = "STRUMVEL - Iterative character ranking using the ";
inline constexpr const char* ccsrTitleLine = "           Coefficient of Character State Randomness";
inline constexpr const char* deviateTitleLine = "           Normal Deviate";
inline constexpr const char* tableHead[] = {"     Incompatibililty",
                                            "  N  Observed Expected     CCSR        Ndev"};
inline constexpr std::size_t tableRuleLength = 47;
inline constexpr std::size_t averagesRuleLength = 59;
inline constexpr const char* averagesHeading = "       Averages for Informative Characters";
inline constexpr const char* iterationsHeading = "*** STRUMVEL ***";
inline constexpr const char* deletedLabel = " - Deleted Character(s): ";
inline constexpr const char* ccsrLabel = " CCSR = ";
inline constexpr const char* deviateLabel = " Normal deviate = ";
inline constexpr const char* reducedDeviateLabel = " Reduced Matrix Normal Deviate = ";
inline constexpr const char* weightLabel = " Absolute Character Weight = ";
inline constexpr const char* coreSetLabel = "Core Set of ";
inline constexpr const char* coreMeanLabel = " Average of Original CCSRs in Core Set = ";
inline constexpr const char* coreWeightLabel = " Absolute Character Weight of Core Set Characters = ";
}  // namespace ranking_layout

void writeRankingHead(TextWriter& report, const MatricesFile& matrices, RankingCriterion criterion,
                      const ReportTime& time = ReportTime::now());
// The matrix CCSR and normal deviate lines of kelm.tmp as one line, and an empty line.
void writeMatrixStatisticsLine(TextWriter& report, const MatricesFile& matrices);
// The first-pass table, the iterations and the core set.
void writeRankingResults(TextWriter& report, RankingCriterion criterion,
                         const RankingResult& result);

// "Iteration 2 Deleting Character(s) 3 7 ": the console line of an iteration.
std::string iterationConsoleLine(const RankingIteration& iteration);

}  // namespace kelm
