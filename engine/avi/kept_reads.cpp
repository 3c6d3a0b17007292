#include "engine/avi/kept_reads.h"

#include <cstring>

namespace quellor::avi {

void KeptReads::keep(std::span<const ByteRange> ranges) {
    std::vector<Kept> fresh(ranges.size());
    std::vector<ReadRequest> requests(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        fresh[i].offset = ranges[i].offset;
        fresh[i].asked = ranges[i].count;
        fresh[i].bytes.resize(ranges[i].count);
        requests[i].offset = ranges[i].offset;
        requests[i].buffer = fresh[i].bytes.data();
        requests[i].count = ranges[i].count;
    }
    inner_.readMany(requests);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (requests[i].error != 0) continue;
        fresh[i].bytes.resize(requests[i].got);
        kept_.push_back(std::move(fresh[i]));
    }
}

bool KeptReads::answer(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) const {
    for (const Kept& k : kept_) {
        if (offset < k.offset) continue;
        const std::uint64_t at = offset - k.offset;
        const std::uint64_t held = k.bytes.size();
        // Inside what was read; or running past it where the data itself ended there.
        const bool inside = at <= held && held - at >= count;
        const bool atEnd = held < k.asked && at <= held;
        if (!inside && !atEnd) continue;
        got = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, held - at));
        if (got > 0) std::memcpy(buffer, k.bytes.data() + at, got);
        return true;
    }
    return false;
}

bool KeptReads::read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    if (answer(offset, buffer, count, got)) return true;
    return inner_.read(offset, buffer, count, got);
}

bool KeptReads::readMany(std::span<ReadRequest> requests) {
    std::vector<ReadRequest> rest;
    std::vector<std::size_t> restAt;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        ReadRequest& r = requests[i];
        r.error = 0;
        r.got = 0;
        if (answer(r.offset, r.buffer, r.count, r.got)) continue;
        rest.push_back(r);
        restAt.push_back(i);
    }
    if (rest.empty()) return true;
    const bool all = inner_.readMany(rest);
    for (std::size_t i = 0; i < rest.size(); ++i) requests[restAt[i]] = rest[i];
    return all;
}

}  // namespace quellor::avi
