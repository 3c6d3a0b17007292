// docs/undo-record.md describes the record byte by byte: a record encoded by the code
// holds each field where the document's tables say.
#include <gtest/gtest.h>

#include <string>

#include "engine/undo/undo_record.h"
#include "platform/bytes/little_endian.h"

namespace quellor {
namespace {

TEST(UndoRecordDocsTest, FieldsStandWhereTheDocumentSays) {
    UndoRecord record;
    record.state = UndoState::Complete;
    record.path = "/clips/a.avi";
    record.originalLength = 1000;
    record.lengthBefore = 1000;
    record.lengthAfter = 1016;
    record.first = {1000, 0x1122334455667788u, 7, 42};
    record.latest = {1016, 0x1122334455667799u, 7, 42};
    record.ranges.push_back({4, {1, 2}, {1, 2}, {9, 9}});
    const ByteVector bytes = encodeUndoRecord(record);
    const std::uint8_t* at = bytes.data();
    const std::uint64_t p = record.path.size();

    EXPECT_EQ(std::string(at, at + 8), std::string("QUNDO\r\n\x1A"));
    EXPECT_EQ(bytes::readLe32(at + 8), 1u) << "version";
    EXPECT_EQ(bytes::readLe32(at + 12), 2u) << "state";
    EXPECT_EQ(bytes::readLe64(at + 16), 1000u) << "length before the first change";
    EXPECT_EQ(bytes::readLe64(at + 24), 1000u) << "length before the latest change";
    EXPECT_EQ(bytes::readLe64(at + 32), 1016u) << "length after the latest change";
    EXPECT_EQ(bytes::readLe64(at + 40), 1000u) << "first identity: size";
    EXPECT_EQ(bytes::readLe64(at + 48), 0x1122334455667788u) << "first identity: last-write time";
    EXPECT_EQ(bytes::readLe32(at + 56), 7u) << "first identity: volume";
    EXPECT_EQ(bytes::readLe64(at + 60), 42u) << "first identity: file index";
    EXPECT_EQ(bytes::readLe64(at + 68), 1016u) << "latest identity: size";
    EXPECT_EQ(bytes::readLe64(at + 76), 0x1122334455667799u) << "latest identity: last-write time";
    EXPECT_EQ(bytes::readLe32(at + 96), p) << "path length";
    EXPECT_EQ(std::string(at + 100, at + 100 + p), record.path);
    EXPECT_EQ(bytes::readLe32(at + 100 + p), 1u) << "range count";
    const std::uint8_t* range = at + 104 + p;
    EXPECT_EQ(bytes::readLe64(range), 4u) << "range offset";
    EXPECT_EQ(bytes::readLe64(range + 8), 2u) << "range length";
    const ByteVector runs = {1, 2, 1, 2, 9, 9};
    EXPECT_EQ(bytes::readLe32(range + 16), crc32(runs)) << "CRC-32 of the three runs one after the other";
    EXPECT_EQ(ByteVector(range + 20, range + 26), runs);
    EXPECT_EQ(bytes.size(), 104 + p + 26 + 4);
    EXPECT_EQ(bytes::readLe32(at + bytes.size() - 4), crc32(std::span(bytes).first(bytes.size() - 4)));
    // zlib's CRC-32 of "123456789".
    const std::string check = "123456789";
    EXPECT_EQ(crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
}

}  // namespace
}  // namespace quellor
