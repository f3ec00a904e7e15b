/*
 * Formats the report in two parts: a head written once, then one line of text per character, which
 * the caller writes out. Characters are 0-based in the program and 1-based in print. The fixed
 * texts are constants shared with the report reader, so a change of wording reaches both, but a
 * change in the order of fields does not.
 */
#include "programs/tarven/tarven_report.h"

#include "common/number_format.h"

namespace kelm::tarven {

void writeTarvenHead(TextWriter& report, const ReportSettings& settings, const ReportTime& time) {
    writeReportHead(report, reportTitle, time);
    writeAnalysisSection(report, settings.dataName, settings.taxonCount, settings.characterCount,
                         settings.headerText);
    beginSettings(report);
    report.line("Exact calculation by exhaustive enumeration");
    // The count is padded to eight places, 1000 becoming four blanks and the digits. The reader
    // finds it as the third of six words, so the wording around it matters.
    report.line("Approximation by " + wholeNumber(settings.trials, 8) +
                " random character permutations");
    report.line(settings.polar ? "Polarity determined by hypothetical ancestor "
                               : "Characters are non-polar ");
    report.line(settings.codesGiven ? codesGivenLine : independentLine);
    beginResults(report);
    for (const char* head : resultsHead) report.line(head);
    report.line(closingRule);
}

std::string resultLine(const CharacterLine& line) {
    std::string text = wholeNumber(line.character + 1, 3) + ":";
    switch (line.kind) {
        case LineKind::uninformative:
            return text.append(uninformativeText);
        case LineKind::equivalent:
            // For character 4 with equivalentTo 1 the line names character 5 as equivalent to 2.
            return text.append(equivalentText).append(wholeNumber(line.equivalentTo + 1));
        case LineKind::analysed:
            break;
    }
    // Each field follows its separator; a value wider than its field pushes the rest right.
    const LeQuesneResult& r = line.result;
    const auto field = [&text](const char* separator, const std::string& value) {
        text += separator;
        text += value;
    };
    field("  ", wholeNumber(r.observed, 3));
    field("   ", fixedPoint(r.expected, 8, 2));
    field(" ", fixedPoint(r.probability, 8, r.decimals));
    field("       ", fixedPoint(r.minimumProbability, 8, r.decimals));
    field("  ", wholeNumber(r.minimum, 3));
    // The reader tells the two modes apart by this number: with 1000 trials an approximate
    // character prints 1001, an exact one at most 1000.
    field(" ", wholeNumber(r.denominator, 8));
    return text;
}

}  // namespace kelm::tarven
