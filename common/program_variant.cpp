/*
 * Keeps the settings of each program as a ProgramVariant and renders the framed banner from one.
 * Each public variant function fills a function-local static on its first call and returns a
 * reference to that one object, so they can be called in whatever order. The fill starts from a
 * default ProgramVariant, or from beskaBase for the four beska programs, and a shared helper adds
 * the diagram's four labels. bannerLines turns a variant into text without touching the console;
 * drawBanner writes that text and then sets the message window row from the same variant.
 */
#include "common/program_variant.h"

#include <stdexcept>

namespace kelm {

namespace {

constexpr const char* suiteTitle = "Character Compatibility Analysis Programs";
constexpr const char* firstCredit = "KELM 4.0: character compatibility for phylogenetics";
constexpr const char* secondCredit = "How to cite KELM 4.0: see Citing in README.md";
// Counts both asterisks, so 61 columns lie between them. The program lines are literals already
// padded to this width, and the title padding and diagram columns in bannerLines are fitted to it
// by hand, so they must change together.
constexpr int boxWidth = 63;

// Works on its own copy of the variant, so only the returned object carries the labels. Changing
// the direction swaps left with right as well as top with bottom, which turns the diagram by half
// a circle.
ProgramVariant binaryDiagram(ProgramVariant v, bool ascending) {
    if (ascending) {
        v.diagramTop = "0,0";
        v.diagramLeft = "0,1";
        v.diagramRight = "1,0";
        v.diagramBottom = "1,1";
    } else {
        v.diagramTop = "1,1";
        v.diagramLeft = "1,0";
        v.diagramRight = "0,1";
        v.diagramBottom = "0,0";
    }
    return v;
}

// The same layout as the ascending binary diagram, with A in the place of 0 and T in the place of
// 1.
ProgramVariant nucleotideDiagram(ProgramVariant v) {
    v.diagramTop = "A,A";
    v.diagramLeft = "A,T";
    v.diagramRight = "T,A";
    v.diagramBottom = "T,T";
    return v;
}

// Returned by value, so each beska variant alters a copy of its own. All four replace the name and
// keep the program lines, placement, decimal cap and diagram set here; a change to those reaches
// all of them.
ProgramVariant beskaBase() {
    ProgramVariant v;
    v.name = "beska";
    v.programLines = {"*    BESKA -    A posteriori Split Conflict and Support       *",
                      "*                        randomization tests                  *"};
    v.placement = DiagramPlacement::b;
    v.tailDecimalCap = 7;
    return nucleotideDiagram(v);
}

std::string boxLine(const std::string& inside) {
    std::string line = "*" + inside;
    // Pads a short text with blanks, but also cuts a long one without notice: characters of
    // `inside` after the 61st are lost. An empty `inside` gives the blank spacing line.
    line.resize(boxWidth - 1, ' ');
    return line + "*";
}

std::string rightAligned(const std::string& text) {
    // The text ends one blank before the closing asterisk.
    const std::size_t room = boxWidth - 3;
    // The text may have at most 60 characters, because the unsigned subtraction would wrap round
    // for a longer one. The second credit has 45, so 15 blanks, the text and the final blank fill
    // the 61 inner columns.
    return boxLine(std::string(room - text.size(), ' ') + text + " ");
}

// A diagram line: blank box line with `text` starting at box column `column`.
void place(std::string& line, int column, const std::string& text) {
    // Columns count from 1, string positions from 0. As many characters go out as come in, so the
    // line stays 63 wide as long as the text ends inside the box.
    line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
}

}  // namespace

const ProgramVariant& tarvenVariant() {
    // The lambda runs once, even if several threads make the first call together. The object then
    // lives until the program exits, so references and pointers to it can be kept. The other
    // variant functions rely on the same pattern.
    static const ProgramVariant v = [] {
        ProgramVariant p;
        p.name = "tarven";
        p.bannerMargin = 1;
        p.programLines = {"*   TARVEN - Exact calculation and approximation of Le Quesne *",
                          "*                     probabilities for binary data           *"};
        p.outputPrompt = "Enter OUTPUT File Name: ";
        p.taxonLimit = 100;
        p.characterLimit = 500;
        p.completionMessage = " KELM 4.0 - TARVEN Analysis Complete";
        p.tailDecimalCap = 8;
        return binaryDiagram(p, false);
    }();
    return v;
}

const ProgramVariant& brellanVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p;
        p.name = "brellan";
        p.bannerMargin = 4;
        p.programLines = {"*  BRELLAN - Computes compatibility and probability matrices  *",
                          "*                     for binary data strumvels               *"};
        p.taxonLimit = 100;
        p.characterLimit = 500;
        p.completionMessage = "Pairwise Character Compatibility and Probability Matrices Computed";
        return binaryDiagram(p, false);
    }();
    return v;
}

const ProgramVariant& strumvelVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p;
        p.name = "strumvel";
        p.programLines = {"* STRUMVEL - Iterative character ranking of binary character  *",
                          "*                 using coefficients of character state       *",
                          "*                     randomness or normal deviates           *"};
        p.placement = DiagramPlacement::b;
        p.messageWindowRow = 19;
        // Emptied explicitly, since a field left unset keeps the default of ProgramVariant.
        p.dataPrompt.clear();
        p.outputPrompt.clear();
        p.overwriteEnding.clear();
        p.completionMessage = "KELM 4.0 - STRUMVEL Execution Complete";
        return binaryDiagram(p, true);
    }();
    return v;
}

const ProgramVariant& mosketVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p;
        p.name = "mosket";
        p.programLines = {"*   MOSKET -  Approximation of Le Quesne probabilities by     *",
                          "*                        by random permutation                *"};
        p.messageWindowRow = 19;
        p.overwriteEnding = "(y/n) ";
        p.taxonLimit = 50;
        p.characterLimit = 1000;
        p.completionMessage = " KELM 4.0 - MOSKET Analysis Complete";
        p.tailDecimalCap = 8;
        return nucleotideDiagram(p);
    }();
    return v;
}

const ProgramVariant& pelmorVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p;
        p.name = "pelmor";
        p.programLines = {"*   PELMOR - Taxon Jackknife Compatibility Measures and Tests *"};
        p.placement = DiagramPlacement::b;
        p.dataPrompt = "Enter Input File Name: ";
        p.outputPrompt = "Enter Output File Name: ";
        p.taxonLimit = 100;
        p.characterLimit = 500;
        p.completionMessage = " KELM 4.0 - PELMOR analysis complete";
        return nucleotideDiagram(p);
    }();
    return v;
}

const ProgramVariant& destrimoVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p;
        p.name = "destrimo";
        p.programLines = {"* DESTRIMO -   Approximation of within and between partition  *",
                          "*                 PPTPs by randomly permuting partitions      *"};
        p.taxonLimit = 50;
        p.characterLimit = 1000;
        p.completionMessage = " KELM 4.0 - DESTRIMO Analysis Complete";
        return nucleotideDiagram(p);
    }();
    return v;
}

const ProgramVariant& golvenVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p;
        p.name = "golven";
        p.programLines = {"*   GOLVEN - Approximation of matrix nesting PTPs for polar   *",
                          "*                   binary data by random permutation         *"};
        p.placement = DiagramPlacement::b;
        p.taxonLimit = 75;
        p.characterLimit = 750;
        p.completionMessage = " KELM 4.0 - GOLVEN analysis complete";
        return binaryDiagram(p, true);
    }();
    return v;
}

const ProgramVariant& tuskoVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p;
        p.name = "tusko";
        p.programLines = {"*    TUSKO - Approximation of a priori split nesting PTPs     *",
                          "*             for polar binary data by random permutation     *"};
        p.blankLinesBeforeDiagram = 2;
        // The first row under this banner: 13 fixed box lines, 2 program lines and 2 blank ones
        // make 17, drawBanner adds an empty line, and row 19 follows. One more box line would need
        // a higher row here.
        p.messageWindowRow = 19;
        p.taxonLimit = 50;
        p.characterLimit = 1000;
        p.completionMessage = " KELM 4.0 - TUSKO Analysis Complete";
        p.tailDecimalCap = 8;
        return binaryDiagram(p, true);
    }();
    return v;
}

const ProgramVariant& zilkVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p;
        p.name = "zilk";
        p.programLines = {"*     ZILK - Approximation of SC- and SSZILKs by random       *",
                          "*                     permutation of splits                   *"};
        p.placement = DiagramPlacement::b;
        p.taxonLimit = 50;
        p.characterLimit = 1000;
        p.completionMessage = " KELM 4.0 - ZILK Analysis Complete";
        p.tailDecimalCap = 8;
        return nucleotideDiagram(p);
    }();
    return v;
}

const ProgramVariant& beskaConvertVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p = beskaBase();
        p.name = "beska-convert";
        p.taxonLimit = 500;
        p.characterLimit = 20000;
        return p;
    }();
    return v;
}

const ProgramVariant& beskaPermuteVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p = beskaBase();
        p.name = "beska-permute";
        p.messageWindowRow = 19;
        p.characterLimit = 5000;
        p.completionMessage = "KELM 4.0 - BESKA - Randomly permuted data sets prepared";
        return p;
    }();
    return v;
}

const ProgramVariant& beskaSplitsVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p = beskaBase();
        p.name = "beska-splits";
        p.completionMessage = "KELM 4.0 - BESKA - Splits extracted";
        return p;
    }();
    return v;
}

const ProgramVariant& beskaResultsVariant() {
    static const ProgramVariant v = [] {
        ProgramVariant p = beskaBase();
        p.name = "beska-results";
        p.messageWindowRow = 19;
        p.completionMessage = " KELM 4.0 - BESKA analysis complete";
        return p;
    }();
    return v;
}

// The pointers lead to the functions' statics, so the caller must not delete them. The call builds
// those variants that have not been used yet. A new variant has to be entered here by hand.
std::vector<const ProgramVariant*> allProgramVariants() {
    return {&tarvenVariant(),       &brellanVariant(),      &strumvelVariant(),
            &mosketVariant(),       &pelmorVariant(),       &destrimoVariant(),
            &golvenVariant(),       &tuskoVariant(),        &zilkVariant(),
            &beskaConvertVariant(), &beskaPermuteVariant(), &beskaSplitsVariant(),
            &beskaResultsVariant()};
}

std::vector<std::string> bannerLines(const ProgramVariant& variant) {
    const std::string stars(boxWidth, '*');
    const std::string blank = boxLine("");
    std::string title = suiteTitle;
    // The row is 13 characters before the title, 48 for the title and 2 after it, 63 in all. The
    // title has 41 characters, so 7 blanks are added; the width check below does not cover this
    // row.
    title.resize(48, ' ');

    std::vector<std::string> box;
    box.push_back(stars);
    box.push_back("* KELM 4.0 - " + title + " *");
    box.push_back(blank);
    for (const auto& line : variant.programLines) {
        // A line of another width would put the right edge out of step. runProgram has no handler
        // for std::logic_error, so the exception passes through it to its caller.
        if (line.size() != boxWidth) throw std::logic_error("program line not 63 wide: " + line);
        box.push_back(line);
    }
    for (int i = 0; i < variant.blankLinesBeforeDiagram; ++i) box.push_back(blank);

    const int shift = variant.placement == DiagramPlacement::b ? 1 : 0;
    std::string diagram[5] = {blank, blank, blank, blank, blank};
    // With labels of three characters the diagram mirrors about column 33: the top label takes 32
    // to 34, the slashes 30 and 36, the side labels 27 to 29 and 37 to 39. Placement b moves the
    // centre to 34.
    place(diagram[0], 32 + shift, variant.diagramTop);
    place(diagram[1], 30 + shift, "/");
    place(diagram[1], 36 + shift, "\\");
    place(diagram[2], 27 + shift, variant.diagramLeft);
    place(diagram[2], 37 + shift, variant.diagramRight);
    place(diagram[3], 30 + shift, "\\");
    place(diagram[3], 36 + shift, "/");
    place(diagram[4], 32 + shift, variant.diagramBottom);
    for (const auto& line : diagram) box.push_back(line);

    box.push_back(blank);
    box.push_back(rightAligned(firstCredit));
    box.push_back(blank);
    box.push_back(rightAligned(secondCredit));
    box.push_back(stars);

    const std::string margin(static_cast<std::size_t>(variant.bannerMargin), ' ');
    for (auto& line : box) line = margin + line;
    return box;
}

}  // namespace kelm
