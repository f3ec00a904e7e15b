/*
 * Compares the start banner of each program with a table of expected texts and positions. The main
 * test takes the margin off every line, then checks the remaining box from top to bottom, with the
 * diagram rebuilt by helpers from the table's labels. A second test holds two diagrams as literal
 * pictures, so that a mistake shared by the helpers and the table would still show. The last one
 * draws a banner on a console and checks the exact output and the message row.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/program.h"
#include "common/program_variant.h"

namespace kelm {
namespace {

// Holds what differs between programs; the frame, title and credit lines are the same for all and
// are checked directly in the test. The variant is a function pointer, called only when its case
// is run.
struct BannerCase {
    const ProgramVariant& (*variant)();
    int margin;
    std::vector<std::string> programLines;
    const char* top;
    const char* left;
    const char* right;
    const char* bottom;
    bool placementB;
    int blankLinesBeforeDiagram;
    // Stated per program because it does not follow from the box height: MOSKET and DESTRIMO both
    // have two program lines and one blank line, yet their rows are 19 and 18.
    int messageRow;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. A new program needs an entry here, or the size comparison in the test fails.
const std::vector<BannerCase>& bannerCases() {
    static const std::vector<BannerCase> cases = {
        {tarvenVariant, 1,
         {"*   TARVEN - Exact calculation and approximation of Le Quesne *",
          "*                     probabilities for binary data           *"},
         "1,1", "1,0", "0,1", "0,0", false, 1, 18},
        {brellanVariant, 4,
         {"*  BRELLAN - Computes compatibility and probability matrices  *",
          "*                     for binary data strumvels               *"},
         "1,1", "1,0", "0,1", "0,0", false, 1, 18},
        {strumvelVariant, 5,
         {"* STRUMVEL - Iterative character ranking of binary character  *",
          "*                 using coefficients of character state       *",
          "*                     randomness or normal deviates           *"},
         "0,0", "0,1", "1,0", "1,1", true, 1, 19},
        {mosketVariant, 5,
         {"*   MOSKET -  Approximation of Le Quesne probabilities by     *",
          "*                        by random permutation                *"},
         "A,A", "A,T", "T,A", "T,T", false, 1, 19},
        {pelmorVariant, 5,
         {"*   PELMOR - Taxon Jackknife Compatibility Measures and Tests *"},
         "A,A", "A,T", "T,A", "T,T", true, 1, 18},
        {destrimoVariant, 5,
         {"* DESTRIMO -   Approximation of within and between partition  *",
          "*                 PPTPs by randomly permuting partitions      *"},
         "A,A", "A,T", "T,A", "T,T", false, 1, 18},
        {golvenVariant, 5,
         {"*   GOLVEN - Approximation of matrix nesting PTPs for polar   *",
          "*                   binary data by random permutation         *"},
         "0,0", "0,1", "1,0", "1,1", true, 1, 18},
        {tuskoVariant, 5,
         {"*    TUSKO - Approximation of a priori split nesting PTPs     *",
          "*             for polar binary data by random permutation     *"},
         "0,0", "0,1", "1,0", "1,1", false, 2, 19},
        {zilkVariant, 5,
         {"*     ZILK - Approximation of SC- and SSZILKs by random       *",
          "*                     permutation of splits                   *"},
         "A,A", "A,T", "T,A", "T,T", true, 1, 18},
        {beskaConvertVariant, 5,
         {"*    BESKA -    A posteriori Split Conflict and Support       *",
          "*                        randomization tests                  *"},
         "A,A", "A,T", "T,A", "T,T", true, 1, 18},
        {beskaPermuteVariant, 5,
         {"*    BESKA -    A posteriori Split Conflict and Support       *",
          "*                        randomization tests                  *"},
         "A,A", "A,T", "T,A", "T,T", true, 1, 19},
        {beskaSplitsVariant, 5,
         {"*    BESKA -    A posteriori Split Conflict and Support       *",
          "*                        randomization tests                  *"},
         "A,A", "A,T", "T,A", "T,T", true, 1, 18},
        {beskaResultsVariant, 5,
         {"*    BESKA -    A posteriori Split Conflict and Support       *",
          "*                        randomization tests                  *"},
         "A,A", "A,T", "T,A", "T,T", true, 1, 19},
    };
    return cases;
}

// One asterisk, 61 blanks and one asterisk make the 63 columns that every box line must have.
const std::string blankBoxLine = "*" + std::string(61, ' ') + "*";

// A blank box line with `text` in box columns from `column` on (the opening asterisk is 1).
std::string withText(std::string line, int column, const std::string& text) {
    // Overwrites as many characters as the text has, so the line keeps its 63 columns as long as
    // the text ends inside it. Columns count from 1 and string positions from 0, hence the
    // subtraction.
    line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return line;
}

// Builds the five diagram lines around a centre column, 33 for placement A and 34 for B. In A the
// top label covers 32 to 34, the strokes stand at 30 and 36, and the side labels cover 27 to 29
// and 37 to 39, all symmetrical about 33.
std::vector<std::string> expectedDiagram(const BannerCase& c) {
    const int s = c.placementB ? 1 : 0;
    return {
        withText(blankBoxLine, 32 + s, c.top),
        withText(withText(blankBoxLine, 30 + s, "/"), 36 + s, "\\"),
        withText(withText(blankBoxLine, 27 + s, c.left), 37 + s, c.right),
        withText(withText(blankBoxLine, 30 + s, "\\"), 36 + s, "/"),
        withText(blankBoxLine, 32 + s, c.bottom),
    };
}

TEST(Banner, EveryProgramHasItsLinesDiagramAndMargin) {
    // Catches a program that was added without a case. Only the numbers are compared, so a variant
    // listed twice could hide one left out.
    ASSERT_EQ(bannerCases().size(), allProgramVariants().size());
    for (const auto& c : bannerCases()) {
        const ProgramVariant& variant = c.variant();
        SCOPED_TRACE(variant.name);
        EXPECT_EQ(variant.messageWindowRow, c.messageRow);
        const std::vector<std::string> lines = bannerLines(variant);
        const std::string margin(static_cast<std::size_t>(c.margin), ' ');

        std::vector<std::string> box;
        for (const auto& line : lines) {
            // Stops the test on a wrong margin, since the columns checked from here on are counted
            // from the box's own first asterisk.
            ASSERT_EQ(line.substr(0, margin.size()), margin) << line;
            box.push_back(line.substr(margin.size()));
            EXPECT_EQ(box.back().size(), 63u) << line;
            EXPECT_EQ(box.back().front(), '*');
            EXPECT_EQ(box.back().back(), '*');
        }
        const std::size_t n = c.programLines.size();
        const std::size_t b = static_cast<std::size_t>(c.blankLinesBeforeDiagram);
        // The fixed 13 are three lines at the top, five of diagram and five at the bottom.
        // STRUMVEL, with three program lines and one blank, has 17. A wrong size must end the test
        // here because the checks below index the box directly.
        ASSERT_EQ(box.size(), 13 + n + b);

        EXPECT_EQ(box[0], std::string(63, '*'));
        EXPECT_EQ(box[1].substr(0, 13), "* KELM 4.0 - ");
        EXPECT_EQ(box[1].substr(61), " *");
        EXPECT_EQ(box[2], blankBoxLine);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(box[3 + i], c.programLines[i]);
        for (std::size_t i = 0; i < b; ++i) EXPECT_EQ(box[3 + n + i], blankBoxLine);
        const auto diagram = expectedDiagram(c);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(box[3 + n + b + i], diagram[i]) << i;
        // First line below the diagram: 3 + n + b lines precede the diagram and it takes 5. For
        // TARVEN, with n = 2 and b = 1, this is 11, and the closing border at after + 4 is 15, the
        // last of 16 lines.
        const std::size_t after = 8 + n + b;
        EXPECT_EQ(box[after], blankBoxLine);
        EXPECT_EQ(box[after + 2], blankBoxLine);
        EXPECT_EQ(box[after + 4], std::string(63, '*'));
        for (std::size_t credit : {after + 1, after + 3}) {
            // Right-aligned: the text ends one blank before the closing asterisk.
            EXPECT_EQ(box[credit].substr(61), " *");
            EXPECT_NE(box[credit][60], ' ') << box[credit];
            // With a blank required here and before the closing asterisk, a credit has at most 59
            // columns, positions 2 to 60.
            EXPECT_EQ(box[credit][1], ' ');
        }
        // The credits name the project and where its README tells how to cite it.
        EXPECT_NE(box[after + 1].find("KELM 4.0"), std::string::npos) << box[after + 1];
        EXPECT_NE(box[after + 3].find("README"), std::string::npos) << box[after + 3];
    }
}

TEST(Banner, DiagramColumnsOfPlacementAAndB) {
    // TARVEN draws placement A, PELMOR placement B: the same picture one column further right.
    const auto a = bannerLines(tarvenVariant());
    EXPECT_EQ(a[6].substr(1), "*                              1,1                            *");
    EXPECT_EQ(a[7].substr(1), "*                            /     \\                          *");
    EXPECT_EQ(a[8].substr(1), "*                         1,0       0,1                       *");
    EXPECT_EQ(a[9].substr(1), "*                            \\     /                          *");
    EXPECT_EQ(a[10].substr(1), "*                              0,0                            *");
    const auto b = bannerLines(pelmorVariant());
    EXPECT_EQ(b[5].substr(5), "*                               A,A                           *");
    EXPECT_EQ(b[6].substr(5), "*                             /     \\                         *");
    EXPECT_EQ(b[7].substr(5), "*                          A,T       T,A                      *");
    EXPECT_EQ(b[8].substr(5), "*                             \\     /                         *");
    EXPECT_EQ(b[9].substr(5), "*                               T,T                           *");
}

TEST(Banner, IsDrawnAtTheTopFollowedByOneEmptyLine) {
    // The input stays empty, as drawing the banner should not need a key or an answer.
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out, false, true);
    drawBanner(console, tuskoVariant());
    std::string expected;
    for (const auto& line : bannerLines(tuskoVariant())) expected += line + "\n";
    // Comparing the whole output also rules out anything written before the banner or after the
    // empty line.
    EXPECT_EQ(out.str(), expected + "\n");
    // TUSKO's box has 13 + 2 + 2 = 17 lines and the empty line is the 18th, so messages start
    // directly below it.
    EXPECT_EQ(console.messageWindowRow(), 19);
}

}  // namespace
}  // namespace kelm
