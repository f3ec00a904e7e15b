// GOLVEN run as a user runs it, reports compared with files worked out by hand.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"

namespace {

using namespace kelm::testing;

// GoogleTest builds the fixture anew for each test, so tests share no files, while the runs within
// one test work in the same scratch directory.
class GolvenRun : public ::testing::Test {
protected:
    ProgramRun run(const std::string& answers, const std::string& environment = "KELM_SEED=5") {
        return runInDirectory(scratch_.path(), "golven", answers, environment);
    }
    std::string file(const std::string& name) const { return readFile(scratch_ / name); }

    ScratchDirectory scratch_{"kelm-golven"};
};

TEST_F(GolvenRun, HandWorkedReports) {
    struct Case {
        const char* data;
        // One answer a line: data file, report file, number of trials, y or n, then the treatment
        // from 0 to 3; the run on single.dat gets only the first three.
        const char* answers;
        const char* expected;
    };
    // Every taxon held: each trial gives the data's counts. Characters 3 and 4 form a complex;
    // character 5 has a single '1'; partitions 11222.
    const Case cases[] = {
        {"held.dat", "held.dat\nout.txt\n100\nn\n0\n", "held0.expected"},
        {"held.dat", "held.dat\nout.txt\n9\ny\n1\n", "held1.expected"},
        {"held.dat", "held.dat\nout.txt\n10\nn\n2\n", "held2.expected"},
        {"held.dat", "held.dat\nout.txt\n99\nn\n3\n", "held3.expected"},
        // The counts on two lines: the rows start after the header text's line.
        {"single.dat", "single.dat\nout.txt\n7\n", "single.expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        scratch_.copyTestData(c.data);
        // All cases write to out.txt in one directory; without this a run that wrote nothing could
        // be compared with the report of the case before.
        fs::remove(scratch_ / "out.txt");
        const ProgramRun r = run(c.answers);
        ASSERT_EQ(r.status, 0) << r.console << r.errors;
        expectReport(file("out.txt"), c.expected);
        const auto console = lines(r.console);
        // Stops the test here on shorter output, where size() - 2 would wrap around and index out
        // of range.
        ASSERT_GE(console.size(), 2u);
        EXPECT_EQ(console[console.size() - 2], " Output written to out.txt");
        EXPECT_EQ(console.back(), " KELM 4.0 - GOLVEN analysis complete");
        EXPECT_FALSE(fs::exists(scratch_ / "temp.del"));
    }
}

TEST_F(GolvenRun, DialogueAndMenuRefusals) {
    scratch_.copyTestData("held.dat");
    // Answers in order: the data file; temp.del and held.dat, both refused as report names, then
    // out.txt; 3 trials; x refused, then n; 4, an empty line and 1.5 refused by the menu, then 2,
    // which holds partition 1.
    const ProgramRun r = run("held.dat\ntemp.del\nheld.dat\nout.txt\n3\nx\nn\n4\n\n1.5\n2\n");
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    for (const char* text : {"File temp.del cannot be created, try again", "File held.dat cannot be created, try again",
                             "You must enter (y)es or (n)o - use lower case",
                             "Partition detected - Select Treatment\n     0 - Ignore\n"
                             "     1 - Randomly permute both partitions \n     2 - Hold Partition 1 constant\n"
                             "     3 - Hold Partition 2 constant\nEnter your selection : "}) {
        EXPECT_NE(r.console.find(text), std::string::npos) << text;
    }
    std::size_t refusals = 0;
    // Each comparison adds 0 or 1, so only whole lines equal to the message count.
    for (const auto& line : lines(r.console)) refusals += line == "You must enter an integer: 0, 1, 2 or 3";
    EXPECT_EQ(refusals, 3u);  // 4, an empty line, 1.5
    EXPECT_NE(file("out.txt").find("Partition 1 held constant"), std::string::npos);
}

TEST_F(GolvenRun, SameReportOnAnyNumberOfThreads) {
    // Random data over two words of taxa, with missing entries held and a complex.
    std::string data = "70 12 random\n";
    // Unsigned arithmetic wraps modulo 2^32, so this start gives the same matrix on every run. The
    // first step makes x 3429651764; shifted right by 16 that is 52332, r is 2 and the first state
    // '?'.
    std::uint32_t x = 7;
    for (int t = 0; t < 70; ++t) {
        // Every ninth taxon from 0 to 63 gets the mark, eight in all.
        data += (t % 9 == 0 ? "t*" : "t") + std::to_string(t) + " ";
        for (int c = 0; c < 12; ++c) {
            x = x * 1103515245u + 12345u;
            const auto r = (x >> 16) % 10;
            data += r < 7 ? '?' : r < 9 ? '1' : '0';  // mostly missing: nested pairs happen by chance
        }
        data += '\n';
    }
    // Characters 9 to 11 share code 9 and form the complex, which lies wholly in partition 2.
    data += "codes\n1 2 3 4 5 6 7 8 9 9 9 12\nparts\n111111222222\n";
    writeFile(scratch_ / "r.dat", data);
    // The two runs differ only in thread count and in report name, so that both reports remain for
    // the comparison.
    const ProgramRun one = run("r.dat\none.txt\n300\ny\n1\n", "KELM_SEED=8 KELM_THREADS=1");
    const ProgramRun many = run("r.dat\nmany.txt\n300\ny\n1\n", "KELM_SEED=8 KELM_THREADS=5");
    ASSERT_EQ(one.status, 0) << one.console << one.errors;
    ASSERT_EQ(many.status, 0) << many.console << many.errors;
    EXPECT_EQ(afterFirstLine(file("one.txt")), afterFirstLine(file("many.txt")));
    EXPECT_NE(one.console.find("Running iteration:300\nSumming\n"), std::string::npos) << one.console;
    EXPECT_NE(file("one.txt").find("Normal Deviate"), std::string::npos);
}

}  // namespace
