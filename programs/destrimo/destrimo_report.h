#pragma once
// DESTRIMO's report: the frame, its one or two setting lines, the counts and partition PTPs.
// It has no closing rule line.

#include <cstdint>
#include <string>

#include "common/report.h"
#include "common/symbol_matrix.h"
#include "programs/destrimo/partition_analysis.h"

namespace kelm::destrimo {

inline constexpr const char* reportTitle =
    "DESTRIMO -  Within and between partition conflict randomisation test";

// The lines of the report that its reader looks for.
namespace destrimo_layout {
inline constexpr const char* totalLabel = "Incompatibility count for original data = ";
inline constexpr const char* partitionLabel = "Partition ";
inline constexpr const char* withinLabel = " - WCPPTP =";
inline constexpr const char* betweenLabel = "Between partitions - BCPPTP =";
inline constexpr const char* countLabel = "              Incompatibility count      = ";
inline constexpr const char* meanLabel = "              Mean for random partitions = ";
}  // namespace destrimo_layout

// Date line to the "*** RESULTS ***" heading and the empty line after it.
void writeDestrimoHead(TextWriter& report, const std::string& dataName, const SymbolMatrix& matrix,
                       std::int32_t trials);

// The total count, a block per partition 1 to K and the between block; `decimals` of the PTPs.
void writePartitionResults(TextWriter& report, const PartitionResults& results, int decimals);

}  // namespace kelm::destrimo
