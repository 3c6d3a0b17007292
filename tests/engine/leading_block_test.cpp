// Decoding a leading block and printing its summary: a table of blocks, each with
// the exact six lines it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"
#include "engine/LeadingBlock.h"

namespace quellor {
namespace {

using test::Lines;

BlockBuffer blockFrom(std::initializer_list<std::uint8_t> first, std::uint8_t fill = 0xAB) {
    BlockBuffer block;
    block.fill(fill);
    std::copy(first.begin(), first.end(), block.begin());
    return block;
}

Lines summaryOf(const BlockBuffer& bytes, SummaryWording wording) {
    test::RecordingLog log;
    appendHeaderSummary(decodeLeadingBlock(bytes), wording, log);
    return log.lines;
}

struct DecodeCase {
    const char* name;
    BlockBuffer bytes;
    std::int32_t riffSize;
    std::int32_t listSize;
    std::int32_t headerLength;
    Lines copyLines;  // the summary with the "copy" wording
};

std::string text(std::initializer_list<char> chars) { return std::string(chars.begin(), chars.end()); }

TEST(LeadingBlockTest, DecodesAndSummarisesEachCase) {
    const DecodeCase cases[] = {
        {"worked example",
         blockFrom({0x52, 0x49, 0x46, 0x46, 0x84, 0x03, 0x00, 0x00, 0x41, 0x56, 0x49, 0x20, 0x4C, 0x49, 0x53, 0x54, 0x7C,
                    0x01, 0x00, 0x00}),
         900, 380, 396,
         {"   RIFF : [RIFF]", "   Size : 900", "   TYPE : [AVI ]", "   LIST : [LIST]", "   Size : 380",
          "   Total header length to copy is : 396"}},
        {"riffSize FF FF FF FF is -1",
         blockFrom({'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 0x10, 0, 0, 0}),
         -1, 16, 32,
         {"   RIFF : [RIFF]", "   Size : -1", "   TYPE : [AVI ]", "   LIST : [LIST]", "   Size : 16",
          "   Total header length to copy is : 32"}},
        {"listSize -16 gives length 0",
         blockFrom({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF}), 0,
         -16, 0,
         {"   RIFF : [RIFF]", "   Size : 0", "   TYPE : [AVI ]", "   LIST : [LIST]", "   Size : -16",
          "   Total header length to copy is : 0"}},
        {"largest listSize wraps negative",
         blockFrom({'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF,
                    0x7F}),
         2147483647, 2147483647, -2147483633,
         {"   RIFF : [RIFF]", "   Size : 2147483647", "   TYPE : [AVI ]", "   LIST : [LIST]", "   Size : 2147483647",
          "   Total header length to copy is : -2147483633"}},
        {"smallest listSize",
         blockFrom({'R', 'I', 'F', 'F', 0x00, 0x00, 0x00, 0x80, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 0x00, 0x00, 0x00,
                    0x80}),
         -2147483647 - 1, -2147483647 - 1, -2147483632,
         {"   RIFF : [RIFF]", "   Size : -2147483648", "   TYPE : [AVI ]", "   LIST : [LIST]", "   Size : -2147483648",
          "   Total header length to copy is : -2147483632"}},
        {"length exactly the block",
         blockFrom({'R', 'I', 'F', 'F', 0, 0x10, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 0xF0, 0x0F, 0, 0}), 4096,
         4080, 4096,
         {"   RIFF : [RIFF]", "   Size : 4096", "   TYPE : [AVI ]", "   LIST : [LIST]", "   Size : 4080",
          "   Total header length to copy is : 4096"}},
        {"length one past the block",
         blockFrom({'R', 'I', 'F', 'F', 0, 0x10, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 0xF1, 0x0F, 0, 0}), 4096,
         4081, 4097,
         {"   RIFF : [RIFF]", "   Size : 4096", "   TYPE : [AVI ]", "   LIST : [LIST]", "   Size : 4081",
          "   Total header length to copy is : 4097"}},
        {"zero byte in a code keeps the line's length",
         blockFrom({0x52, 0x00, 0x46, 0x46, 1, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 4, 0, 0, 0}), 1, 4, 20,
         {text({' ', ' ', ' ', 'R', 'I', 'F', 'F', ' ', ':', ' ', '[', 'R', '\0', 'F', 'F', ']'}), "   Size : 1",
          "   TYPE : [AVI ]", "   LIST : [LIST]", "   Size : 4", "   Total header length to copy is : 20"}},
        {"control and high bytes pass unchanged",
         blockFrom({'\r', '\n', 0x7F, 0xFF, 2, 0, 0, 0, 0x80, 0xE9, '\t', 0x1B, 0, 0, 0, 0, 0, 0, 0, 0}), 2, 0, 16,
         {text({' ', ' ', ' ', 'R', 'I', 'F', 'F', ' ', ':', ' ', '[', '\r', '\n', '\x7F', '\xFF', ']'}),
          "   Size : 2", text({' ', ' ', ' ', 'T', 'Y', 'P', 'E', ' ', ':', ' ', '[', '\x80', '\xE9', '\t', '\x1B', ']'}),
          text({' ', ' ', ' ', 'L', 'I', 'S', 'T', ' ', ':', ' ', '[', '\0', '\0', '\0', '\0', ']'}), "   Size : 0",
          "   Total header length to copy is : 16"}},
    };
    for (const DecodeCase& c : cases) {
        const LeadingBlock block = decodeLeadingBlock(c.bytes);
        EXPECT_EQ(block.riffSize, c.riffSize) << c.name;
        EXPECT_EQ(block.listSize, c.listSize) << c.name;
        EXPECT_EQ(block.headerLength, c.headerLength) << c.name;
        EXPECT_TRUE(std::equal(block.riffId.begin(), block.riffId.end(), c.bytes.begin())) << c.name;
        EXPECT_TRUE(std::equal(block.formType.begin(), block.formType.end(), c.bytes.begin() + 8)) << c.name;
        EXPECT_TRUE(std::equal(block.listId.begin(), block.listId.end(), c.bytes.begin() + 12)) << c.name;

        const Lines copyLines = summaryOf(c.bytes, SummaryWording::Copy);
        EXPECT_EQ(copyLines, c.copyLines) << c.name << "\n" << test::describe(copyLines);

        // The "set" wording changes the last line only.
        Lines setLines = c.copyLines;
        setLines.back() = "   Total header length to set is : " + std::to_string(c.headerLength);
        EXPECT_EQ(summaryOf(c.bytes, SummaryWording::Set), setLines) << c.name;
    }
}

TEST(LeadingBlockTest, ZeroByteSitsThirteenthInSixteenByteLine) {
    const Lines lines = summaryOf(blockFrom({0x52, 0x00, 0x46, 0x46}), SummaryWording::Set);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].size(), 16u);
    EXPECT_EQ(lines[0][12], '\0');
}

TEST(LeadingBlockTest, PlainTextIsSummarisedFromItsFirstTwentyBytes) {
    const char* prose = "Once upon a time there was a file that was not RIFF at all.";
    BlockBuffer bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(prose[i % std::strlen(prose)]);
    // " upo" and " the" read as little-endian numbers.
    const std::int32_t riffSize = ' ' | 'u' << 8 | 'p' << 16 | 'o' << 24;
    const std::int32_t listSize = ' ' | 't' << 8 | 'h' << 16 | 'e' << 24;
    EXPECT_EQ(summaryOf(bytes, SummaryWording::Set),
              test::summaryLines("Once", riffSize, "n a ", "time", listSize, listSize + 16, false));
}

TEST(LeadingBlockTest, BytesPastTwentyDoNotMatter) {
    BlockBuffer a = blockFrom({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T', 5, 6, 7, 8}, 0);
    BlockBuffer b = a;
    std::fill(b.begin() + 20, b.end(), 0xFF);
    EXPECT_EQ(summaryOf(a, SummaryWording::Copy), summaryOf(b, SummaryWording::Copy));
}

}  // namespace
}  // namespace quellor
