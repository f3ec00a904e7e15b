/*
 * Reads a report's text back and checks its layout strictly. ReportLines cuts the text into lines
 * and hands them out in order; readReportHead consumes the frame down to the results, leaving the
 * reader at the first line of the tables. The remaining helpers split lines into words and check
 * printed numbers. A mismatch goes through ReportLines::fail, which names the line taken last, so
 * a check belongs right after the take it concerns.
 */
#include "common/report_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/program_variant.h"
#include "common/text_reader.h"

namespace kelm {

void ResultTable::addRow(std::vector<std::string> cells) {
    // Pads a short row with empty cells and drops surplus ones, so columns must be filled before
    // the first row is added.
    cells.resize(columns.size());
    rows.push_back(std::move(cells));
}

ReportLines::ReportLines(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // A last line without a line end is not stored, only flagged, so that peek can tell a
            // cut report from a short one: "a\nb" yields the line "a" and the flag.
            cutInsideLastLine_ = true;
            break;
        }
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

const std::string& ReportLines::peek() const {
    if (atEnd()) {
        throw ReportFormatError(lines_.size() + 1, cutInsideLastLine_ ? "the report ends inside this line (it has no line end)"
                                                                      : "the report ends too early");
    }
    return lines_[next_];
}

std::string ReportLines::take() {
    // peek throws at the end before next_ moves. After the increment next_ is the 1-based number
    // of the line just taken, which is what fail reports.
    std::string line = peek();
    ++next_;
    return line;
}

void ReportLines::expect(std::string_view text, std::string_view what) {
    if (take() != text) fail("expected " + std::string(what));
}

std::vector<std::string> ReportLines::takeUntil(std::string_view text) {
    std::vector<std::string> before;
    // The matching line is consumed but not returned; if it never comes, take throws at the end of
    // the text.
    for (std::string line = take(); line != text; line = take()) before.push_back(std::move(line));
    return before;
}

void ReportLines::expectEnd() {
    while (!atEnd()) {
        // Empty lines after the end are accepted.
        if (!take().empty()) fail("the report goes on after its end");
    }
}

void ReportLines::fail(const std::string& message) const {
    throw ReportFormatError(next_ == 0 ? 1 : next_, message);
}

namespace {

std::vector<std::string> nonEmpty(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; });
    return lines;
}

}  // namespace

std::vector<std::string> ReportHead::settingLines() const {
    std::vector<std::string> lines = analysis;
    lines.insert(lines.end(), settings.begin(), settings.end());
    return lines;
}

ReportHead readReportHead(ReportLines& lines, const std::vector<std::string_view>& titleLines) {
    ReportHead head;
    head.dateLine = lines.take();
    if (head.dateLine.rfind("KELM 4.0 - ", 0) != 0) lines.fail("not a report of KELM 4.0");
    for (const std::string_view title : titleLines) lines.expect(title, "the title line \"" + std::string(title) + "\"");
    lines.expect("", "an empty line");
    lines.expect("*** ANALYSIS ***", "*** ANALYSIS ***");
    // The empty lines that frame the sections fall into these lists and are dropped by nonEmpty.
    // The one under the results heading has no such list, so it is checked on its own below.
    head.analysis = nonEmpty(lines.takeUntil("*** SETTINGS ***"));
    head.settings = nonEmpty(lines.takeUntil("*** RESULTS ***"));
    lines.expect("", "an empty line under *** RESULTS ***");
    return head;
}

namespace {

int largestTaxonLimit() {
    int largest = 0;
    for (const ProgramVariant* variant : allProgramVariants()) largest = std::max(largest, variant->taxonLimit);
    return largest;
}

}  // namespace

int taxonCountOf(const ReportLines& lines, const std::vector<std::string>& analysis) {
    if (!analysis.empty()) {
        const auto w = words(analysis.front());
        // Starts at 1 because the count is the word before "taxa". A data name with blanks can
        // hold that word too: in "my taxa 12 taxa 40 characters" the first match follows "my", no
        // number, and is passed over, so the result is 12.
        for (std::size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "taxa" && isPrintedNumber(w[i - 1]) && w[i - 1].find('.') == std::string::npos) {
                const std::int64_t taxa = printedWholeNumber(lines, w[i - 1]);
                // The range is checked in 64 bits, before the cast to int could change the value.
                if (taxa < 0 || taxa > INT32_MAX) lines.fail("the analysis section names no taxon count");
                // The tables are laid out by it (a split's entries, a column's width): a count
                // no program takes would size them by billions.
                if (taxa > largestTaxonLimit())
                    lines.fail("the analysis section names " + w[i - 1] +
                               " taxa, more than any program of the suite takes");
                return static_cast<int>(taxa);
            }
        }
    }
    lines.fail("the analysis section names no taxon count");
}

std::string reportTitleLine(std::string_view text) {
    ReportLines lines(text);
    // Fewer than two complete lines give an empty title instead of an error, so this can be tried
    // on any text.
    if (lines.atEnd()) return {};
    lines.take();
    return lines.atEnd() ? std::string() : lines.take();
}

std::vector<std::string> wordsAfter(ReportLines& lines, std::string_view label, std::string_view what) {
    const std::string line = lines.take();
    // The label is compared character for character, blanks included; the words behind it may be
    // none at all.
    if (!line.starts_with(label)) lines.fail("expected " + std::string(what));
    return words(std::string_view(line).substr(label.size()));
}

std::string numberAfter(ReportLines& lines, std::string_view label, std::string_view what) {
    const auto w = wordsAfter(lines, label, what);
    if (w.size() != 1) lines.fail("expected one number in " + std::string(what));
    // Called only for its check. The text itself is returned, which keeps the decimals as printed.
    printedNumber(lines, w[0]);
    return w[0];
}

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) return result;
        // The last word has no blank after it, so npos is cut to the line's length; the next
        // search then finds nothing and ends the loop.
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        result.emplace_back(line.substr(at, end - at));
        at = end;
    }
}

// Takes an optional minus, digits, and optionally a point with digits on both sides: "-3" and
// "0.25" pass, while "", ".5", "5.", "+1" and "1e5" do not.
bool isPrintedNumber(std::string_view text) {
    std::size_t at = text.starts_with('-') ? 1 : 0;
    const std::size_t digitsStart = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digitsStart) return false;
    if (at == text.size()) return true;
    if (text[at] != '.') return false;
    const std::size_t decimalsStart = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at == text.size() && at > decimalsStart;
}

std::int64_t printedWholeNumber(const ReportLines& lines, const std::string& text) {
    const auto value = parseWholeNumber(text);
    if (!value) lines.fail("expected a whole number, found \"" + text + "\"");
    return *value;
}

void expectNextRow(const ReportLines& lines, const std::string& number, std::int64_t& previous, bool consecutive) {
    const std::int64_t next = printedWholeNumber(lines, number);
    // With previous = 4, a consecutive table accepts only 5, any other table whatever is above 4.
    // For a consecutive table the caller therefore starts previous at one below the first row's
    // number.
    if (consecutive ? next != previous + 1 : next <= previous) {
        lines.fail("expected the row after " + std::to_string(previous) + ", found " + number);
    }
    previous = next;
}

// Unlike printedNumber this does not check: text without a number, such as an empty cell added by
// addRow, counts as 0.
double cellValue(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

double printedNumber(const ReportLines& lines, const std::string& text) {
    // Checked first because strtod would also take "inf" or "1e5" and ignore trailing text.
    if (!isPrintedNumber(text)) lines.fail("expected a number, found \"" + text + "\"");
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace kelm
