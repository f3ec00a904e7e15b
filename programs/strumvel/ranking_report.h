#pragma once
// The ranking report: its head (written as soon as the head of kelm.tmp is read) and the
// results (matrix statistics, first-pass table, iterations, core set).

#include "common/report.h"
#include "programs/brellan/matrices_file.h"
#include "programs/strumvel/ranking.h"

namespace kelm {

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
