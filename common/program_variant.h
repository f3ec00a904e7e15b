#pragma once
// What differs between the programs of the suite in their shared console and dialogue:
// banner lines, message window, prompts, limits, completion message.

#include <string>
#include <vector>

namespace kelm {

enum class DiagramPlacement { a, b };

struct ProgramVariant {
    std::string name;                    // deliverable name, for messages
    int bannerMargin = 5;                // blanks before the banner box
    std::vector<std::string> programLines;  // each 63 characters, asterisk to asterisk
    int blankLinesBeforeDiagram = 1;
    std::string diagramTop, diagramLeft, diagramRight, diagramBottom;  // such as "1,1"
    DiagramPlacement placement = DiagramPlacement::a;
    int messageWindowRow = 18;
    std::string dataPrompt = "Enter DATA file name: ";
    std::string outputPrompt = "Enter OUTPUT file name: ";
    std::string overwriteEnding = "(y/n) : ";
    int taxonLimit = 0;
    int characterLimit = 0;
    std::string completionMessage;
    int tailDecimalCap = 7;              // decimal rule cap of the tail probabilities
};

const ProgramVariant& tarvenVariant();
const ProgramVariant& brellanVariant();
const ProgramVariant& strumvelVariant();
const ProgramVariant& mosketVariant();
const ProgramVariant& pelmorVariant();
const ProgramVariant& destrimoVariant();
const ProgramVariant& golvenVariant();
const ProgramVariant& tuskoVariant();
const ProgramVariant& zilkVariant();
const ProgramVariant& beskaConvertVariant();
const ProgramVariant& beskaPermuteVariant();
const ProgramVariant& beskaSplitsVariant();
const ProgramVariant& beskaResultsVariant();

// Every variant, in the order above.
std::vector<const ProgramVariant*> allProgramVariants();

// The banner box lines, margin included, without the empty line that follows the box.
std::vector<std::string> bannerLines(const ProgramVariant& variant);

}  // namespace kelm
