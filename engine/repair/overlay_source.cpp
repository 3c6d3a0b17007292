#include "engine/repair/overlay_source.h"

#include <algorithm>
#include <cstring>

namespace quellor::repair {

std::uint64_t OverlaySource::size() const { return std::max(base_.size(), plan_.newLength.value_or(0)); }

bool OverlaySource::read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    const std::uint64_t total = size();
    if (offset >= total) return true;
    const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, total - offset));
    const std::uint64_t baseSize = base_.size();
    const std::uint32_t fromBase =
        offset < baseSize ? static_cast<std::uint32_t>(std::min<std::uint64_t>(want, baseSize - offset)) : 0;
    std::uint32_t done = 0;
    while (done < fromBase) {
        std::uint32_t part = 0;
        if (!base_.read(offset + done, buffer + done, fromBase - done, part)) return false;
        if (part == 0) {
            got = done;  // the file shrank under us: a short read, which the reader takes as failed
            return true;
        }
        done += part;
    }
    std::memset(buffer + done, 0, want - done);
    for (const PlannedWrite& write : plan_.writes) {
        const std::uint64_t from = std::max(offset, write.offset);
        const std::uint64_t to = std::min(offset + want, write.offset + write.bytes.size());
        if (from >= to) continue;
        std::memcpy(buffer + (from - offset), write.bytes.data() + (from - write.offset),
                    static_cast<std::size_t>(to - from));
    }
    got = want;
    return true;
}

}  // namespace quellor::repair
