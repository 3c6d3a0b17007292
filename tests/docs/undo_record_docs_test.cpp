// docs/undo-record.md describes the record byte by byte: a record and a seal encoded by
// the code hold each field where the document's tables say.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/undo/undo_record.h"
#include "platform/bytes/little_endian.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

TEST(UndoRecordDocsTest, FieldsStandWhereTheDocumentSays) {
    UndoRecord record;
    record.state = UndoState::Prepared;
    record.path = "/clips/a.avi";
    record.originalLength = 1000;
    record.lengthBefore = 1000;
    record.lengthAfter = 1016;
    record.first = {1000, 0x1122334455667788u, 7, 42};
    record.latest = {1000, 0x1122334455667799u, 7, 42};
    record.ranges.push_back({4, {1, 2}, {1, 2}, {9, 9}});
    record.fileSystem = 0x5EEDF00Du;
    ByteVector bytes = encodeUndoRecord(record);
    const std::uint64_t p = record.path.size();
    const std::size_t bodySize = bytes.size();
    const FileIdentity after{1016, 0x11223344556677AAu, 7, 42};
    const ByteVector seal = encodeUndoSeal(record.bodyChecksum, UndoState::Complete, after);
    bytes.insert(bytes.end(), seal.begin(), seal.end());
    const std::uint8_t* at = bytes.data();
    EXPECT_EQ(undoRecordBodySize(p, {2}), bodySize) << "the size the limit of rule 8 is checked by";

    EXPECT_EQ(std::string(at, at + 8), std::string("QUNDO\r\n\x1A"));
    EXPECT_EQ(bytes::readLe32(at + 8), 3u) << "version";
    EXPECT_EQ(bytes::readLe32(at + 12), 1u) << "state of the body";
    EXPECT_EQ(bytes::readLe64(at + 16), 1000u) << "length before the first change";
    EXPECT_EQ(bytes::readLe64(at + 24), 1000u) << "length before the latest change";
    EXPECT_EQ(bytes::readLe64(at + 32), 1016u) << "length after the latest change";
    EXPECT_EQ(bytes::readLe64(at + 40), 1000u) << "first identity: size";
    EXPECT_EQ(bytes::readLe64(at + 48), 0x1122334455667788u) << "first identity: last-write time";
    EXPECT_EQ(bytes::readLe32(at + 56), 7u) << "first identity: volume";
    EXPECT_EQ(bytes::readLe64(at + 60), 42u) << "first identity: file index";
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
    EXPECT_EQ(bytes::readLe32(range + 26), 0x5EEDF00Du) << "the file system's serial";
    ASSERT_EQ(bodySize, 104 + p + 26 + 4 + 4);
    EXPECT_EQ(bytes::readLe32(at + bodySize - 4), crc32(std::span(bytes).first(bodySize - 4))) << "body checksum";

    ASSERT_EQ(seal.size(), 40u);
    const std::uint8_t* s = at + bodySize;
    EXPECT_EQ(std::string(s, s + 4), "SEAL");
    EXPECT_EQ(bytes::readLe32(s + 4), 2u) << "seal state";
    EXPECT_EQ(bytes::readLe64(s + 8), 1016u) << "seal identity: size";
    EXPECT_EQ(bytes::readLe64(s + 16), 0x11223344556677AAu) << "seal identity: last-write time";
    ByteVector chained(4);
    bytes::writeLe32(chained.data(), record.bodyChecksum);
    chained.insert(chained.end(), s, s + 36);
    EXPECT_EQ(bytes::readLe32(s + 36), crc32(chained)) << "seal checksum, chained to the body's";

    UndoRecord read;
    EXPECT_EQ(decodeUndoRecord(bytes, read), "");
    EXPECT_EQ(read.state, UndoState::Complete) << "the seal sets the state";
    EXPECT_EQ(read.fileSystem, 0x5EEDF00Du);

    // A version 2 record (users have them on disk): the same body without the serial.
    ByteVector older(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bodySize - 8));
    bytes::writeLe32(older.data() + 8, 2);
    const std::uint32_t olderChecksum = crc32(older);
    bytes::appendLe32(older, olderChecksum);
    const ByteVector olderSeal = encodeUndoSeal(olderChecksum, UndoState::Complete, after);
    older.insert(older.end(), olderSeal.begin(), olderSeal.end());
    UndoRecord readOlder;
    EXPECT_EQ(decodeUndoRecord(older, readOlder), "");
    EXPECT_EQ(readOlder.state, UndoState::Complete);
    EXPECT_EQ(readOlder.fileSystem, 0u) << "none: found by its identity or its bytes, as before";
    EXPECT_EQ(readOlder.ranges.size(), 1u);
    EXPECT_EQ(readOlder.latest.size, 1016u);
    // zlib's CRC-32 of "123456789".
    const std::string check = "123456789";
    EXPECT_EQ(crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
    EXPECT_EQ(undoRecordName({0, 0, 0xfd01, 0xa1b2c}), "file-0000fd01-00000000000a1b2c.undo");
}

// The write path's rules are numbered once, in engine/undo/apply_plan.cpp: the README
// and the manual list as many, in the same order, and state rule 8's limits as the code
// has them.
TEST(UndoRecordDocsTest, TheWritePathsRulesAreNumberedAsInTheCode) {
    const auto text = [](const std::string& relative) {
        return test::readText(std::string(QUELLOR_SOURCE_DIR) + "/" + relative);
    };
    const auto numbers = [](const std::string& block, const std::regex& item) {
        std::vector<int> found;
        std::istringstream lines(block);
        int n = 0;
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, item)) found.push_back(m[1].length() > 0 ? std::stoi(m[1]) : ++n);
        }
        return found;
    };
    const auto between = [](const std::string& all, const std::string& from, const std::string& to) {
        const auto a = all.find(from);
        const auto b = all.find(to, a == std::string::npos ? 0 : a);
        return a == std::string::npos || b == std::string::npos ? std::string() : all.substr(a, b - a);
    };
    const std::string code = between(text("engine/undo/apply_plan.cpp"), "// (1)", "// The states of a record");
    const std::vector<int> rules = numbers(code, std::regex("^// \\((\\d+)\\) "));
    ASSERT_GE(rules.size(), 8u);
    for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i], static_cast<int>(i + 1));

    const std::string readme = between(text("README.md"), "What every change keeps to", "Undo refuses a file");
    EXPECT_EQ(numbers(readme, std::regex("^(\\d+)\\. ")), rules) << readme;
    const std::string manual = between(text("docs/man/quellor-cli.1.scd"), "Every change keeps these rules", "So a change");
    EXPECT_EQ(numbers(manual, std::regex("^\\.()\\s")), rules) << manual;

    const std::string limit = std::to_string(kMaxChangeBytes >> 20) + " MiB";
    const std::string loads = std::to_string(kMaxRecordSize >> 30) + " GiB";
    for (const std::string* doc : {&readme, &manual}) {
        EXPECT_NE(doc->find(limit), std::string::npos) << *doc;
        EXPECT_NE(doc->find(loads), std::string::npos) << *doc;
    }
}

}  // namespace
}  // namespace quellor
