/*
 * Turns the character rows of a printed report back into a table, and that table into a figure.
 * readCharacterTable takes lines until the closing rule, has readCharacterRow split each into its
 * parts, checks the order of the characters and stores the cells as text. probabilityPanel later
 * picks the tested rows out by their kind cell and converts the text to values.
 */
#include "common/character_rows.h"


namespace kelm {

CharacterRowText readCharacterRow(const ReportLines& lines, const std::string& line,
                                  std::string_view uninformativeText,
                                  std::string_view equivalentText, std::size_t numberCount) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) lines.fail("expected a character's row or the closing rule");
    CharacterRowText row;
    const auto number = words(std::string_view(line).substr(0, colon));
    // The size test comes first so that number[0] is read only when it exists; a decimal point is
    // refused, so "12" passes and "1.2" does not.
    if (number.size() != 1 || !isPrintedNumber(number[0]) || number[0].find('.') != std::string::npos) {
        lines.fail("expected a character number before the ':'");
    }
    row.character = number[0];
    const std::string_view rest = std::string_view(line).substr(colon + 1);
    // This match is exact, while the equivalent text need only be a prefix because a character
    // number follows it. Whatever matches neither must hold exactly numberCount numbers.
    if (rest == uninformativeText) {
        row.kind = "uninformative";
    } else if (rest.starts_with(equivalentText)) {
        row.kind = "equivalent";
        const auto earlier = words(rest.substr(equivalentText.size()));
        if (earlier.size() != 1 || !isPrintedNumber(earlier[0])) lines.fail("expected the number of the equivalent character");
        row.equivalentTo = earlier[0];
    } else {
        row.kind = "tested";
        row.numbers = words(rest);
        if (row.numbers.size() != numberCount) {
            lines.fail("expected " + std::to_string(numberCount) + " numbers in a character's row");
        }
        // The result is dropped, as the row keeps the numbers as printed.
        for (const auto& n : row.numbers) printedNumber(lines, n);
    }
    return row;
}

ResultTable readCharacterTable(ReportLines& lines, std::vector<std::string> columns,
                               std::string_view closingRule, std::string_view uninformativeText,
                               std::string_view equivalentText, std::size_t numberCount, bool everyCharacter) {
    ResultTable table;
    table.columns = std::move(columns);
    std::int64_t previous = 0;
    for (std::string line = lines.take(); line != closingRule; line = lines.take()) {
        const CharacterRowText row = readCharacterRow(lines, line, uninformativeText, equivalentText, numberCount);
        // The first row sets the start: a first character 5 makes previous 4, so a range need not
        // begin at 1.
        if (table.rows.empty() && everyCharacter) previous = printedWholeNumber(lines, row.character) - 1;
        expectNextRow(lines, row.character, previous, everyCharacter);
        std::vector<std::string> cells = {row.character, row.kind, row.equivalentTo};
        // Only tested rows add cells here, so their first number is at index 3.
        cells.insert(cells.end(), row.numbers.begin(), row.numbers.end());
        table.addRow(std::move(cells));
    }
    return table;
}

FigurePanel probabilityPanel(const ResultTable& table, std::size_t probabilityColumn,
                             double reportThreshold) {
    FigurePanel panel;
    panel.xLabel = "character";
    panel.yLabel = "Le Quesne probability";
    panel.yMinimumTop = 1.0;
    FigureSeries tested;
    tested.label = "tested characters";
    for (const auto& row : table.rows) {
        // Must precede the probability lookup, since other rows were given no numbers.
        if (row[1] != "tested") continue;
        const double probability = cellValue(row[probabilityColumn]);
        tested.x.push_back(cellValue(row[0]));
        tested.y.push_back(probability);
        tested.marked.push_back(probability <= 0.05);
    }
    panel.series.push_back(std::move(tested));
    panel.markedLabel = "P <= 0.05";
    panel.lines.push_back({true, 0.05, "P = 0.05"});
    // A threshold of zero or less draws no second line.
    if (reportThreshold > 0) panel.lines.push_back({true, reportThreshold, "report threshold"});
    return panel;
}

}  // namespace kelm
