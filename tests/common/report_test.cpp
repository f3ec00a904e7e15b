/*
 * Checks the text of a report file and what the console says when it is closed. A TextWriter takes
 * the head, the sections and the single lines in the order of the calls, and closeReport ends the
 * file and names it on the console. Failed writes are provoked with a process-wide file size limit
 * that lasts only for one scope.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "common/errors.h"
#include "common/program_variant.h"
#include "common/report.h"
#include "scripted_console.h"

namespace kelm {
namespace {

using testing::InTemporaryDirectory;
using testing::ScriptedConsole;
using testing::readFile;
using testing::writeFile;

TEST(ReportDateLine, WritesEveryNumberInItsMinimumWidth) {
    EXPECT_EQ(reportDateLine({21, 12, 2024, 14, 7}), "KELM 4.0 - 21/12/2024 14:7");
    EXPECT_EQ(reportDateLine({3, 7, 1999, 9, 5}), "KELM 4.0 - 3/7/1999 9:5");
    EXPECT_EQ(reportDateLine({1, 1, 2000, 0, 0}), "KELM 4.0 - 1/1/2000 0:0");
    EXPECT_EQ(reportDateLine({31, 10, 2031, 23, 59}), "KELM 4.0 - 31/10/2031 23:59");
}

class Report : public InTemporaryDirectory {};

TEST_F(Report, HasTheFrameOfHeadSectionsAndClosingRule) {
    {
        ScriptedConsole s("");
        TextWriter report("out.txt");
        writeReportHead(report, "TARVEN   - Le Quesne probabilities", {21, 12, 2024, 14, 7});
        // The title keeps its leading blank and gets a line of its own in the file.
        writeAnalysisSection(report, "data.dat", 12, 30, " my data");
        beginSettings(report);
        report.line(approximationLine(1000));
        report.line(independentLine);
        beginResults(report);
        report.line("results");
        closeReport(s.console, report, true, tarvenVariant().completionMessage);
        // The completion message goes to the console only; the file ends with the rule.
        EXPECT_EQ(s.transcript(),
                  " Output written to out.txt\n KELM 4.0 - TARVEN Analysis Complete\n");
    }
    EXPECT_EQ(readFile("out.txt"),
              "KELM 4.0 - 21/12/2024 14:7\n"
              "TARVEN   - Le Quesne probabilities\n"
              "\n*** ANALYSIS ***\n\n"
              "data.dat 12 taxa 30 characters \n"
              " my data\n"
              "\n*** SETTINGS ***\n\n"
              "Approximation by 1000 random character permutations\n"
              "All characters are independent\n"
              "\n*** RESULTS ***\n\n"
              "results\n"
              "----------------------------------------------------------------\n");
}

TEST_F(Report, StartsAnExistingFileAnewAndMayEndWithoutTheRule) {
    // Longer than the new report, so any old text left in place would show up behind it.
    writeFile("out.txt", "an older, longer report\n");
    ScriptedConsole s("");
    TextWriter report("out.txt");
    report.line("short");
    closeReport(s.console, report, false, "done");
    EXPECT_EQ(readFile("out.txt"), "short\n");
}

// While one lives, a file may not grow beyond `bytes`: a longer write fails as on a full disk.
// (No device file is needed, so the test cannot leave a file where a device belongs.)
class FileSizeLimit {
public:
    // The signal is ignored before the limit is set, because its default action would end the
    // process instead of letting the write fail.
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit goes down; with the hard limit kept, an unprivileged process may
        // raise it again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the old handler returns, so the default action never meets
        // the lowered limit.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int);
};

TEST_F(Report, AFailedWriteIsFatalError101) {
    EXPECT_THROW(TextWriter("no/such/folder/out.txt"), FatalError);
    try {
        // Declared before the writer, so it is destroyed after it and the limit still holds while
        // the writer is cleaned up.
        const FileSizeLimit limit(1000);
        TextWriter full("out.txt");
        full.line(std::string(100000, 'x'));
        // Buffered text may reach the file only here, so the error may come from line() or from
        // close().
        full.close();
        FAIL() << "a write to a full disk was reported as done";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code, 101);
        // rfind from position 0 finds the prefix only at the very start of the message.
        EXPECT_EQ(std::string(error.what()).rfind("Runtime error 101 at ", 0), 0u);
        EXPECT_EQ(std::string(error.what()).back(), '.');
    }
}

}  // namespace
}  // namespace kelm
