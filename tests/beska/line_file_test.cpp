// Line-by-line reading of the large files of the procedure through its own buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/beska/beska_files.h"
#include "tests/support/program_run.h"

namespace {

using namespace kelm::testing;

// CR LF and LF line ends, an empty line, a line longer than the buffer of a megabyte (it
// grows), a last line without a line end; rewind starts again.
TEST(BeskaLineFile, LinesAcrossTheBufferAsTheyStand) {
    const ScratchDirectory dir("kelm-beska-lines");
    const std::string longLine(3 << 20, 'A');
    const std::vector<std::string> expected = {"12 3", "", "AC?G", longLine, "last"};
    writeFile(dir / "file.tmp", "12 3\r\n\nAC?G\n" + longLine + "\r\nlast");
    kelm::beska::LineFile file((dir / "file.tmp").string());
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& line : expected) {
            const auto read = file.nextLine();
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, line);
        }
        EXPECT_FALSE(file.nextLine().has_value());
        file.rewind();
    }
}

}  // namespace
