#include "tests/support/coded_frames.h"

#include <algorithm>
#include <random>

namespace quellor::test {

namespace {

// Coded bytes as entropy-coded data holds them: never 0xFF but as 0xFF 0x00.
Bytes coded(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < count) {
        const auto b = static_cast<std::uint8_t>(random());
        out.push_back(b);
        if (b == 0xFF) out.push_back(0x00);
    }
    return out;
}

void segment(Bytes& out, std::uint8_t marker, std::size_t length) {
    out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>((length + 2) >> 8), static_cast<std::uint8_t>(length + 2)});
    out.insert(out.end(), length, 0x11);
}

}  // namespace

Bytes jpegFrame(std::size_t codedBytes, unsigned seed) {
    Bytes out = {0xFF, 0xD8};
    segment(out, 0xE0, 14);
    segment(out, 0xDB, 65);
    segment(out, 0xC0, 15);
    segment(out, 0xC4, 28);
    segment(out, 0xDD, 2);
    segment(out, 0xDA, 10);
    const Bytes data = coded(codedBytes, seed);
    for (std::size_t i = 0; i < data.size(); i += 1000) {
        const std::size_t end = std::min(data.size(), i + 1000);
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(end));
        if (end < data.size()) out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(0xD0 + (i / 1000) % 8)});
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes withJpegFrames(const BuiltAvi& built) {
    Bytes bytes = built.bytes();
    const std::vector<std::uint64_t>& chunks = built.layout.chunkOffsets[0];
    for (std::size_t f = 0; f < chunks.size(); ++f) {
        const std::uint32_t size = getU32(bytes, chunks[f] + 4);
        Bytes picture = jpegFrame(size * 5 / 8, static_cast<unsigned>(f + 1));
        picture.resize(size, 0);
        std::copy(picture.begin(), picture.end(), bytes.begin() + static_cast<std::ptrdiff_t>(chunks[f] + 8));
    }
    return bytes;
}

void zeroSectorIn(Bytes& bytes, std::uint64_t chunkOffset) {
    const std::uint64_t sector = (chunkOffset + 8 + 3000 + 4095) / 4096 * 4096;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(sector), bytes.begin() + static_cast<std::ptrdiff_t>(sector + 4096), 0);
}

}  // namespace quellor::test
