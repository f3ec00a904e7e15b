/*
 * Turns saved reports into tab-separated tables and a figure. runReport parses the arguments and
 * hands each report to convertReport, which reads the file, finds the reader by title line and
 * builds the bytes of the output files in memory. The target paths are then checked against the
 * reports given and the files of earlier reports, and only after that is anything written.
 * Failures travel as exceptions: UsageError ends the run before a report is opened, while
 * RefusedReport ends one report and the loop goes on. The list `written` carries the claimed paths
 * from one report to the next.
 */
#include "programs/report/command_line.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "common/whole_file.h"
#include "programs/beska/results_report.h"
#include "programs/beska/results_report_reader.h"
#include "programs/destrimo/destrimo_report.h"
#include "programs/destrimo/destrimo_report_reader.h"
#include "programs/golven/golven_report.h"
#include "programs/golven/golven_report_reader.h"
#include "programs/mosket/mosket_report.h"
#include "programs/mosket/mosket_report_reader.h"
#include "programs/pelmor/pelmor_report.h"
#include "programs/pelmor/pelmor_report_reader.h"
#include "programs/report/figure.h"
#include "programs/strumvel/ranking_report.h"
#include "programs/strumvel/ranking_report_reader.h"
#include "programs/tarven/tarven_report.h"
#include "programs/tarven/tarven_report_reader.h"
#include "programs/tusko/tusko_report.h"
#include "programs/tusko/tusko_report_reader.h"
#include "programs/zilk/zilk_report.h"
#include "programs/zilk/zilk_report_reader.h"

namespace kelm::report {

namespace {

// Thrown while the arguments are parsed; runReport turns it into the status reportUsage with a
// hint at --help.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A report that cannot be read, or whose files cannot be written.
struct RefusedReport : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The title is a view that owns no text, so an entry must name a constant that lives as long as
// the table does.
struct ReaderEntry {
    std::string_view titleLine;
    ReadReport (*read)(std::string_view);
};

// The readers, by the title line that their program writes under the date.
const ReaderEntry readers[] = {
    {tarven::reportTitle, tarven::readTarvenReport},
    {ranking_layout::titleLine, readRankingReport},
    {mosket::reportTitle, mosket::readMosketReport},
    {pelmor::reportTitle, pelmor::readPelmorReport},
    {destrimo::reportTitle, destrimo::readDestrimoReport},
    {golven::reportTitle, golven::readGolvenReport},
    {tusko::reportTitle, tusko::readTuskoReport},
    {zilk::reportTitle, zilk::readZilkReport},
    {beska::resultsTitleLine, beska::readResultsReport},
};

struct Options {
    std::vector<std::string> reports;
    // `format` picks the drawing surface and `formatName` the file extension: set them together,
    // or a file's name and its bytes disagree.
    FigureFormat format = FigureFormat::svg;
    std::string formatName = "svg";
    std::string outDirectory;  // empty: beside each report
    bool help = false, version = false;
};

// Matches exactly, so "SVG" is refused. Because every other name throws, an accepted name can
// serve as the extension as it stands.
FigureFormat formatNamed(const std::string& name) {
    if (name == "svg") return FigureFormat::svg;
    if (name == "png") return FigureFormat::png;
    if (name == "pdf") return FigureFormat::pdf;
    throw UsageError("--format takes svg, png or pdf, not " + name);
}

// Options and reports may be mixed in any order, and a repeated option keeps its last value. An
// argument that does not begin with "--" is a report path, apart from -h.
Options parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string a = arguments[i];
        std::string value;
        bool hasValue = false;
        // Split at the first '=' only: --out=a=b gives the option --out and the value a=b. A
        // report path that holds a '=' but has no leading dashes stays whole.
        if (a.starts_with("--") && a.find('=') != std::string::npos) {
            value = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            hasValue = true;
        }
        if (a == "--format" || a == "--out") {
            if (!hasValue) {
                if (i + 1 == arguments.size()) throw UsageError(a + " needs a value");
                // Stepping i here keeps the value from being read again as a report path in the
                // next round.
                value = arguments[++i];
            }
            if (a == "--format") {
                options.format = formatNamed(value);
                options.formatName = value;
            } else {
                // An empty outDirectory stands for "beside each report", so an empty value would
                // silently mean the default.
                if (value.empty()) throw UsageError("--out needs a directory");
                options.outDirectory = value;
            }
        } else if (hasValue) {
            // Tested ahead of the remaining option names, so --help=x is refused and not read as
            // --help.
            throw UsageError(a + " takes no value");
        } else if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else if (a.starts_with("--")) {
            throw UsageError("unknown option " + a);
        } else {
            options.reports.push_back(a);
        }
    }
    // Checked after the loop because --help or --version may follow anywhere, and neither needs a
    // report.
    if (!options.help && !options.version && options.reports.empty()) throw UsageError("no report given");
    return options;
}

std::string readFile(const std::string& path) {
    if (std::filesystem::is_directory(path)) throw RefusedReport(path + " is a directory, not a report");
    // A device such as /dev/zero would be read without end; a pipe ends.
    std::error_code error;
    const auto type = std::filesystem::status(path, error).type();
    // A path whose status cannot be had, such as a missing file, passes here and is refused below
    // as one that cannot be opened.
    if (!error && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::fifo)
        throw RefusedReport(path + " is not a regular file, not a report");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RefusedReport("cannot open " + path);
    std::ostringstream text;
    // An empty file inserts nothing and only sets the fail bit of `text`; str() still returns an
    // empty string, for which readAnyReport has its own message.
    text << in.rdbuf();
    return text.str();
}

// Strips blanks only, tabs stay. For "  a b " start is 2 and end is 4, so three characters from 2
// give "a b"; a line of blanks gives an empty string.
std::string trimmed(const std::string& line) {
    const std::size_t start = line.find_first_not_of(' ');
    const std::size_t end = line.find_last_not_of(' ');
    return start == std::string::npos ? std::string() : line.substr(start, end - start + 1);
}

// One output held complete in memory, so that a report's whole set exists before the first byte
// goes to disk.
struct OutputFile {
    std::filesystem::path path;
    std::string bytes;
};

// The files one report gives: its tables and its figure, named after the report.
std::vector<OutputFile> outputsOf(const std::string& reportPath, const ReadReport& read,
                                  const Options& options) {
    const std::filesystem::path source(reportPath);
    const std::filesystem::path directory =
        options.outDirectory.empty() ? source.parent_path() : std::filesystem::path(options.outDirectory);
    // Only the last extension goes: run.1.txt gives run.1.tsv. A report named without a directory
    // has an empty parent path, and its files land in the current directory.
    const std::string name = source.stem().string();
    std::vector<std::string> comments = {read.program + " report " + source.filename().string()};
    for (const auto& line : read.settings) {
        if (!trimmed(line).empty()) comments.push_back(trimmed(line));
    }
    std::vector<OutputFile> files;
    for (std::size_t i = 0; i < read.tables.size(); ++i) {
        const ResultTable& table = read.tables[i];
        // A suffix "frequencies" gives run.frequencies.tsv, an empty one run.tsv. The tables of
        // one report need different suffixes, since refuseOverwriting compares only with the files
        // of earlier reports.
        const std::string file = name + (table.suffix.empty() ? "" : "." + table.suffix) + ".tsv";
        // The settings go above the first table only; further tables carry just the line that
        // names the program and the report.
        files.push_back({directory / file, tableText(table, i == 0 ? comments : std::vector<std::string>{comments[0]})});
    }
    // Drawn before anything is written, so a figure that fails refuses the report's tables too.
    try {
        files.push_back({directory / (name + "." + options.formatName), drawFigure(read.figure, options.format)});
    } catch (const std::runtime_error& e) {
        throw RefusedReport(reportPath + ": " + e.what());
    }
    return files;
}

// Checks the whole set before claiming any of it. `reports` holds every report of the command
// line, so one still waiting to be read is protected as well.
void refuseOverwriting(const std::vector<std::string>& reports, const std::vector<OutputFile>& files,
                       std::vector<std::filesystem::path>& written) {
    for (const auto& file : files) {
        std::error_code error;
        for (const auto& report : reports) {
            // Compares the files on disk, not the spelling, so a link to a report is recognised. A
            // target that does not exist yet gives false, having nothing to overwrite.
            if (std::filesystem::equivalent(report, file.path, error)) {
                throw RefusedReport(file.path.string() + " would overwrite the report " + report);
            }
        }
        for (const auto& earlier : written) {
            // With one --out, a/run.txt and b/run.txt both lead to run.tsv; the second report is
            // refused instead of replacing the first one's table.
            if (earlier == file.path) {
                throw RefusedReport(file.path.string() + " is written for an earlier report already");
            }
        }
    }
    // Added only once the set has passed, so a report refused here claims no names from later
    // ones.
    for (const auto& file : files) written.push_back(file.path);
}

// The steps that can refuse the report by its content or names come first; the output directory is
// made only after them, so such a report leaves no empty directory behind.
void convertReport(const std::string& path, const Options& options,
                   std::vector<std::filesystem::path>& written, std::ostream& out) {
    const std::string text = readFile(path);
    ReadReport read;
    try {
        read = readAnyReport(text);
    } catch (const ReportFormatError& e) {
        throw RefusedReport(path + " line " + std::to_string(e.lineNumber()) + ": " + e.what());
    }
    const std::vector<OutputFile> files = outputsOf(path, read, options);
    refuseOverwriting(options.reports, files, written);
    if (!options.outDirectory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.outDirectory, error);
        // The error is tested and not the return value, which is false also when the directory
        // exists already.
        if (error) throw RefusedReport("cannot create " + options.outDirectory + ": " + error.message());
    }
    // Holds the files written whole: if the second of three fails, the first alone is listed here
    // and removed.
    std::vector<std::filesystem::path> done;
    try {
        for (const auto& file : files) {
            writeWhole(file.path.string(), file.bytes);
            done.push_back(file.path);
        }
    } catch (const WholeFileError& e) {
        // The report's files come as a set: none is left when one cannot be written.
        for (const auto& file : done) {
            // A failed removal is passed over so that the message tells of the write that failed.
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
        throw RefusedReport(e.what());
    }
    // Printed after the last write, so that no line names a file that was taken away again.
    for (const auto& file : files) out << "Written " << file.path.string() << '\n';
}

}  // namespace

// Printed exactly as laid out here, so line breaks and column positions in the source are those of
// the output. The exit statuses listed must agree with the constants in the header.
std::string usageText() {
    return R"(Usage:
  kelm-report REPORT... [--format svg|png|pdf] [--out DIR]
  kelm-report --help | --version

Reads reports of the suite's programs (the program is recognised from the report's title line)
and writes for each report, named after it without its extension:
  NAME.tsv          the results table: a header row of named columns, one row per result line
                    of the report, the numbers as printed; the report's data file, header text
                    and settings as '#' lines above it
  NAME.SUFFIX.tsv   a further table where the report has one
  NAME.svg          the figure (or NAME.png, NAME.pdf)

  program   rows of NAME.tsv      figure
  tarven    characters            Le Quesne probability per character, 0.05 level
  mosket    characters            Le Quesne probability per character, 0.05 level and the
                                  report threshold
  strumvel  ranking iterations    characters left and reduced matrix statistic per
            (NAME.characters.tsv: iteration, the compatible core set marked
            the first-pass table)
  pelmor    taxa                  incompatibilities caused per taxon against the random
                                  mean (or the second-order mean), P <= 0.05 marked
  destrimo  partitions, then the   observed within and between counts against their
            between row           random means, PPTP <= 0.05 marked
  golven    sections (NAME.       per section, the random nesting counts as a histogram
            frequencies.tsv: the  with the observed count and the 95% cutoff
            frequency tables)
  tusko     splits                nesting count against its random mean per split, and
                                  the SNPTPs
  zilk      splits                conflict and support against their random means per
                                  split, and the PTPs
  beska     splits                support and conflict per split, and the SSPTPs and
                                  SCPTPs

The tables read as they stand with R's read.delim(f, comment.char = "#") and pandas'
read_csv(f, sep="\t", comment="#"); read a split column as text to keep its leading zeros.
Files are written whole or not at all; an existing file of that name is replaced, but never a
report given on the command line.

Options:
  --format F    svg (default), png or pdf
  --out DIR     write into DIR (created when missing) instead of beside each report
Options may also be written --format=F, --out=DIR.

Exit status: 0 every report converted, 1 a report refused (the reason on standard error; the
others are still converted), 2 wrong command line.
)";
}

// The title must match an entry exactly. The chosen reader gets the whole text again, including
// the lines before the title.
ReadReport readAnyReport(std::string_view text) {
    const std::string title = reportTitleLine(text);
    for (const auto& reader : readers) {
        if (title == reader.titleLine) return reader.read(text);
    }
    if (text.empty()) throw ReportFormatError(1, "the file is empty, not a report");
    throw ReportFormatError(2, "not a report of the suite: its second line names no program of KELM 4.0");
}

namespace {

// A cell as a field of the table. Taxon names and split entries may hold any character but a
// blank: one with a quote or the comment sign is quoted (quotes doubled), as read.delim, read_csv
// and Python's csv module read it; unquoted, a '#' would end the row there.
std::string tableField(const std::string& cell) {
    // a#b becomes "a#b" and a"b becomes "a""b". Tabs are not looked for, because tableText has
    // replaced them before it calls this.
    if (cell.find_first_of("\r\n\"#") == std::string::npos) return cell;
    std::string field = "\"";
    for (const char c : cell) field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

}  // namespace

// The comment lines are written unquoted, so none may contain a line break: the rest would be read
// as a row. The header passes through the same lambda as the rows and is quoted alike.
std::string tableText(const ResultTable& table, const std::vector<std::string>& comments) {
    std::string text;
    for (const auto& line : comments) text += "# " + line + "\n";
    const auto row = [&text](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) text += '\t';
            // A split may leave a taxon out with a tab, which would end the cell: it is
            // written as a blank, which leaves the taxon out as well.
            std::string cell = cells[i];
            std::replace(cell.begin(), cell.end(), '\t', ' ');
            text += tableField(cell);
        }
        text += '\n';
    };
    row(table.columns);
    for (const auto& cells : table.rows) row(cells);
    return text;
}

// Help is tested before version, so it wins when both are given, and either one leaves any reports
// unread.
int runReport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = parseArguments(arguments);
    } catch (const UsageError& e) {
        err << "kelm-report: " << e.what() << "\n(kelm-report --help shows how to use it)\n";
        return reportUsage;
    }
    if (options.help) {
        out << usageText();
        return reportDone;
    }
    if (options.version) {
        out << "kelm-report (KELM 4.0)\n";
        return reportDone;
    }
    int status = reportDone;
    std::vector<std::filesystem::path> written;
    for (const auto& path : options.reports) {
        try {
            convertReport(path, options, written, out);
        } catch (const RefusedReport& e) {
            err << "kelm-report: " << e.what() << "; nothing written for it\n";
            // Never set back: if the second of three reports is refused, the first and third are
            // still converted and the result is reportRefused.
            status = reportRefused;
        }
    }
    return status;
}

}  // namespace kelm::report
