#pragma once
// What the Le Quesne reports (binary and symbol data) share when read back: rows that start
// with a character number and a colon, then either the numbers of a tested character or the
// words of an uninformative or equivalent one.

#include <string>
#include <string_view>

#include "common/report_table.h"

namespace kelm {

struct CharacterRowText {
    std::string character;     // as printed
    std::string kind;          // "tested", "uninformative" or "equivalent"
    std::string equivalentTo;  // the earlier character, for an equivalent one
    std::vector<std::string> numbers;
};

// Reads `line`, a row "N:" + rest (blanks around N and before the colon allowed). `numberCount`
// is the count of numbers a tested character's row holds.
CharacterRowText readCharacterRow(const ReportLines& lines, const std::string& line,
                                  std::string_view uninformativeText,
                                  std::string_view equivalentText, std::size_t numberCount);

// The rows of a character table up to and including `closingRule`, each as character, kind,
// equivalent character, then its `numberCount` numbers, in a table of `columns`. The characters
// ascend, one by one when `everyCharacter` (the report has a row for each of its range).
ResultTable readCharacterTable(ReportLines& lines, std::vector<std::string> columns,
                               std::string_view closingRule, std::string_view uninformativeText,
                               std::string_view equivalentText, std::size_t numberCount, bool everyCharacter);

// The Le Quesne probabilities of the tested rows against the character number, those of at
// most 0.05 marked, with lines at 0.05 and at the report's own threshold when it has one.
FigurePanel probabilityPanel(const ResultTable& table, std::size_t probabilityColumn,
                             double reportThreshold);

}  // namespace kelm
