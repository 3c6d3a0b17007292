#include "engine/donor/stream_order.h"

#include <algorithm>

#include "engine/avi/avi_reader.h"

namespace quellor::donor {

std::optional<std::vector<std::uint8_t>> reorderStreams(std::span<const std::uint8_t> header, const avi::AviFile& donor,
                                                        std::span<const std::size_t> order) {
    const std::size_t count = donor.streams.size();
    if (order.size() != count || count == 0) return std::nullopt;
    std::vector<bool> seen(count, false);
    for (std::size_t d : order) {
        if (d >= count || seen[d]) return std::nullopt;
        seen[d] = true;
    }
    // Each stream's strl: where it starts and how long it is with its pad byte.
    struct Span {
        std::uint64_t offset = 0, length = 0;
    };
    std::vector<Span> spans(count);
    for (std::size_t s = 0; s < count; ++s) {
        const auto node = std::find_if(donor.tree.begin(), donor.tree.end(), [&](const avi::TreeNode& n) {
            return n.depth == 2 && n.isList && n.offset == donor.streams[s].strlOffset;
        });
        if (node == donor.tree.end()) return std::nullopt;
        spans[s] = {node->offset, 8 + std::uint64_t{node->size} + (node->size & 1u)};
        if (s > 0 && spans[s].offset != spans[s - 1].offset + spans[s - 1].length) return std::nullopt;
    }
    const std::uint64_t end = spans.back().offset + spans.back().length;
    if (end > header.size()) return std::nullopt;

    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    std::uint64_t at = spans.front().offset;
    for (std::size_t s = 0; s < count; ++s) {
        const std::size_t d = order[s];
        const Span& from = spans[d];
        std::copy(header.begin() + static_cast<std::ptrdiff_t>(from.offset),
                  header.begin() + static_cast<std::ptrdiff_t>(from.offset + from.length),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at));
        // The indx names the chunks it indexes by their id, whose first two bytes are the stream's number.
        const avi::SuperIndex& index = donor.streams[d].superIndex;
        if (index.present() && index.offset + 8 + 10 <= from.offset + from.length) {
            const std::uint64_t id = at + (index.offset - from.offset) + 8 + 8;
            if (bytes[id] >= '0' && bytes[id] <= '9' && bytes[id + 1] >= '0' && bytes[id + 1] <= '9') {
                bytes[id] = static_cast<std::uint8_t>('0' + s / 10);
                bytes[id + 1] = static_cast<std::uint8_t>('0' + s % 10);
            }
        }
        at += from.length;
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> reorderedHeader(avi::ByteSource& donor, std::span<const std::size_t> order) {
    const avi::AviFile header = avi::readAviHeader(donor, "donor");
    if (header.readFailed || header.hdrlOffset != 12) return std::nullopt;
    const std::uint64_t end = 20 + std::uint64_t{header.hdrlSize.value} + (header.hdrlSize.value & 1u);
    if (end > donor.size() || end > (std::uint64_t{1} << 21)) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
    std::uint32_t done = 0;
    while (done < end) {
        std::uint32_t got = 0;
        if (!donor.read(done, bytes.data() + done, static_cast<std::uint32_t>(end - done), got) || got == 0)
            return std::nullopt;
        done += got;
    }
    return reorderStreams(bytes, header, order);
}

}  // namespace quellor::donor
