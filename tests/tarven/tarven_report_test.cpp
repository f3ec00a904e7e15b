/*
 * Compares the text that resultLine produces for analysed, equivalent and uninformative characters
 * with whole expected lines, so that spacing and rounding are checked along with the values.
 */
#include <gtest/gtest.h>

#include "programs/tarven/tarven_report.h"

namespace kelm::tarven {
namespace {

// Characters are numbered from 0 here and from 1 in the report, so 6 prints as "7:". The kind
// keeps its default, which has to select the full result line.
CharacterLine analysed(int character, LeQuesneResult result) {
    CharacterLine line;
    line.character = character;
    line.result = result;
    return line;
}

TEST(TarvenReportLine, FieldsAndWidths) {
    struct Case {
        const char* name;
        CharacterLine line;
        const char* expected;
    };
    LeQuesneResult seventh;
    seventh.observed = 3;
    seventh.expected = 4.25;
    seventh.probability = 0.3;
    seventh.minimumProbability = 0.1;
    seventh.minimum = 1;
    seventh.denominator = 10;
    seventh.decimals = 1;
    LeQuesneResult wide;
    wide.observed = 321;
    wide.expected = 300.5;
    // About 0.000000025, just under the halfway point, so eight decimals print 0.00000002. At that
    // width the probability overruns its field and pushes the later columns right.
    wide.probability = 1.0 / 40000001;
    wide.minimumProbability = 1.0;
    wide.minimum = 250;
    wide.denominator = 40000001;
    wide.decimals = 8;
    CharacterLine equivalent;
    equivalent.character = 11;
    equivalent.kind = LineKind::equivalent;
    equivalent.equivalentTo = 3;
    CharacterLine uninformative;
    uninformative.character = 122;
    uninformative.kind = LineKind::uninformative;
    const Case cases[] = {
        {"58 columns", analysed(6, seventh), "  7:    3       4.25      0.3            0.1    1       10"},
        {"wider than the fields", analysed(499, wide),
         "500:  321     300.50 0.00000002       1.00000000  250 40000001"},
        {"equivalent", equivalent, " 12:  Equivalent to Character 4"},
        {"uninformative", uninformative, "123:   ------------- Uninformative --------------"},
    };
    for (const auto& c : cases) EXPECT_EQ(resultLine(c.line), c.expected) << c.name;
}

}  // namespace
}  // namespace kelm::tarven
