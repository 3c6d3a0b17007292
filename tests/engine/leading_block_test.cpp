// Decoding a leading block and printing its summary: one typical block, then that block
// with one field replaced, each with the line that field then gives and the header
// length.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/leading_block.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

using test::Lines;

// The five fields of the leading block, in order: their offsets, and the start of the
// summary line each gives (the fifth line is listSize's).
enum Field : std::size_t { kRiffId = 0, kRiffSize = 4, kFormType = 8, kListId = 12, kListSize = 16 };
// Indexed by a field's offset divided by 4, since the fields are four bytes wide and adjacent:
// kListId is 12, so its line start is entry 3.
constexpr const char* kLineStart[] = {"   RIFF : ", "   Size : ", "   TYPE : ", "   LIST : ", "   Size : "};

// A typical header: RIFF size 900, LIST size 380, so a header length of 396; filler after.
BlockBuffer typicalBlock() {
    BlockBuffer block;
    // The fill has to come first, as the fields are then written over it. Its non-zero bytes would
    // show up in a summary that read from the wrong place.
    block.fill(0xAB);
    test::putCode(block, kRiffId, "RIFF");
    test::putU32(block, kRiffSize, 900);
    test::putCode(block, kFormType, "AVI ");
    test::putCode(block, kListId, "LIST");
    test::putU32(block, kListSize, 380);
    return block;
}

// Runs decoding and printing together, so a test can compare the final lines with the raw bytes it
// put in.
Lines summaryOf(const BlockBuffer& bytes, SummaryWording wording) {
    test::RecordingLog log;
    appendHeaderSummary(decodeLeadingBlock(bytes), wording, log);
    return log.lines;
}

// Builds the string from a counted list, so zero bytes survive. Separate characters also keep a
// hex escape from absorbing a following letter such as F as another digit.
std::string text(std::initializer_list<char> chars) { return std::string(chars.begin(), chars.end()); }

TEST(LeadingBlockTest, EachFieldReplacedGivesItsLineAndHeaderLength) {
    // The default headerLength of 396 serves the rows that leave listSize at 380; rows that change
    // listSize to another value state their own.
    struct Row {
        const char* name;
        Field field;
        std::array<std::uint8_t, 4> bytes;
        std::string shown;  // the field's value as its line shows it (a code in brackets)
        std::int32_t headerLength = 396;
    };
    // Numbers are little-endian and signed: 7C 01 00 00 is 0x17C = 380, and F0 FF FF FF is -16.
    // The header length is listSize + 16 in 32 bits, so 2147483647 wraps to -2147483633, while
    // -2147483648 gives -2147483632 without wrapping.
    const Row rows[] = {
        {"typical header: LIST 380, length 396", kListSize, {0x7C, 0x01, 0x00, 0x00}, "380"},
        {"riffSize FF FF FF FF is -1", kRiffSize, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {"largest riffSize", kRiffSize, {0xFF, 0xFF, 0xFF, 0x7F}, "2147483647"},
        {"smallest riffSize", kRiffSize, {0x00, 0x00, 0x00, 0x80}, "-2147483648"},
        {"listSize -16 gives length 0", kListSize, {0xF0, 0xFF, 0xFF, 0xFF}, "-16", 0},
        {"largest listSize wraps the length negative", kListSize, {0xFF, 0xFF, 0xFF, 0x7F}, "2147483647",
         -2147483633},
        {"smallest listSize", kListSize, {0x00, 0x00, 0x00, 0x80}, "-2147483648", -2147483632},
        {"length exactly the block", kListSize, {0xF0, 0x0F, 0x00, 0x00}, "4080", 4096},
        {"length one past the block", kListSize, {0xF1, 0x0F, 0x00, 0x00}, "4081", 4097},
        {"zero byte in a code keeps the line's length", kRiffId, {'R', 0x00, 'F', 'F'},
         text({'[', 'R', '\0', 'F', 'F', ']'})},
        {"control and high bytes in RIFF pass unchanged", kRiffId, {'\r', '\n', 0x7F, 0xFF},
         text({'[', '\r', '\n', '\x7F', '\xFF', ']'})},
        {"high and control bytes in TYPE pass unchanged", kFormType, {0x80, 0xE9, '\t', 0x1B},
         text({'[', '\x80', '\xE9', '\t', '\x1B', ']'})},
        {"zero bytes in LIST pass unchanged", kListId, {0x00, 0x00, 0x00, 0x00},
         text({'[', '\0', '\0', '\0', '\0', ']'})},
    };
    const BlockBuffer typical = typicalBlock();
    const Lines typicalLines = test::aviSummary(900, 380, true);
    for (const Row& row : rows) {
        // A fresh copy for each row, so a replaced field does not carry over into the next one.
        BlockBuffer bytes = typical;
        std::copy(row.bytes.begin(), row.bytes.end(), bytes.begin() + row.field);

        const LeadingBlock block = decodeLeadingBlock(bytes);
        EXPECT_EQ(block.headerLength, row.headerLength) << row.name;
        if (row.field == kRiffSize) {
            EXPECT_EQ(std::to_string(block.riffSize), row.shown) << row.name;
        }
        if (row.field == kListSize) {
            EXPECT_EQ(std::to_string(block.listSize), row.shown) << row.name;
        }
        // The three codes are compared with the raw bytes in every row, which also shows that
        // replacing one field leaves the decoding of the other codes alone.
        EXPECT_TRUE(std::equal(block.riffId.begin(), block.riffId.end(), bytes.begin() + kRiffId)) << row.name;
        EXPECT_TRUE(std::equal(block.formType.begin(), block.formType.end(), bytes.begin() + kFormType)) << row.name;
        EXPECT_TRUE(std::equal(block.listId.begin(), block.listId.end(), bytes.begin() + kListId)) << row.name;

        Lines expected = typicalLines;
        // Just the replaced field's line differs from the typical summary, apart from the last
        // line, which is rebuilt because a new listSize changes the header length too.
        expected[row.field / 4] = kLineStart[row.field / 4] + row.shown;
        expected.back() = "   Total header length to copy is : " + std::to_string(row.headerLength);
        const Lines copyLines = summaryOf(bytes, SummaryWording::Copy);
        EXPECT_EQ(copyLines, expected) << row.name << "\n" << test::describe(copyLines);

        // The "set" wording changes the last line only.
        expected.back() = "   Total header length to set is : " + std::to_string(row.headerLength);
        EXPECT_EQ(summaryOf(bytes, SummaryWording::Set), expected) << row.name;
    }
}

TEST(LeadingBlockTest, ZeroByteSitsThirteenthInSixteenByteLine) {
    BlockBuffer bytes = typicalBlock();
    // The literal holds R, a zero byte, F and F: an octal escape ends at the first character that
    // is not an octal digit, so the F is not absorbed.
    test::putCode(bytes, kRiffId, "R\0FF");
    const Lines lines = summaryOf(bytes, SummaryWording::Set);
    ASSERT_EQ(lines.size(), 6u);
    // "   RIFF : [" takes 11 characters, so R is at index 11, the zero byte at 12, the two Fs at
    // 13 and 14 and the bracket at 15.
    EXPECT_EQ(lines[0].size(), 16u);
    EXPECT_EQ(lines[0][12], '\0');
}

TEST(LeadingBlockTest, PlainTextIsSummarisedFromItsFirstTwentyBytes) {
    const char* prose = "Once upon a time there was a file that was not RIFF at all.";
    BlockBuffer bytes;
    // Repeats the sentence to fill the block. The fields fall on "Once", " upo", "n a ", "time"
    // and " the", at offsets 0, 4, 8, 12 and 16.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(prose[i % std::strlen(prose)]);
    // " upo" and " the" read as little-endian numbers.
    const std::int32_t riffSize = ' ' | 'u' << 8 | 'p' << 16 | 'o' << 24;
    // The first character is the lowest byte, giving 0x65687420. ASCII codes are below 0x80, so
    // the top byte leaves the number positive, and adding 16 does not overflow.
    const std::int32_t listSize = ' ' | 't' << 8 | 'h' << 16 | 'e' << 24;
    EXPECT_EQ(summaryOf(bytes, SummaryWording::Set),
              test::summaryLines("Once", riffSize, "n a ", "time", listSize, listSize + 16, false));
}

TEST(LeadingBlockTest, BytesPastTwentyDoNotMatter) {
    BlockBuffer a = typicalBlock();
    std::fill(a.begin() + 20, a.end(), 0);
    // Copied after the zero fill, so the blocks agree in bytes 0 to 19 and differ in every byte
    // from 20 on.
    BlockBuffer b = a;
    std::fill(b.begin() + 20, b.end(), 0xFF);
    EXPECT_EQ(summaryOf(a, SummaryWording::Copy), summaryOf(b, SummaryWording::Copy));
}

}  // namespace
}  // namespace quellor
