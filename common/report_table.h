#pragma once
// A report read back from its text: its settings, its results as tables of the numbers as
// printed, and the figure that shows them. Each program's reader lives beside its report writer
// and fills this; kelm-report writes it out as tab-separated tables and a drawn figure.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelm {

// One table of results: named columns, one row per character, taxon, iteration or split, each
// cell the text the report printed (empty where the report printed nothing for that row).
struct ResultTable {
    std::string suffix;  // "" for the main table (NAME.tsv), else NAME.<suffix>.tsv
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;

    void addRow(std::vector<std::string> cells);
};

// dashes: a short level mark per x, for values such as random means that points of their own
// would hide.
enum class SeriesStyle { points, line, bars, dashes };

struct FigureSeries {
    std::string label;
    SeriesStyle style = SeriesStyle::points;
    std::vector<double> x, y;
    std::vector<bool> marked;  // per point: drawn highlighted (empty: none)
    double barWidth = 1.0;     // bars: the width of the x range each bar stands for
};

struct ReferenceLine {
    bool horizontal = true;  // a value of y; otherwise a value of x
    double value = 0;
    std::string label;
};

// x values are whole numbers (characters, taxa, iterations, splits, counts), and so are the x ticks.
struct FigurePanel {
    std::string xLabel, yLabel;
    std::vector<std::pair<double, std::string>> xTicks;  // named x ticks (empty: numbered ones)
    std::vector<FigureSeries> series;
    std::vector<ReferenceLine> lines;
    bool yFromZero = true;       // the y axis starts at 0 (or below, for negative values)
    double yMinimumTop = 0;      // the y axis reaches at least this high (0: no such bound)
    std::string markedLabel;     // legend text of highlighted points
};

struct Figure {
    std::string title;
    std::vector<FigurePanel> panels;  // drawn one above the other, sharing the width
};

struct ReadReport {
    std::string program;                // deliverable name: tarven, mosket, ...
    std::vector<std::string> settings;  // written above the main table as '#' lines
    std::vector<ResultTable> tables;    // tables[0] is the main table
    Figure figure;
};

// A report that is not one of the suite's, or is cut short.
class ReportFormatError : public std::runtime_error {
public:
    ReportFormatError(std::size_t lineNumber, const std::string& message)
        : std::runtime_error(message), lineNumber_(lineNumber) {}
    // 1-based; one past the last line when the report ended too early.
    std::size_t lineNumber() const { return lineNumber_; }

private:
    std::size_t lineNumber_;
};

// The lines of a report, read one after the other; every failure names its line. Every line of
// a report ends with a line end, so a last line without one was cut off and counts as missing.
class ReportLines {
public:
    explicit ReportLines(std::string_view text);

    bool atEnd() const { return next_ == lines_.size(); }
    const std::string& peek() const;  // fails at the end
    std::string take();               // fails at the end
    // Takes the next line, which must be exactly `text`.
    void expect(std::string_view text, std::string_view what);
    // Takes lines up to and including the line `text`; returns the lines before it.
    std::vector<std::string> takeUntil(std::string_view text);
    // Fails when anything but empty lines follows the report's last line.
    void expectEnd();

    // Fails on the line last taken.
    [[noreturn]] void fail(const std::string& message) const;

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    bool cutInsideLastLine_ = false;
};

// The head every report shares, read: the date line, the title lines, the ANALYSIS and SETTINGS
// sections (their lines without the empty ones), up to and including the RESULTS heading and
// the empty line under it.
struct ReportHead {
    std::string dateLine;
    std::vector<std::string> analysis, settings;

    // The analysis lines and then the settings lines: what a table carries above its header row.
    std::vector<std::string> settingLines() const;
};
ReportHead readReportHead(ReportLines& lines, const std::vector<std::string_view>& titleLines);

// The taxon count of the analysis section's data file line ("NAME T taxa C characters...").
int taxonCountOf(const ReportLines& lines, const std::vector<std::string>& analysis);

// The first line of a report after the date: the line that names the program.
std::string reportTitleLine(std::string_view text);

// The words after `label` on the next line, which must start with it (`what` names the line
// in the refusal).
std::vector<std::string> wordsAfter(ReportLines& lines, std::string_view label, std::string_view what);
// The one number after `label` on the next line.
std::string numberAfter(ReportLines& lines, std::string_view label, std::string_view what);

// The blank-separated words of a line.
std::vector<std::string> words(std::string_view line);
// Whether `text` is a number as the reports print them (an optional '-', digits, an optional
// '.' and digits).
bool isPrintedNumber(std::string_view text);
// The value of a cell that holds a printed number (one checked when it was read).
double cellValue(const std::string& text);
// The number `text`, which must be one; fails on the line last taken otherwise.
double printedNumber(const ReportLines& lines, const std::string& text);
// A whole number as printed; text that is none, or one beyond 64 bits, fails the report.
std::int64_t printedWholeNumber(const ReportLines& lines, const std::string& text);
// `number` is the number of the row just read (a character, taxon or partition), `previous` that
// of the row before it (0 before the first), which it becomes. It must be one higher when the
// report numbers every row, else higher: a row lost from the report, or one out of order, fails.
void expectNextRow(const ReportLines& lines, const std::string& number, std::int64_t& previous, bool consecutive);

}  // namespace kelm
