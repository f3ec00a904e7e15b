#pragma once
// Draws a report's figure with Cairo into SVG, PNG or PDF, in memory.

#include <string>

#include "common/report_table.h"

namespace kelm::report {

enum class FigureFormat { svg, png, pdf };

// The file's bytes. Throws std::runtime_error when Cairo fails.
std::string drawFigure(const Figure& figure, FigureFormat format);

}  // namespace kelm::report
