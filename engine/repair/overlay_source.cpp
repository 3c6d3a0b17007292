#include "engine/repair/overlay_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
    layOver(offset, buffer, want, done);
    got = want;
    return true;
}

void OverlaySource::layOver(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t want,
                            std::uint32_t fromBase) const {
    if (want == 0) return;  // a read of nothing may come with no buffer at all
    std::memset(buffer + fromBase, 0, want - fromBase);
    for (const PlannedWrite& write : plan_.writes) {
        const std::uint64_t from = std::max(offset, write.offset);
        const std::uint64_t to = std::min(offset + want, write.offset + write.bytes.size());
        if (from >= to) continue;
        std::memcpy(buffer + (from - offset), write.bytes.data() + (from - write.offset),
                    static_cast<std::size_t>(to - from));
    }
}

bool OverlaySource::readMany(std::span<avi::ReadRequest> requests) {
    const std::uint64_t total = size();
    const std::uint64_t baseSize = base_.size();
    auto wanted = [total](const avi::ReadRequest& request) {
        return request.offset < total
                   ? static_cast<std::uint32_t>(std::min<std::uint64_t>(request.count, total - request.offset))
                   : 0u;
    };
    std::vector<avi::ReadRequest> parts;  // the base's part of each read that has one
    std::vector<std::size_t> whose;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const avi::ReadRequest& request = requests[i];
        if (request.offset >= baseSize) continue;
        const auto part = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted(request), baseSize - request.offset));
        if (part == 0) continue;
        parts.push_back({request.offset, request.buffer, part});
        whose.push_back(i);
    }
    bool all = base_.readMany(parts);
    std::vector<std::uint32_t> fromBase(requests.size(), 0);
    std::vector<bool> shrank(requests.size(), false);
    for (avi::ReadRequest& request : requests) request.error = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        requests[whose[k]].error = parts[k].error;
        fromBase[whose[k]] = parts[k].got;
        shrank[whose[k]] = parts[k].got < parts[k].count;
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        avi::ReadRequest& request = requests[i];
        if (request.error != 0 || shrank[i]) {
            // A failure, or the file shrank under us: a short read, as read() gives it.
            request.got = request.error != 0 ? 0 : fromBase[i];
            continue;
        }
        const std::uint32_t want = wanted(request);
        layOver(request.offset, request.buffer, want, fromBase[i]);
        request.got = want;
    }
    return all;
}

}  // namespace quellor::repair
