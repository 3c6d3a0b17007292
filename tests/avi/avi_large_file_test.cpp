// Large files: a walk that reads chunk headers only, not payloads; linear work over
// garbage; and an OpenDML file over 4 GiB (sparse) through the platform's file functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "engine/avi/avi_reader.h"
#include "tests/support/avi_builder.h"
#include "tests/support/test_support.h"

namespace quellor::avi {
namespace {

// Serves a sparse image without holding it, and counts what is read.
class SparseSource final : public ByteSource {
public:
    explicit SparseSource(const test::SparseImage& image) : image_(image) {}
    std::uint64_t size() const override { return image_.size; }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, offset < size() ? size() - offset : 0));
        std::fill(buffer, buffer + got, 0);
        for (const auto& [at, bytes] : image_.pieces) {
            const std::uint64_t from = std::max(at, offset), to = std::min(at + bytes.size(), offset + got);
            if (from < to) std::copy(bytes.begin() + (from - at), bytes.begin() + (to - at), buffer + (from - offset));
        }
        bytesRead += got;
        ++reads;
        return true;
    }
    std::uint64_t bytesRead = 0, reads = 0;

private:
    const test::SparseImage& image_;
};

TEST(AviLargeFileTest, WalkReadsChunkHeadersNotPayloads) {
    test::AviBuilder builder;
    builder.video().audio().openDml(4).sparsePayloads().interleaved(100, {4u << 20, 8000});
    builder.newRiff().interleaved(100, {4u << 20, 8000});
    const test::BuiltAvi built = builder.build();
    SparseSource source(built.image);
    const AviFile file = readAvi(source, "big");
    EXPECT_TRUE(file.healthy());
    EXPECT_EQ(file.data[0].chunks, 200u);
    EXPECT_EQ(file.data[1].chunks, 200u);
    // Near 800 MiB of file; the walk reads a small block per video chunk and the indexes.
    EXPECT_LT(source.bytesRead, built.image.size / 100) << source.bytesRead << " of " << built.image.size;
}

TEST(AviLargeFileTest, GarbageIsReadOnceNotRescanned) {
    test::SparseImage image;
    image.size = 16u << 20;
    test::Bytes noise(static_cast<std::size_t>(image.size));
    std::mt19937 random(8);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    // Chunk ids among the noise, with sizes that fit but lead nowhere.
    for (std::size_t at = 1000; at + 8 < noise.size(); at += 997) {
        std::copy_n("00dc\x10\x00\x00\x00", 8, noise.begin() + static_cast<std::ptrdiff_t>(at));
    }
    image.pieces.emplace_back(0, std::move(noise));
    SparseSource source(image);
    const AviFile file = readAvi(source, "noise");
    EXPECT_EQ(file.verdict, Verdict::Unreadable);
    EXPECT_LT(source.bytesRead, image.size * 2) << "each byte read about once";
}

// Six RIFFs of 1 GiB: offsets past 4 GiB in the walk, the indexes and the model.
TEST(AviLargeFileTest, OpenDmlFileOverFourGiB) {
    test::TempDir dir;
    test::AviBuilder builder;
    builder.video().audio().openDml(8).sparsePayloads();
    for (int riff = 0; riff < 6; ++riff) {
        if (riff > 0) builder.newRiff();
        builder.interleaved(4, {256u << 20, 4000});
    }
    const test::BuiltAvi built = builder.build();
    const std::string path = dir.file("big.avi");
    built.image.writeTo(path);

    AviFile file = inspectFile(path);
    ASSERT_GT(file.fileSize, 6ull << 30);
    EXPECT_TRUE(file.healthy()) << (file.problems.empty() ? "" : file.problems[0].message);
    ASSERT_EQ(file.riffs.size(), 6u);
    EXPECT_EQ(file.riffs[5].offset, built.layout.riffOffsets[5]);
    EXPECT_GT(file.riffs[5].offset, 4ull << 30);
    EXPECT_EQ(file.data[0].chunks, 24u);
    EXPECT_EQ(file.data[0].bytes, 24ull << 28);
    EXPECT_EQ(file.data[0].lastOffset, built.layout.chunkOffsets[0].back());
    EXPECT_EQ(file.data[0].list[23].offset(), built.layout.chunkOffsets[0].back());
    EXPECT_EQ(file.data[0].keyFrames, 24u) << "every ix## entry matched its chunk";
    EXPECT_EQ(file.superIndexEntries(), 12u);
    EXPECT_EQ(file.streams[0].superIndex.entries[5].offset, built.layout.ixOffsets[0][5]);

    // The header gone: the data past 4 GiB is still found and counted.
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        const std::string zeros(600, '\0');
        out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    file = inspectFile(path);
    EXPECT_EQ(file.verdict, Verdict::Transplant);
    EXPECT_EQ(file.data[0].chunks, 24u);
    EXPECT_EQ(file.riffs.size(), 5u);
}

}  // namespace
}  // namespace quellor::avi
