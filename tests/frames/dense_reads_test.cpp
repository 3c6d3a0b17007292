// The walk read in blocks where its chunks stand close together (dense_reads.h): the
// model it gives is the model reading as asked gives, byte for byte, on every file of
// the damage table and on files dense and sparse in chunks; a bad sector fails the
// same read with the same code; and blocks are read only where the chunks are dense.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/avi/avi_reader.h"
#include "engine/avi/structure_report.h"
#include "engine/frames/dense_reads.h"
#include "tests/support/avi_builder.h"

namespace quellor::frames {
namespace {

using test::Bytes;

std::string documentOf(const avi::AviFile& file) { return avi::jsonDocument(std::span<const avi::AviFile>(&file, 1)); }

// Small blocks, so that the files here span many of them and their edges.
constexpr std::uint32_t kSmallBlock = 16 * 1024;

Bytes denseFile(bool withIdx1 = true) {
    test::AviBuilder builder;
    builder.video(160, 120, 1).audio(48000, 2).interleaved(400, {700, 4000}).chunks(1, 300, 1500);
    if (!withIdx1) builder.withoutIdx1();
    return builder.build().bytes();
}

// A medium's bad sector: a read that reaches it gives the bytes before it, and one that
// starts on it fails; the bytes past it read again. Its error is the last failure's, as
// a file's is.
class BadSector final : public avi::ByteSource {
public:
    BadSector(const Bytes& bytes, std::uint64_t bad) : bytes_(bytes), bad_(bad / 512 * 512) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
        got = 0;
        std::uint64_t end = std::min<std::uint64_t>(offset + count, bytes_.size());
        if (offset < bad_ + 512 && bad_ < end) {
            if (offset >= bad_) {
                error_ = ERROR_IO_DEVICE;
                return false;
            }
            end = bad_;
        }
        if (offset >= end) return true;
        got = static_cast<std::uint32_t>(end - offset);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), got, buffer);
        return true;
    }
    DWORD error() const override { return error_; }

private:
    const Bytes& bytes_;
    std::uint64_t bad_;
    DWORD error_ = 0;
};

TEST(DenseReadsTest, TheWalkGivesTheModelReadingAsAskedGives) {
    std::vector<test::NamedAvi> files = test::damageTable();
    files.push_back({"dense", denseFile()});
    files.push_back({"dense_without_idx1", denseFile(false)});
    for (const test::NamedAvi& file : files) {
        SCOPED_TRACE(file.name);
        avi::MemorySource plain(file.bytes);
        const std::string want = documentOf(avi::readAvi(plain, file.name));
        for (const std::uint32_t block : {kSmallBlock, DenseReads::kDefaultBlock}) {
            avi::MemorySource inner(file.bytes);
            DenseReads blocks(inner, block);
            EXPECT_EQ(documentOf(avi::readAvi(blocks, file.name)), want) << "blocks of " << block;
        }
    }
}

TEST(DenseReadsTest, BlocksAreReadWhereTheChunksAreDenseOnly) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool blocks;
    };
    const Case cases[] = {
        {"PCM beside a slow video", denseFile(), true},
        {"frames of 200 KiB", test::AviBuilder().video().chunks(0, 60, 200 * 1024).build().bytes(), false},
    };
    for (const Case& c : cases) {
        avi::MemorySource inner(c.bytes);
        DenseReads blocks(inner, kSmallBlock);
        avi::readAvi(blocks, c.name);
        EXPECT_EQ(blocks.blocksRead() > 0, c.blocks) << c.name << ": " << blocks.blocksRead() << " blocks";
    }
}

TEST(DenseReadsTest, ABadSectorFailsTheReadItFailsWithoutTheBlocks) {
    const Bytes bytes = denseFile();
    avi::MemorySource whole(bytes);
    const avi::AviFile clean = avi::readAvi(whole, "dense");
    // Under chunk headers near the start, in the middle and at the end, inside payloads
    // and under idx1.
    std::set<std::uint64_t> places = {bytes.size() - 20, clean.idx1.offset + 8 + 16 * 100};
    for (const avi::StreamData& data : clean.data) {
        for (std::size_t i = 0; i < data.list.size(); i += 131) {
            places.insert(data.list[i].offset() + 4);
            places.insert(data.list[i].offset() + 8 + data.list[i].size / 2);
        }
    }
    for (const std::uint64_t bad : places) {
        SCOPED_TRACE("bad sector at " + std::to_string(bad));
        BadSector asAsked(bytes, bad);
        const avi::AviFile want = avi::readAvi(asAsked, "dense");
        BadSector inner(bytes, bad);
        DenseReads blocks(inner, kSmallBlock);
        const avi::AviFile got = avi::readAvi(blocks, "dense");
        EXPECT_EQ(got.readFailed, want.readFailed);
        EXPECT_EQ(got.readError, want.readError);
        EXPECT_EQ(documentOf(got), documentOf(want));
    }
}

TEST(DenseReadsTest, ReadsAtTheEndGiveWhatThereIs) {
    const Bytes bytes = denseFile();
    avi::MemorySource inner(bytes);
    DenseReads blocks(inner, kSmallBlock);
    // Dense reads up to the end, so that the last ones come from a block.
    std::uint8_t buffer[64];
    std::uint32_t got = 0;
    for (std::uint64_t at = bytes.size() - 40 * 1024; at < bytes.size() - 64; at += 1000) {
        ASSERT_TRUE(blocks.read(at, buffer, 16, got));
        ASSERT_EQ(got, 16u);
        EXPECT_TRUE(std::equal(buffer, buffer + 16, bytes.begin() + static_cast<std::ptrdiff_t>(at)));
    }
    EXPECT_GT(blocks.blocksRead(), 0u);
    ASSERT_TRUE(blocks.read(bytes.size() - 10, buffer, 64, got));
    EXPECT_EQ(got, 10u);
    EXPECT_TRUE(std::equal(buffer, buffer + 10, bytes.end() - 10));
    ASSERT_TRUE(blocks.read(bytes.size(), buffer, 16, got));
    EXPECT_EQ(got, 0u);
    ASSERT_TRUE(blocks.read(bytes.size() + 5, buffer, 16, got));
    EXPECT_EQ(got, 0u);
}

}  // namespace
}  // namespace quellor::frames
