// Byte strings into JSON: valid UTF-8 as it is, every other byte as \u00XX of its
// Latin-1 value, so that any path or FourCC gives a valid document.
#include <gtest/gtest.h>

#include <string>

#include "engine/avi/structure_report.h"

namespace quellor::avi {
namespace {

TEST(AviJsonTest, ByteStringsBecomeValidJsonStrings) {
    const struct {
        const char* label;
        std::string bytes;
        std::string json;
    } cases[] = {
        {"plain", "clip.avi", "\"clip.avi\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control bytes", std::string("\0\x01\n\t\x7F", 5), "\"\\u0000\\u0001\\n\\t\\u007F\""},
        {"FourCC with zero bytes", std::string("\x01\0\0\0", 4), "\"\\u0001\\u0000\\u0000\\u0000\""},
        {"UTF-8 two bytes", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"UTF-8 four bytes", "\xF0\x9F\x8E\xA5", "\"\xF0\x9F\x8E\xA5\""},
        {"Latin-1 byte alone", "caf\xE9.avi", "\"caf\\u00E9.avi\""},
        {"overlong form", "\xC0\x80", "\"\\u00C0\\u0080\""},
        {"surrogate", "\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},
        {"sequence cut short", "\xE2\x82", "\"\\u00E2\\u0082\""},
        {"cut short then ASCII", "\xE2\x82x", "\"\\u00E2\\u0082x\""},
        {"continuation byte alone", "\x80", "\"\\u0080\""},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.bytes), c.json) << c.label;
}

TEST(AviJsonTest, EmptyListGivesAnEmptyArray) { EXPECT_EQ(jsonDocument({}), "[]\n"); }

}  // namespace
}  // namespace quellor::avi
