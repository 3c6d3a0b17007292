#ifndef QUELLOR_ENGINE_LEADING_BLOCK_H
#define QUELLOR_ENGINE_LEADING_BLOCK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/activity_log.h"

namespace quellor {

inline constexpr std::size_t kLeadingBlockSize = 4096;

using BlockBuffer = std::array<std::uint8_t, kLeadingBlockSize>;
using FourCC = std::array<std::uint8_t, 4>;

// The first 4096 bytes of a file, read as the start of a RIFF/AVI file. Nothing is
// validated: any 4096 bytes decode, and the codes are kept as raw bytes.
struct LeadingBlock {
    FourCC riffId{};          // bytes 0-3, "RIFF" in an AVI file
    std::int32_t riffSize{};  // bytes 4-7, little-endian
    FourCC formType{};        // bytes 8-11, "AVI "
    FourCC listId{};          // bytes 12-15, "LIST"
    std::int32_t listSize{};  // bytes 16-19, little-endian
    // listSize + 16 in 32-bit two's complement: everything up to the last 4 bytes of
    // the first LIST chunk. May be negative or beyond the block.
    std::int32_t headerLength{};
};

LeadingBlock decodeLeadingBlock(std::span<const std::uint8_t, kLeadingBlockSize> bytes);

// Which of the two last-line wordings a header summary uses: the target's Read says
// "set", the source's Read and both summaries of a Copy say "copy".
enum class SummaryWording { Set, Copy };

// Appends the six summary lines of a block, in order.
void appendHeaderSummary(const LeadingBlock& block, SummaryWording wording, ActivityLog& log);

}  // namespace quellor

#endif
