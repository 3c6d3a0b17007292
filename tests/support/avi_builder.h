// Builds AVI files for tests, fuzz seeds and benchmarks: AVI 1.0 and OpenDML (AVIX
// segments, indx super indexes, ix## standard indexes), as writers lay them out, with
// the offsets of what a test may want to damage. Payloads of large files can be left
// as holes, so that a file of many GiB costs a few KiB written.
#ifndef QUELLOR_TESTS_SUPPORT_AVI_BUILDER_H
#define QUELLOR_TESTS_SUPPORT_AVI_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace quellor::test {

// A file as pieces of bytes at offsets; whatever no piece covers is zero.
struct SparseImage {
    std::uint64_t size = 0;
    std::vector<std::pair<std::uint64_t, Bytes>> pieces;

    Bytes bytes() const;  // the whole file in memory (small files only)
    // Writes the file with holes where no piece is (sparse where the file system can).
    void writeTo(const std::string& path) const;
};

// Where the builder put things.
struct AviLayout {
    std::uint64_t hdrlOffset = 0;
    std::uint64_t hdrlEnd = 0;         // the first byte after hdrl
    std::int32_t headerLength = 0;     // hdrl size + 16, as Read reports it
    std::vector<std::uint64_t> riffOffsets;
    std::vector<std::uint64_t> moviOffsets;
    std::uint64_t idx1Offset = 0;      // 0 when there is none
    std::vector<std::uint64_t> strhOffsets;   // per stream, of the chunk header
    std::vector<std::uint64_t> indxOffsets;   // per stream, of the chunk header (OpenDML)
    std::vector<std::vector<std::uint64_t>> chunkOffsets;  // per stream, data chunk headers
    std::vector<std::vector<std::uint64_t>> ixOffsets;     // per stream, ix## chunk headers
};

struct BuiltAvi {
    SparseImage image;
    AviLayout layout;
    Bytes bytes() const { return image.bytes(); }
};

class AviBuilder {
public:
    // Streams, in order. Video chunk ids end in dcKind ("dc", or "db" as some writers use).
    AviBuilder& video(std::uint32_t width = 320, std::uint32_t height = 240, std::uint32_t fps = 25,
                      const char* compression = "MJPG", const char* dcKind = "dc");
    AviBuilder& audio(std::uint32_t sampleRate = 8000, std::uint16_t channels = 1, std::uint16_t bits = 16);

    // Appends count data chunks of one stream, each of size bytes.
    AviBuilder& chunks(std::size_t stream, std::size_t count, std::uint32_t size);
    // Appends count rounds of one chunk per stream, in stream order, sizes from sizes.
    AviBuilder& interleaved(std::size_t count, const std::vector<std::uint32_t>& sizes);
    // The chunks that follow go into a new RIFF 'AVIX' segment.
    AviBuilder& newRiff();
    // OpenDML: an indx with this many slots in each strl, LIST odml with dmlh, and an
    // ix## chunk per stream at the end of each movi.
    AviBuilder& openDml(std::uint32_t superIndexSlots = 4);
    AviBuilder& withoutIdx1();
    // A JUNK chunk of this many data bytes between hdrl and movi (writers pad so).
    AviBuilder& junkAfterHeader(std::uint32_t size);
    // Payloads are holes (zeros) instead of a pattern, for files larger than memory.
    AviBuilder& sparsePayloads();
    // Each video payload starts as a JPEG frame of the stream's size does (the start of
    // image and a baseline frame header), so the fit check sees MJPEG frames; the rest of
    // the payload is as it would be (a pattern, or a hole).
    AviBuilder& jpegFrameStarts();

    BuiltAvi build() const;

private:
    struct Stream {
        bool video = true;
        std::uint32_t width = 0, height = 0, fps = 25;
        std::string compression, dcKind;
        std::uint32_t sampleRate = 0;
        std::uint16_t channels = 0, bits = 0;
    };
    struct Chunk {
        std::size_t stream = 0;
        std::uint32_t size = 0;
    };

    std::vector<Stream> streams_;
    std::vector<std::vector<Chunk>> segments_{1};
    bool openDml_ = false;
    std::uint32_t superIndexSlots_ = 0;
    bool idx1_ = true;
    std::uint32_t junk_ = 0;
    bool sparse_ = false;
    bool jpegStarts_ = false;
};

// The files of the damage table: each built, then damaged one way. Shared by the
// reader's table test, the fuzzer's seeds and the benchmark.
struct NamedAvi {
    std::string name;
    Bytes bytes;
};
std::vector<NamedAvi> damageTable();

// Ten rounds of a frame (a JPEG's start, unless frameStarts is false) and an audio chunk,
// with idx1, whose fifth frame's header lost bytes as a zeroed sector's end takes them:
// from the header of the audio chunk before it (with chunkBeforeToo) or from the frame's
// own first byte, through zeroInto bytes of the frame's header; then flip xored into
// the third byte of its id.
struct DamagedIdClip {
    Bytes bytes;
    std::uint64_t frame = 0;  // of the damaged header
};
DamagedIdClip damagedIdClip(bool chunkBeforeToo, std::uint32_t zeroInto, std::uint8_t flip, bool frameStarts = true);

}  // namespace quellor::test

#endif
