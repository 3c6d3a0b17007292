#include "engine/leading_block.h"

#include <string>

#include "platform/bytes/little_endian.h"

namespace quellor {

namespace {

FourCC fourCCAt(std::span<const std::uint8_t, kLeadingBlockSize> bytes, std::size_t at) {
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

std::uint32_t uint32At(std::span<const std::uint8_t, kLeadingBlockSize> bytes, std::size_t at) {
    return bytes::readLe32(bytes.data() + at);
}

// The code bytes go into the line as they are: a zero or control byte is kept.
std::string bracketed(const FourCC& code) {
    std::string text = "[";
    text.append(code.begin(), code.end());
    text += ']';
    return text;
}

}  // namespace

LeadingBlock decodeLeadingBlock(std::span<const std::uint8_t, kLeadingBlockSize> bytes) {
    LeadingBlock block;
    block.riffId = fourCCAt(bytes, 0);
    block.riffSize = static_cast<std::int32_t>(uint32At(bytes, 4));
    block.formType = fourCCAt(bytes, 8);
    block.listId = fourCCAt(bytes, 12);
    const std::uint32_t listSize = uint32At(bytes, 16);
    block.listSize = static_cast<std::int32_t>(listSize);
    // Wraps like the 32-bit addition it stands for; done unsigned, so it is defined.
    block.headerLength = static_cast<std::int32_t>(listSize + 16u);
    return block;
}

void appendHeaderSummary(const LeadingBlock& block, SummaryWording wording, ActivityLog& log) {
    log.append("   RIFF : " + bracketed(block.riffId));
    log.append("   Size : " + std::to_string(block.riffSize));
    log.append("   TYPE : " + bracketed(block.formType));
    log.append("   LIST : " + bracketed(block.listId));
    log.append("   Size : " + std::to_string(block.listSize));
    log.append((wording == SummaryWording::Set ? "   Total header length to set is : "
                                               : "   Total header length to copy is : ") +
               std::to_string(block.headerLength));
}

}  // namespace quellor
