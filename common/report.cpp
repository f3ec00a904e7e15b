/*
 * Builds the text report and its fixed frame on a stdio file. A report is written from top to
 * bottom: head, analysis section, settings, results, then closeReport, which ends the file and
 * tells the user. TextWriter owns the file handle; a null handle marks it closed, after which
 * write and flush throw while close does nothing.
 */
#include "common/report.h"

#include <ctime>

#include "common/console.h"
#include "common/errors.h"

namespace kelm {

TextWriter::TextWriter(const std::string& name) : name_(name) {
    file_ = std::fopen(name.c_str(), "wb");
    if (file_ == nullptr) throw FatalError(writeFailed, "create " + name);
}

TextWriter::~TextWriter() {
    // May run while an exception unwinds, so a failed close is not reported here; only close()
    // does that.
    if (file_ != nullptr) std::fclose(file_);
}

void TextWriter::write(std::string_view text) {
    if (file_ == nullptr) throw FatalError(writeFailed, "write " + name_);
    if (text.empty()) return;  // an empty view may hold no buffer at all, and fwrite needs one
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        throw FatalError(writeFailed, "write " + name_);
    }
}

void TextWriter::line(std::string_view text) {
    write(text);
    write("\n");
}

void TextWriter::flush() {
    if (file_ == nullptr || std::fflush(file_) != 0) throw FatalError(writeFailed, "write " + name_);
}

void TextWriter::close() {
    if (file_ == nullptr) return;
    std::FILE* file = file_;
    // Cleared before anything can throw, so the destructor does not close the same handle again.
    file_ = nullptr;
    // Read before fclose ends the stream; it brings up an earlier write error that fclose alone
    // may not return.
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) throw FatalError(writeFailed, "close " + name_);
}

ReportTime ReportTime::now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm counts months from 0 and years from 1900.
    return ReportTime{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                      local.tm_min};
}

std::string reportDateLine(const ReportTime& time) {
    // readReportHead looks for the prefix up to the hyphen and its blank, so the two must change
    // together.
    return "KELM 4.0 - " + std::to_string(time.day) + "/" + std::to_string(time.month) + "/" +
           std::to_string(time.year) + " " + std::to_string(time.hour) + ":" +
           std::to_string(time.minute);
}

void writeReportHead(TextWriter& report, std::string_view titleLine, const ReportTime& time) {
    report.line(reportDateLine(time));
    report.line(titleLine);
}

void writeAnalysisSection(TextWriter& report, const std::string& dataName, int taxonCount,
                          int characterCount, const std::string& headerText) {
    report.line();
    report.line("*** ANALYSIS ***");
    report.line();
    // taxonCountOf reads the count back as the number before the word "taxa".
    report.line(dataName + " " + std::to_string(taxonCount) + " taxa " +
                std::to_string(characterCount) + " characters ");
    report.line(headerText);
}

void beginSettings(TextWriter& report) {
    report.line();
    report.line("*** SETTINGS ***");
    report.line();
}

void beginResults(TextWriter& report) {
    report.line();
    report.line("*** RESULTS ***");
    report.line();
}

std::string approximationLine(std::int64_t trials) {
    return "Approximation by " + std::to_string(trials) + " random character permutations";
}

std::string taxonListLine(std::string_view label, const std::vector<bool>& taxa, int taxonCount) {
    std::string line(label);
    for (int t = 0; t < taxonCount; ++t) {
        if (!taxa[static_cast<std::size_t>(t)]) continue;
        line += ' ';
        line += std::to_string(t + 1);
    }
    return line;
}

void closeReport(Console& console, TextWriter& report, bool ruleLine,
                 const std::string& completionMessage) {
    if (ruleLine) report.line(closingRule);
    // Closed before the messages, so a failure throws and the console does not claim a written
    // report.
    report.close();
    console.clearMessageWindow();
    console.writeLine(" Output written to " + report.name());
    console.writeLine(completionMessage);
}

}  // namespace kelm
