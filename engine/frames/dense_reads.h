// The structure's walk read in blocks where the chunks stand close together: under
// inspect --frames every byte is read anyway, and a file of many small chunks (minutes
// of PCM beside a slow video) costs its walk a read every few KiB, more than reading
// the file. The walk still asks for what it asks for and gets the same bytes and the
// same failures; only how they come from the system changes.
#ifndef QUELLOR_ENGINE_FRAMES_DENSE_READS_H
#define QUELLOR_ENGINE_FRAMES_DENSE_READS_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/avi/byte_source.h"

namespace quellor::frames {

// Reads through `inner`. A small read that misses the block at hand, where most of the
// last reads lay just behind it, fills the block from there (in pieces in flight
// together) and is answered from it; any other read goes to `inner` as asked. What a
// block could not be given (a failed read part way) is asked of `inner` read by read
// and no block is read over that place again, so a bad sector fails the same reads,
// with the same code, as without the blocks. Holds one block, however large the file.
class DenseReads final : public avi::ByteSource {
public:
    // Small enough that the walk meets a block while the processor's cache holds it:
    // larger blocks measured slower, warm and cold.
    static constexpr std::uint32_t kDefaultBlock = 512 * 1024;
    static constexpr std::uint32_t kPiece = 128 * 1024;
    // Dense: half of the last kRecent reads lie within kRecent / 2 * kDenseSpacing
    // behind this one.
    static constexpr std::size_t kRecent = 64;
    static constexpr std::uint32_t kDenseSpacing = 16 * 1024;

    explicit DenseReads(avi::ByteSource& inner, std::uint32_t block = kDefaultBlock);

    std::uint64_t size() const override { return inner_.size(); }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    bool readMany(std::span<avi::ReadRequest> requests) override;
    DWORD error() const override { return error_; }

    std::uint64_t blocksRead() const { return blocks_; }

private:
    // Answers the read from the block, filling it first where the reads are dense;
    // false when it is to go to `inner` as asked.
    bool answer(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got);
    bool held(std::uint64_t offset, std::uint32_t count) const;
    bool dense(std::uint64_t offset) const;
    void fill(std::uint64_t offset);

    avi::ByteSource& inner_;
    std::uint32_t blockSize_;
    std::vector<std::uint8_t> block_;
    std::vector<avi::ReadRequest> pieces_;
    std::uint64_t start_ = 0, filled_ = 0;
    std::uint64_t noBlocksBefore_ = 0;  // past the last block cut short by a failure
    std::array<std::uint64_t, kRecent> recent_{};
    std::size_t seen_ = 0;
    std::uint64_t blocks_ = 0;
    DWORD error_ = 0;
};

}  // namespace quellor::frames

#endif
