#pragma once
// STRUMVEL's run: the criterion question, kelm.tmp read once, the ranking, the report, and the
// deletion of kelm.tmp.

#include "common/console.h"
#include "programs/strumvel/ranking.h"

namespace kelm {

// Asks "Enter number : " until the answer is 1 or 2; text that is not a number is fatal.
RankingCriterion askCriterion(Console& console);

void runStrumvel(Console& console);

}  // namespace kelm
