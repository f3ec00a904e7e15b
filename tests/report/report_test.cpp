// kelm-report on real reports: the demonstration's and the end-to-end tests' golden reports.

#include <gtest/gtest.h>
#include <cairo.h>
#include <libxml/parser.h>

#include <array>
#include <cstring>

#include <regex>
#include <sstream>

#include "../support/program_run.h"
#include "common/report_table.h"
#include "programs/report/command_line.h"
#include "programs/report/figure.h"

// Fontconfig, which Cairo asks for its fonts, keeps its configuration for the life of the
// process; the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace kelm::report {
namespace {

using kelm::testing::readFile;
using kelm::testing::ScratchDirectory;
using kelm::testing::writeFile;
namespace fs = std::filesystem;

fs::path testsFolder() { return fs::path(KELM_TEST_DATA_DIR).parent_path().parent_path(); }

struct GoldenReport {
    const char* path;     // under tests/
    const char* program;
    // A result line of the report, as the number of its row: "  12:" or "  12 :" (character
    // reports) or "12 - Deleted" (ranking iterations).
    const char* resultLine;
    std::size_t linesPerRow = 1;  // the result line and the lines after it that hold its numbers
};

const GoldenReport goldenReports[] = {
    {"report/data/demo_tarven.out", "tarven", R"(^ *(\d+):)"},
    {"tarven/data/exact.expected", "tarven", R"(^ *(\d+):)"},
    {"tarven/data/polar.expected", "tarven", R"(^ *(\d+):)"},
    {"tarven/data/review.expected", "tarven", R"(^ *(\d+):)"},
    {"report/data/demo_mosket.out", "mosket", R"(^ *(\d+) :)"},
    {"mosket/data/held.expected", "mosket", R"(^ *(\d+) :)"},
    {"mosket/data/missing_moves.expected", "mosket", R"(^ *(\d+) :)"},
    {"report/data/demo_strumvel.out", "strumvel", R"(^(\d+) - Deleted)", 3},
    {"strumvel/data/tie_report.txt", "strumvel", R"(^(\d+) - Deleted)", 3},
    {"strumvel/data/weights_report.txt", "strumvel", R"(^(\d+) - Deleted)", 3},
    {"strumvel/data/review_report.txt", "strumvel", R"(^(\d+) - Deleted)", 3},  // normal deviate, constraint
    {"strumvel/data/codes_report.txt", "strumvel", R"(^(\d+) - Deleted)", 3},
    {"report/data/demo_pelmor.out", "pelmor", R"(^ +(\d+)  +\d+\.\d\d  )"},
    {"pelmor/data/model0.expected", "pelmor", R"(^ +(\d+)  +\d+\.\d\d  )"},
    {"pelmor/data/model1.expected", "pelmor", R"(^ +(\d+)  +\d+\.\d\d  )"},
    {"pelmor/data/model2.expected", "pelmor", R"(^ +(\d+)  +\d+\.\d\d  )"},
    {"pelmor/data/taxa100.expected", "pelmor", R"(^ +(\d+)  +\d+\.\d\d  )"},
    {"report/data/demo_destrimo.out", "destrimo", R"(^(Partition \d+ - WCPPTP|Between partitions))", 3},
    {"destrimo/data/two.expected", "destrimo", R"(^(Partition \d+ - WCPPTP|Between partitions))", 3},
    {"destrimo/data/five.expected", "destrimo", R"(^(Partition \d+ - WCPPTP|Between partitions))", 3},
    {"report/data/demo_golven.out", "golven", R"(^(Full data|Partition [12]|Between partitions)$)", 40},
    {"golven/data/held1.expected", "golven", R"(^(Full data|Partition [12]|Between partitions)$)", 20},
    {"golven/data/held2.expected", "golven", R"(^(Full data|Partition [12]|Between partitions)$)", 20},
    {"golven/data/held0.expected", "golven", R"(^(Full data|Partition [12]|Between partitions)$)", 20},
    {"golven/data/held3.expected", "golven", R"(^(Full data|Partition [12]|Between partitions)$)", 20},
    {"golven/data/single.expected", "golven", R"(^(Full data|Partition [12]|Between partitions)$)", 20},
    {"report/data/demo_tusko.out", "tusko", R"(^[01? ]+ +\d+ )"},
    {"tusko/data/held9.expected", "tusko", R"(^[01? ]+ +\d+ )"},
    {"tusko/data/held10.expected", "tusko", R"(^[01? ]+ +\d+ )"},
    {"report/data/demo_beska.out", "beska", R"(^( +\d+ +)?[01]+ \d+ )"},
    {"report/data/beska_primates.out", "beska", R"(^( +\d+ +)?[01]+ \d+ )"},
    {"report/data/demo_zilk.out", "zilk", R"(^[01?]+ +\d+ )"},
    {"zilk/data/columns.expected", "zilk", R"(^[01?]+ +\d+ )"},
    {"zilk/data/held.expected", "zilk", R"(^[01?]+ +\d+ )"},
    {"zilk/data/defaults.expected", "zilk", R"(^[01?]+ +\d+ )"},
};

void PrintTo(const GoldenReport& report, std::ostream* out) { *out << report.path; }

class GoldenReportTest : public ::testing::TestWithParam<GoldenReport> {};

std::vector<std::vector<std::string>> tsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : kelm::testing::lines(text)) {
        if (line.starts_with('#')) continue;
        std::vector<std::string> cells;
        std::stringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        if (line.ends_with('\t')) cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// Every row of the main table stands for one result line of the report, in order, and every
// number of the row is printed on that line (a ranking iteration's line and the two after it).
TEST_P(GoldenReportTest, MainTableHoldsTheReportsResultLinesAndTheirNumbers) {
    const std::string text = readFile(testsFolder() / GetParam().path);
    const ReadReport read = readAnyReport(text);
    EXPECT_EQ(read.program, GetParam().program);
    const auto rows = tsvRows(tableText(read.tables.at(0), read.settings));
    const auto reportLines = kelm::testing::lines(text);
    const std::regex resultLine(GetParam().resultLine);
    std::vector<std::size_t> resultAt;
    for (std::size_t i = 0; i < reportLines.size(); ++i) {
        if (std::regex_search(reportLines[i], resultLine)) resultAt.push_back(i);
    }
    ASSERT_EQ(rows.size(), resultAt.size() + 1);  // the header row
    ASSERT_GT(resultAt.size(), 0u);
    for (std::size_t r = 0; r < resultAt.size(); ++r) {
        const auto& row = rows[r + 1];
        ASSERT_EQ(row.size(), rows[0].size());
        std::string printed;
        for (std::size_t i = resultAt[r]; i < resultAt[r] + GetParam().linesPerRow && i < reportLines.size(); ++i) {
            printed += reportLines[i] + " ";
        }
        for (char& c : printed) {
            if (c == ':' || c == '=') c = ' ';
        }
        const auto printedWords = words(printed);
        // The ranking table's last column, the characters left, is counted, not printed.
        for (std::size_t c = 0; c + (read.program == "strumvel" ? 1 : 0) < row.size(); ++c) {
            for (const auto& number : words(row[c])) {
                if (!isPrintedNumber(number)) continue;
                EXPECT_NE(std::find(printedWords.begin(), printedWords.end(), number), printedWords.end())
                    << "row " << r + 1 << " column " << rows[0][c] << ": " << number << " not on line "
                    << resultAt[r] + 1;
            }
        }
    }
}

// Any report cut before its last line is refused, naming a line at or past the cut.
TEST_P(GoldenReportTest, ReportCutShortIsRefusedAtTheCut) {
    const std::string text = readFile(testsFolder() / GetParam().path);
    const auto reportLines = kelm::testing::lines(text);
    std::size_t last = reportLines.size();
    while (last > 0 && reportLines[last - 1].empty()) --last;
    for (std::size_t kept = 0; kept + 1 < last; kept += 1 + kept / 8) {
        std::string cut;
        for (std::size_t i = 0; i < kept; ++i) cut += reportLines[i] + "\n";
        try {
            readAnyReport(cut);
            ADD_FAILURE() << "a report cut after " << kept << " lines was read";
        } catch (const ReportFormatError& e) {
            EXPECT_GE(e.lineNumber(), std::min<std::size_t>(kept, 2)) << "cut after " << kept << " lines";
        }
    }
}

// Every line of a report ends with a line end: one cut inside its last line (which may have
// lost digits, or letters of a name) is refused at that line, and so is a report followed by more
// than its own lines (another report, say, appended to it).
TEST_P(GoldenReportTest, ReportCutInsideItsLastLineOrRunningOnIsRefused) {
    const std::string text = readFile(testsFolder() / GetParam().path);
    const auto reportLines = kelm::testing::lines(text);
    std::size_t last = reportLines.size();
    while (last > 0 && reportLines[last - 1].empty()) --last;
    ASSERT_GT(last, 0u);
    std::string cut;
    for (std::size_t i = 0; i + 1 < last; ++i) cut += reportLines[i] + "\n";
    cut += reportLines[last - 1].substr(0, reportLines[last - 1].size() - 1);
    const std::size_t lineCount = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::pair<std::string, std::size_t> cases[] = {{cut, last}, {text + "\n" + text, lineCount + 2}};
    for (const auto& [damaged, line] : cases) {
        try {
            readAnyReport(damaged);
            ADD_FAILURE() << "read a report refused at line " << line;
        } catch (const ReportFormatError& e) {
            EXPECT_EQ(e.lineNumber(), line) << e.what();
            if (line == last) {
                EXPECT_STREQ(e.what(), "the report ends inside this line (it has no line end)");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, GoldenReportTest, ::testing::ValuesIn(goldenReports),
                         [](const auto& test) {
                             std::string name = test.param.path;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

struct Damage {
    const char* name;
    const char* from;  // text replaced in the demonstration's TARVEN report
    const char* to;
    std::size_t line;  // the line the refusal names
};

TEST(DamagedReport, IsRefusedNamingTheLine) {
    const std::string text = readFile(testsFolder() / "report/data/demo_tarven.out");
    const Damage damages[] = {
        {"title", "TARVEN   - Le", "TARVEN  - Le", 2},
        {"number", "  3:   39      91.66", "  3:   39      9x.66", 23},
        {"missing column", "  3:   39      91.66", "  3:   91.66", 23},
        {"date line", "KELM 4.0 - ", "KELM 3.0 - ", 1},
    };
    for (const auto& damage : damages) {
        std::string damaged = text;
        damaged.replace(damaged.find(damage.from), std::string_view(damage.from).size(), damage.to);
        try {
            readAnyReport(damaged);
            ADD_FAILURE() << damage.name << ": read";
        } catch (const ReportFormatError& e) {
            EXPECT_EQ(e.lineNumber(), damage.line) << damage.name << ": " << e.what();
        }
    }
}

// A count beyond 64 bits where a report prints a whole number, or a taxon count beyond every
// program's limit, is refused like any damage, not the end of the program or all its memory.
TEST(DamagedReport, CountBeyondItsRangeIsRefused) {
    const struct {
        const char* report;
        const char* from;
        const char* to;
    } damages[] = {
        {"demo_tarven.out", "1000 random character", "99999999999999999999 random character"},
        {"demo_golven.out", "1000 random data", "99999999999999999999 random data"},
        {"demo_golven.out", "1049:4 ", "1049:4e+173 "},  // a frequency of trials
        {"demo_golven.out", "1049:4 ", "1049:99999999999999999999 "},
        {"demo_strumvel.out", "36 Compatible", "99999999999999999999 Compatible"},
        {"demo_zilk.out", "12 taxa 898", "99999999999999999999 taxa 898"},
        // More taxa than any program takes: the split columns were laid out for them, a string
        // of gigabytes.
        {"demo_tusko.out", "12 taxa 898", "1603452972 taxa 898"},
        {"demo_zilk.out", "12 taxa 898", "501 taxa 898"},
    };
    for (const auto& damage : damages) {
        std::string damaged = readFile(testsFolder() / "report/data" / damage.report);
        const auto at = damaged.find(damage.from);
        ASSERT_NE(at, std::string::npos) << damage.report;
        damaged.replace(at, std::string_view(damage.from).size(), damage.to);
        EXPECT_THROW(readAnyReport(damaged), ReportFormatError) << damage.report << ": " << damage.to;
    }
}

// Taxon names and split entries may hold any character but a blank. A cell with a '#' or a quote
// is quoted, quotes doubled, so that read.delim, read_csv (with '#' for comments) and the csv
// module keep the row whole; a tab in a split is a blank there.
TEST(Table, CellsWithCommentSignsOrQuotesAreQuoted) {
    struct Case {
        const char* report;
        const char* from;
        const char* to;
        const char* row;  // the table's row for it
    };
    const Case cases[] = {
        {"pelmor/data/model0.expected", "\n1  one\n", "\n1  one#1\n", "\n1\t\"one#1\"\t0.00\t"},
        {"pelmor/data/model0.expected", "\n2  two\n", "\n2  \"two\"\n", "\n2\t\"\"\"two\"\"\"\t0.00\t"},
        {"tusko/data/held9.expected", "\n01 00 ", "\n01\t#0 ", "\n\"01 #0\"\t0\t4\t"},
    };
    for (const auto& c : cases) {
        std::string text = readFile(testsFolder() / c.report);
        text.replace(text.find(c.from), std::string_view(c.from).size(), c.to);
        const std::string table = tableText(readAnyReport(text).tables.at(0), {});
        EXPECT_NE(table.find(c.row), std::string::npos) << c.to << " in\n" << table;
    }
}

// Rows lost from a report, or out of order, are refused: the characters of a range, the
// characters of the ranking table and the partitions are numbered one by one, the taxa ascend,
// and the split tables hold one row per split of the file.
TEST(DamagedReport, LostOrRepeatedRowsAreRefused) {
    const struct {
        const char* report;
        std::size_t first, count;  // the lines (1-based) taken out
        bool repeated;             // the lines written twice instead
        std::size_t refusedAt;
    } damages[] = {
        {"report/data/demo_tarven.out", 23, 1, false, 23},   {"report/data/demo_strumvel.out", 26, 1, false, 26},
        {"destrimo/data/five.expected", 21, 4, false, 21},   {"pelmor/data/model0.expected", 25, 1, true, 26},
        {"report/data/demo_zilk.out", 21, 1, false, 25},     {"report/data/demo_tusko.out", 22, 1, false, 26},
    };
    for (const auto& damage : damages) {
        const auto reportLines = kelm::testing::lines(readFile(testsFolder() / damage.report));
        std::string damaged;
        for (std::size_t i = 0; i < reportLines.size(); ++i) {
            const bool inside = i + 1 >= damage.first && i + 1 < damage.first + damage.count;
            if (!inside || damage.repeated) damaged += reportLines[i] + "\n";
            if (inside && damage.repeated) damaged += reportLines[i] + "\n";
        }
        try {
            readAnyReport(damaged);
            ADD_FAILURE() << damage.report << ": read";
        } catch (const ReportFormatError& e) {
            EXPECT_EQ(e.lineNumber(), damage.refusedAt) << damage.report << ": " << e.what();
        }
    }
}

bool parsesAsXml(const std::string& text) {
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "figure.svg", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool parsed = document != nullptr && xmlDocGetRootElement(document) != nullptr &&
                        std::string(reinterpret_cast<const char*>(xmlDocGetRootElement(document)->name)) == "svg";
    xmlFreeDoc(document);
    return parsed;
}

TEST(Figure, EveryFormatIsAValidFileOfItsKind) {
    for (const char* report : {"demo_tarven.out", "demo_strumvel.out", "demo_mosket.out", "demo_pelmor.out",
                               "demo_destrimo.out", "demo_golven.out", "demo_tusko.out", "demo_zilk.out",
                               "demo_beska.out"}) {
        const ReadReport read = readAnyReport(readFile(testsFolder() / "report/data" / report));
        EXPECT_TRUE(parsesAsXml(drawFigure(read.figure, FigureFormat::svg))) << report;
        EXPECT_TRUE(drawFigure(read.figure, FigureFormat::png).starts_with("\x89PNG\r\n\x1a\n")) << report;
        EXPECT_TRUE(drawFigure(read.figure, FigureFormat::pdf).starts_with("%PDF-")) << report;
    }
}

// A drawn PNG as pixels.
class Pixels {
public:
    explicit Pixels(const std::string& png) {
        struct Source {
            const std::string& bytes;
            std::size_t next;
        } source{png, 0};
        surface_ = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* data, unsigned int length) {
                auto& from = *static_cast<Source*>(closure);
                if (from.next + length > from.bytes.size()) return CAIRO_STATUS_READ_ERROR;
                std::memcpy(data, from.bytes.data() + from.next, length);
                from.next += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &source);
        cairo_surface_flush(surface_);
    }
    ~Pixels() { cairo_surface_destroy(surface_); }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // red, green, blue
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* row = cairo_image_surface_get_data(surface_) +
                                   static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4 * x, 4);
        return {static_cast<int>(pixel >> 16 & 255), static_cast<int>(pixel >> 8 & 255), static_cast<int>(pixel & 255)};
    }
    bool white(int x, int y) const { return at(x, y) == std::array<int, 3>{255, 255, 255}; }

private:
    cairo_surface_t* surface_;
};

FigurePanel panelWith(FigureSeries series) {
    FigurePanel panel;
    panel.xLabel = "x";
    panel.yLabel = "y";
    panel.series.push_back(std::move(series));
    return panel;
}

// A legend or line label longer than the room once kept for it is not cut at the right edge.
TEST(Figure, LongLegendsAreNotCut) {
    FigurePanel panel = panelWith({"reduced matrix normal deviate of the ranking", SeriesStyle::line, {0, 1, 2}, {3, 2, 1}, {}});
    panel.lines.push_back({true, 2, "a label as long as the legend above it"});
    const Pixels image(drawFigure({"", {panel}}, FigureFormat::png));
    for (int x = image.width() - 8; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) ASSERT_TRUE(image.white(x, y)) << "at " << x << ", " << y;
    }
}

// An observed count or a cutoff drawn as a line through a bar of the histogram shows over it.
TEST(Figure, ReferenceLinesShowOverBars) {
    FigurePanel panel = panelWith({"counts", SeriesStyle::bars, {4}, {9}, {}});
    panel.lines.push_back({false, 4, ""});
    const Pixels image(drawFigure({"", {panel}}, FigureFormat::png));
    const auto isBar = [&](int x, int y) { const auto c = image.at(x, y); return c[2] > 140 && c[0] < 60; };
    const int middle = image.height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (isBar(x, middle)) (first < 0 ? first : last) = x, last = x;
    }
    ASSERT_GT(last, first + 10) << "no bar found";
    int lineShown = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = (first + last) / 2 - 1; x <= (first + last) / 2 + 1; ++x) {
            if (isBar(first + 2, y) && isBar(last - 2, y) && !isBar(x, y)) ++lineShown;
        }
    }
    EXPECT_GT(lineShown, 0);
}

// DESTRIMO's bars are named by their partition, the last one "between".
TEST(Figure, PartitionBarsAreNamed) {
    const ReadReport read = readAnyReport(readFile(testsFolder() / "destrimo/data/five.expected"));
    std::vector<std::string> names;
    for (const auto& [x, name] : read.figure.panels.at(0).xTicks) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3", "4", "5", "between"}));
}

struct CommandRun {
    int status;
    std::string out, err;
};

CommandRun run(std::vector<std::string> arguments) {
    std::ostringstream out, err;
    const int status = runReport(arguments, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLine, WritesTablesAndFigureOfEachReportAndNothingForARefusedOne) {
    ScratchDirectory scratch("kelm-report");
    fs::copy_file(testsFolder() / "report/data/demo_strumvel.out", scratch / "ranking.out");
    writeFile(scratch / "cut.out", readFile(testsFolder() / "report/data/demo_tarven.out").substr(0, 900));
    writeFile(scratch / "letter.txt", "Dear colleague,\nplease find attached\n");
    writeFile(scratch / "empty.out", "");
    const auto result = run({(scratch / "ranking.out").string(), (scratch / "cut.out").string(),
                             (scratch / "letter.txt").string(), (scratch / "empty.out").string(), "--format=png"});
    EXPECT_EQ(result.status, reportRefused);
    EXPECT_TRUE(fs::exists(scratch / "ranking.tsv"));
    EXPECT_TRUE(fs::exists(scratch / "ranking.characters.tsv"));
    EXPECT_TRUE(fs::exists(scratch / "ranking.png"));
    EXPECT_NE(result.err.find("cut.out line "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("letter.txt line 2: not a report of the suite"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("empty.out line 1: the file is empty"), std::string::npos) << result.err;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.path())) ++files;
    EXPECT_EQ(files, 7u);  // the four reports and the three files of the whole one
}

TEST(Table, ATabInsideACellIsWrittenAsABlank) {
    ResultTable table;
    table.columns = {"split", "index"};
    table.addRow({"1\t0", "0"});
    EXPECT_EQ(tableText(table, {"zilk report"}), "# zilk report\nsplit\tindex\n1 0\t0\n");
}

TEST(CommandLine, NeverOverwritesAReportItReads) {
    ScratchDirectory scratch("kelm-report");
    const std::string report = readFile(testsFolder() / "report/data/demo_mosket.out");
    writeFile(scratch / "mosket.tsv", report);
    const auto result = run({(scratch / "mosket.tsv").string(), "--out", scratch.path().string()});
    EXPECT_EQ(result.status, reportRefused);
    EXPECT_EQ(readFile(scratch / "mosket.tsv"), report);
    EXPECT_FALSE(fs::exists(scratch / "mosket.svg"));
}

TEST(CommandLine, WrongCommandLinesAreUsageErrors) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"--format", "gif", "r.out"}, {"--colour", "r.out"}, {"r.out", "--out"}, {"--help=yes"}}) {
        EXPECT_EQ(run(arguments).status, reportUsage) << (arguments.empty() ? "" : arguments[0]);
    }
    EXPECT_EQ(run({"--help"}).status, reportDone);
}

}  // namespace
}  // namespace kelm::report
