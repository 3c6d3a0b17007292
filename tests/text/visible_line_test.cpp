// The one conversion of a log line for display, shared by the log view and quellor-cli.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/visible_line.h"

namespace quellor::text {
namespace {

using namespace std::string_literals;

TEST(VisibleLine, ControlBytesBecomeCaretMarksAndNothingElseChanges) {
    struct Case {
        const char* label;
        std::string line;
        std::string shown;
    } cases[] = {
        {"plain text", "   Size : 4096", "   Size : 4096"},
        {"empty line", "", ""},
        {"zero byte in a RIFF code", "R\0FF"s, "R^@FF"},
        {"a line break cannot start a second line", "bad\n O.K.\nx", "bad^J O.K.^Jx"},
        {"carriage return, tab, escape, unit separator", "\r\t\x1B\x1F", "^M^I^[^_"},
        {"delete", "\x7F", "^?"},
        {"bytes above 127 unchanged", "caf\xE9 \x80\xFF \xC3\xA9", "caf\xE9 \x80\xFF \xC3\xA9"},
        {"a caret itself stays", "^@", "^@"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisibleLine(c.line), c.shown) << c.label;
    }
}

TEST(VisibleLine, EveryByteValueGivesOneLine) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string shown = VisibleLine(all);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte " << int{byte} << " left in the line";
    }
    // 33 control bytes become two characters each.
    EXPECT_EQ(shown.size(), 256u + 33u);
}

}  // namespace
}  // namespace quellor::text
