// The JSON writer both documents share: byte strings into valid JSON strings, names that
// are not UTF-8 with their bytes as hex beside them, and the layout of nested values.
#include <gtest/gtest.h>

#include <string>

#include "engine/json/json_writer.h"

namespace quellor::json {
namespace {

TEST(JsonWriterTest, ByteStringsBecomeValidJsonStrings) {
    const struct {
        const char* label;
        std::string bytes;
        std::string json;
        bool utf8;
    } cases[] = {
        {"plain", "clip.avi", "\"clip.avi\"", true},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", true},
        {"control bytes", std::string("\0\x01\n\t\x7F", 5), "\"\\u0000\\u0001\\n\\t\\u007F\"", true},
        {"FourCC with zero bytes", std::string("\x01\0\0\0", 4), "\"\\u0001\\u0000\\u0000\\u0000\"", true},
        {"UTF-8 two bytes", "caf\xC3\xA9", "\"caf\xC3\xA9\"", true},
        {"UTF-8 four bytes", "\xF0\x9F\x8E\xA5", "\"\xF0\x9F\x8E\xA5\"", true},
        {"Latin-1 byte alone", "caf\xE9.avi", "\"caf\\u00E9.avi\"", false},
        {"overlong form", "\xC0\x80", "\"\\u00C0\\u0080\"", false},
        {"surrogate", "\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\"", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\"", false},
        {"sequence cut short", "\xE2\x82", "\"\\u00E2\\u0082\"", false},
        {"cut short then ASCII", "\xE2\x82x", "\"\\u00E2\\u0082x\"", false},
        {"continuation byte alone", "\x80", "\"\\u0080\"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(literal(c.bytes), c.json) << c.label;
        EXPECT_EQ(isValidUtf8(c.bytes), c.utf8) << c.label;
    }
}

TEST(JsonWriterTest, NameThatIsNotUtf8CarriesItsBytesAsHex) {
    const struct {
        const char* label;
        std::string bytes;
        std::string json;
    } cases[] = {
        {"UTF-8", "caf\xC3\xA9.avi", "{\n  \"path\": \"caf\xC3\xA9.avi\"\n}"},
        {"Latin-1", "caf\xE9.avi", "{\n  \"path\": \"caf\\u00E9.avi\",\n  \"path_hex\": \"636166e92e617669\"\n}"},
        {"zero byte is UTF-8", std::string("a\0b", 3), "{\n  \"path\": \"a\\u0000b\"\n}"},
    };
    for (const auto& c : cases) {
        std::string out;
        JsonWriter j(out);
        j.beginObject();
        j.name("path", c.bytes);
        j.endObject();
        EXPECT_EQ(out, c.json) << c.label;
    }
}

TEST(JsonWriterTest, LayoutOfNestedValues) {
    std::string out;
    JsonWriter j(out);
    j.beginObject();
    j.key("empty");
    j.beginArray();
    j.endArray();
    j.key("list");
    j.beginArray();
    j.beginObject(JsonWriter::Layout::OneLine);
    j.key("n");
    j.number(-1);
    j.key("ok");
    j.boolean(true);
    j.endObject();
    j.null();
    j.endArray();
    j.key("none");
    j.beginObject();
    j.endObject();
    j.endObject();
    EXPECT_EQ(out, "{\n  \"empty\": [],\n  \"list\": [\n    {\"n\": -1, \"ok\": true},\n    null\n  ],\n  \"none\": {}\n}");
}

// A caller may write out and clear what is written so far: the writer keeps its place.
TEST(JsonWriterTest, OutputMayBeTakenAwayBetweenValues) {
    std::string out, all;
    JsonWriter j(out);
    j.beginArray();
    for (int i = 0; i < 3; ++i) {
        j.number(i);
        all += out;
        out.clear();
    }
    j.endArray();
    all += out;
    EXPECT_EQ(all, "[\n  0,\n  1,\n  2\n]");
}

}  // namespace
}  // namespace quellor::json
