#pragma once
// The report file and its frame: date line, program line, the ANALYSIS, SETTINGS and RESULTS
// sections, the closing rule. A failed write is the fatal error 101.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

class Console;

// Buffered text output to a named file; every failure (create, write, close) throws
// FatalError 101 at the given location.
class TextWriter {
public:
    // Creates (or empties) the file.
    explicit TextWriter(const std::string& name);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void write(std::string_view text);
    void line(std::string_view text = {});
    // Hands what is written so far to the file, so that a run ended at once (Control-Break)
    // leaves it there.
    void flush();
    void close();
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::FILE* file_ = nullptr;
};

struct ReportTime {
    int day = 1, month = 1, year = 2000, hour = 0, minute = 0;
    static ReportTime now();
};

// "KELM 4.0 - 21/12/2024 14:7": every number in its minimum width.
std::string reportDateLine(const ReportTime& time);

// Date line and the program's title line.
void writeReportHead(TextWriter& report, std::string_view titleLine,
                     const ReportTime& time = ReportTime::now());
// "", "*** ANALYSIS ***", "", the data file line, the header text.
void writeAnalysisSection(TextWriter& report, const std::string& dataName, int taxonCount,
                          int characterCount, const std::string& headerText);
// "", "*** SETTINGS ***", "".
void beginSettings(TextWriter& report);
// "", "*** RESULTS ***", "".
void beginResults(TextWriter& report);

// Setting lines shared by several programs.
std::string approximationLine(std::int64_t trials);
inline constexpr const char* defaultSymbolsLine = "Default symbols used";
inline constexpr const char* codesGivenLine =
    "Character interdependence as specified by integer codes";
inline constexpr const char* independentLine = "All characters are independent";
// `label` followed by " N" for each of the first `taxonCount` taxa that `taxa` marks,
// numbered from 1 ("Taxa held constant: 2 5").
std::string taxonListLine(std::string_view label, const std::vector<bool>& taxa, int taxonCount);
inline constexpr const char* missingHeldLine = "Missing entries held constant";

// The 64 hyphens that end a table report.
inline constexpr const char* closingRule =
    "----------------------------------------------------------------";

// The closing: the rule line (when `ruleLine`), the report closed, " Output written to " and
// the name, then the completion message on the console.
void closeReport(Console& console, TextWriter& report, bool ruleLine,
                 const std::string& completionMessage);

}  // namespace kelm
