#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/console.h"
#include "programs/pelmor/pelmor_dialogue.h"

namespace kelm::pelmor {
namespace {

// On a terminal the typed answer stays on the prompt's line (line 5 of the message window,
// screen row 22) and the refusal is written over it: that line is emptied first, so that the
// end of a long answer does not read as part of the message.
TEST(ModelQuestion, RefusalReplacesTheWholeLineOfTheAnswer) {
    std::istringstream in("12345678901234567890xyz\n1\n");
    std::ostringstream out;
    Console console(in, out, true, false);
    console.setMessageWindowRow(18);
    EXPECT_EQ(askModel(console), Model::equiprobable);
    const std::string text = out.str();
    const auto prompt = text.find("Enter your selection : ");
    const auto refusal = text.find("You must enter an integer: 0, 1 or 2");
    ASSERT_NE(refusal, std::string::npos) << text;
    const auto lineEmptied = text.find("\x1b[22;1H\x1b[K", prompt);
    EXPECT_LT(lineEmptied, refusal) << text;
    EXPECT_NE(text.find("\x1b[23;1H\x1b[K", prompt), std::string::npos) << "line 6 emptied";
    EXPECT_NE(text.find("\x1b[22;1HYou must enter"), std::string::npos) << text;
}

}  // namespace
}  // namespace kelm::pelmor
