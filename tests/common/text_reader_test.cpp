/*
 * Checks how TextReader takes numbers, characters and lines from a text held in memory or opened
 * from a file. All reads share one position: numbers skip white space, line ends included, and
 * stop right after their last character, while line reads go on from there. The end of the text is
 * no error but gives zeros, empty lines and a fixed character code. Text that is not a number
 * raises a FatalError.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/errors.h"
#include "common/text_reader.h"
#include "tests/support/program_run.h"

namespace kelm {
namespace {

TEST(TextReader, IntegersSkipBlanksTabsAndLineEnds) {
    TextReader reader(" 12\t\t30\r\n\n  -7\n+4");
    EXPECT_EQ(reader.readInteger("test"), 12);
    EXPECT_EQ(reader.readInteger("test"), 30);
    EXPECT_EQ(reader.readInteger("test"), -7);
    EXPECT_EQ(reader.readInteger("test"), 4);
}

TEST(TextReader, ANumberReadAtTheEndIsZeroAndACharacterIsCode26) {
    // After the 5 only white space is left. The next number read passes over all of it and finds
    // the end, so the character reads that follow see no line end any more.
    TextReader reader("5 \r\n \t\n");
    EXPECT_EQ(reader.readInteger("test"), 5);
    EXPECT_EQ(reader.readInteger("test"), 0);
    EXPECT_EQ(reader.readReal("test"), 0.0);
    EXPECT_EQ(reader.readChar(), endOfFileChar);
    EXPECT_EQ(reader.readChar(), endOfFileChar);
    EXPECT_EQ(reader.peek(), endOfFileChar);
    EXPECT_EQ(endOfFileChar, 26);

    TextReader empty("");
    // The end of the text counts as a line end too, so a loop that runs up to the line end stops
    // in an empty file.
    EXPECT_TRUE(empty.atLineEnd());
    EXPECT_EQ(empty.readLine(), "");
    EXPECT_EQ(empty.readInteger("test"), 0);
}

TEST(TextReader, TextThatIsNotANumberIsError106AtTheGivenPlace) {
    // The whole word must be a number: "12abc" is not read as 12, nor "2.5" as 2. The last case is
    // too large even for 64 bits.
    for (const char* text : {"abc", "12abc", "2.5", "+-5", "-", "99999999999999999999"}) {
        TextReader reader(text);
        try {
            reader.readInteger("matrix row 3");
            ADD_FAILURE() << "read \"" << text << "\" as an integer";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, 106);
            EXPECT_STREQ(error.what(), "Runtime error 106 at matrix row 3.");
        }
    }
    // Includes forms the C library's own parser accepts, "nan", "inf" and "0x10", and values
    // beyond the range of a double, which must not turn into infinity.
    for (const char* text : {"x", "1.5.2", "nan", "inf", "0x10", "1e", "--1", "1e999", "-1e400"}) {
        TextReader reader(text);
        EXPECT_THROW(reader.readReal("reals"), FatalError) << text;
    }
}

TEST(TextReader, ReadsRealsInTheFilesForms) {
    TextReader reader(" 4.0000000000E-01\t 3.00000000000000E+0000\n-1.5 7 .25 2e3");
    EXPECT_DOUBLE_EQ(reader.readReal("r"), 0.4);
    EXPECT_DOUBLE_EQ(reader.readReal("r"), 3.0);
    EXPECT_DOUBLE_EQ(reader.readReal("r"), -1.5);
    EXPECT_DOUBLE_EQ(reader.readReal("r"), 7.0);
    EXPECT_DOUBLE_EQ(reader.readReal("r"), 0.25);
    EXPECT_DOUBLE_EQ(reader.readReal("r"), 2000.0);
}

TEST(TextReader, CrLfAndLfBothEndALine) {
    for (const char* text : {"ab\r\ncd\r\n\r\nlast", "ab\ncd\n\nlast"}) {
        TextReader reader(text);
        EXPECT_EQ(reader.readChar(), 'a');
        EXPECT_EQ(reader.peek(), 'b');
        EXPECT_EQ(reader.readChar(), 'b');
        EXPECT_TRUE(reader.atLineEnd());
        // Neither atLineEnd nor peek moves the reader, so the line end is still there for readChar
        // to take.
        EXPECT_EQ(reader.peek(), '\n');
        EXPECT_EQ(reader.readChar(), '\n');  // CR LF reads as one line end
        EXPECT_EQ(reader.readLine(), "cd");
        EXPECT_EQ(reader.readLine(), "");
        EXPECT_EQ(reader.readLine(), "last");
        EXPECT_TRUE(reader.atEnd());
    }
    TextReader lone("a\rb\r");  // a CR inside a line is text; one at the very end ends it
    // readToLineEnd leaves the line end unread, unlike readLine; the next readChar returns it.
    EXPECT_EQ(lone.readToLineEnd(), "a\rb");
    EXPECT_EQ(lone.readChar(), '\n');
    EXPECT_TRUE(lone.atEnd());
}

TEST(TextReader, ReadsTheRestOfALineWithinALengthAndRewinds) {
    TextReader reader("12 30 my data\r\nnext line\n");
    EXPECT_EQ(reader.readInteger("h"), 12);
    EXPECT_EQ(reader.readInteger("h"), 30);
    // The length counts the blank left after 30, so four characters give " my " and the next call
    // continues with "data".
    EXPECT_EQ(reader.readToLineEnd(4), " my ");
    EXPECT_EQ(reader.readToLineEnd(), "data");
    // Takes the line end that readToLineEnd left; without it the next readLine would return an
    // empty line.
    reader.skipLine();
    EXPECT_EQ(reader.readLine(), "next line");
    EXPECT_TRUE(reader.atEnd());
    reader.rewind();
    EXPECT_EQ(reader.readLine(), "12 30 my data");
}

// The rest of a line seen without reading it: what readToLineEnd would read.
TEST(TextReader, RestOfALineEndsWhereReadingItWould) {
    for (const std::string text : {"AC\r\nG", "A\rC\n", "A\r\r\n", "AC\r", "AC", "\nAC", ""}) {
        TextReader reader(text);
        // Must come before the read it is compared with: it looks ahead from the current position
        // and does not move it.
        const std::string_view seen = reader.restOfLine();
        EXPECT_EQ(seen, reader.readToLineEnd()) << text;
        EXPECT_TRUE(reader.atLineEnd()) << text;
    }
}

TEST(TextReader, OpensAFileByNameAndRefusesAMissingOne) {
    const testing::ScratchDirectory scratch("kelm-text-reader");
    const std::string path = (scratch / "data.dat").string();
    {
        // Binary mode writes the CR LF pairs unchanged on any system.
        std::ofstream out(path, std::ios::binary);
        out << "3 4 title\r\n0101\r\n";
    }
    auto reader = TextReader::open(path);
    // Stops the test here if the file did not open, since the lines below use the reader's value.
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->name(), path);
    EXPECT_EQ(reader->readInteger("h"), 3);
    EXPECT_EQ(reader->readInteger("h"), 4);
    EXPECT_EQ(reader->readLine(), " title");
    EXPECT_EQ(reader->readLine(), "0101");
    // Removing the file gives the missing-file case and also frees the name for the link made
    // below, which could not be created over an existing file.
    std::remove(path.c_str());
    EXPECT_FALSE(TextReader::open(path).has_value());
    // A directory opens on this system, but it is no file to read; a device would be read
    // without end, even through a link.
    EXPECT_FALSE(TextReader::open(scratch.path().string()).has_value());
    EXPECT_FALSE(TextReader::open("/dev/zero").has_value());
    std::filesystem::create_symlink("/dev/zero", path);
    EXPECT_FALSE(TextReader::open(path).has_value());
}

}  // namespace
}  // namespace kelm
