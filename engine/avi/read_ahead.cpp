#include "engine/avi/read_ahead.h"

#include <algorithm>

#include "platform/bytes/little_endian.h"

namespace quellor::avi {

namespace {

// Bytes of index entries read at once, for each run of them (never past its end); and
// with an ix## chunk's header, before its length is known.
constexpr std::uint32_t kEntryBlock = 64 * 1024;
constexpr std::uint32_t kFirstEntries = 16 * 1024;
// What the walk reads at a chunk header (a LIST's type code included), and at an ix##
// chunk (the start of its body too).
constexpr std::uint32_t kHeaderBytes = 16;
constexpr std::uint32_t kIndexChunkBytes = 32;
// AVI_INDEX_OF_CHUNKS: an OpenDML standard index, of data chunks.
constexpr std::uint8_t kIndexOfChunks = 1;

using bytes::readLe16;
using bytes::readLe32;
using bytes::readLe64;
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

void IndexForecast::addStream(const std::vector<SuperIndexEntry>& entries) {
    Lane lane;
    lane.stride = 8;
    lane.field = 0;
    lane.back = 8;  // an ix## entry points at the chunk's data
    for (const SuperIndexEntry& entry : entries) {
        if (!lane.chunks.empty() && entry.offset <= lane.chunks.back()) break;
        lane.chunks.push_back(entry.offset);
    }
    if (lane.chunks.empty()) return;
    lanes_.push_back(std::move(lane));
    advance(lanes_.back());
    if (!lanes_.back().hasHead) lanes_.pop_back();
}

void IndexForecast::addIdx1(std::uint64_t idx1Offset, std::uint64_t moviOffset) {
    std::uint8_t header[8];
    std::uint32_t got = 0;
    if (idx1Offset > size_ || size_ - idx1Offset < 8 || !source_.read(idx1Offset, header, 8, got) || got < 8) return;
    const std::uint32_t size = readLe32(header + 4);
    if (header[0] != 'i' || header[1] != 'd' || header[2] != 'x' || header[3] != '1' || size % 16 != 0 ||
        size > size_ - idx1Offset - 8) {
        return;
    }
    Lane lane;
    lane.at = idx1Offset + 8;
    lane.left = size / 16;
    lane.stride = 16;
    lane.field = 8;
    lane.moviOffset = moviOffset;
    lanes_.push_back(std::move(lane));
    advance(lanes_.back());
    if (!lanes_.back().hasHead) lanes_.pop_back();
}

bool IndexForecast::openIndexChunk(Lane& lane, std::uint64_t offset) {
    // The chunk's header and its first entries come in one read.
    if (offset > size_ || size_ - offset < kIndexChunkBytes) return false;
    const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(kIndexChunkBytes + kFirstEntries, size_ - offset));
    lane.block.resize(std::max(kIndexChunkBytes + kFirstEntries, kEntryBlock));
    std::uint32_t got = 0;
    if (!source_.read(offset, lane.block.data(), want, got) || got < kIndexChunkBytes) return false;
    const std::uint8_t* h = lane.block.data();
    const std::uint32_t size = readLe32(h + 4);
    const bool indexId = h[0] == 'i' && h[1] == 'x' && isDigit(h[2]) && isDigit(h[3]);
    if (!indexId || size < 24 || size > size_ - offset - 8 || readLe16(h + 8) != 2 || h[10] != 0 ||
        h[11] != kIndexOfChunks || readLe32(h + 12) > (size - 24) / 8) {
        return false;
    }
    lane.left = readLe32(h + 12);
    lane.base = readLe64(h + 20);
    // Entries read with the header, no more than the chunk holds.
    const std::uint64_t have = std::min<std::uint64_t>(lane.left, (got - kIndexChunkBytes) / lane.stride);
    lane.used = kIndexChunkBytes;
    lane.filled = static_cast<std::size_t>(kIndexChunkBytes + have * lane.stride);
    lane.at = offset + lane.filled;
    lane.left -= have;
    indexChunks_.insert(std::upper_bound(indexChunks_.begin(), indexChunks_.end(), offset), offset);
    return true;
}

bool IndexForecast::refill(Lane& lane) {
    const std::uint64_t entries = std::min<std::uint64_t>(lane.left, kEntryBlock / lane.stride);
    lane.block.resize(kEntryBlock);
    std::uint32_t got = 0;
    const auto want = static_cast<std::uint32_t>(entries * lane.stride);
    if (!source_.read(lane.at, lane.block.data(), want, got) || got < lane.stride) return false;
    lane.filled = got - got % lane.stride;
    lane.used = 0;
    lane.at += lane.filled;
    lane.left -= lane.filled / lane.stride;
    if (lane.moviOffset != kNoOffset) {
        // Offsets count from the list's type code, as writers make them, unless the first
        // entry points at the first chunk of the list when counted from the file's start.
        const std::uint64_t relative = lane.moviOffset + 8;
        const std::uint64_t first = readLe32(lane.block.data() + lane.field);
        lane.base = first + relative != lane.moviOffset + 12 && first == lane.moviOffset + 12 ? 0 : relative;
        lane.moviOffset = kNoOffset;
    }
    return true;
}

void IndexForecast::advance(Lane& lane) {
    lane.hasHead = false;
    for (;;) {
        if (lane.used + lane.stride <= lane.filled) {
            const std::uint64_t points = lane.base + readLe32(lane.block.data() + lane.used + lane.field);
            lane.used += lane.stride;
            if (points < lane.back) continue;
            const std::uint64_t at = points - lane.back;
            if (at >= size_ || size_ - at < 8) continue;
            lane.head = {at, kHeaderBytes};
            lane.hasHead = true;
            return;
        }
        if (lane.left > 0) {
            if (refill(lane)) continue;
            lane.left = 0;
            lane.chunks.clear();
            return;
        }
        if (lane.chunks.empty()) return;
        const std::uint64_t chunk = lane.chunks.front();
        lane.chunks.pop_front();
        if (!openIndexChunk(lane, chunk)) {
            lane.chunks.clear();  // an index that points elsewhere is not followed further
            return;
        }
    }
}

bool IndexForecast::next(ExpectedRead& read) {
    for (;;) {
        Lane* lowest = nullptr;
        for (Lane& lane : lanes_) {
            if (lane.hasHead && (lowest == nullptr || lane.head.offset < lowest->head.offset)) lowest = &lane;
        }
        const bool chunkFirst =
            !indexChunks_.empty() && (lowest == nullptr || indexChunks_.front() <= lowest->head.offset);
        if (chunkFirst) {
            read = {indexChunks_.front(), kIndexChunkBytes};
            indexChunks_.erase(indexChunks_.begin());
        } else if (lowest != nullptr) {
            read = lowest->head;
            advance(*lowest);
        } else {
            return false;
        }
        // Strictly ascending: what an index lists twice, or backwards, is read once.
        if (given_ && read.offset <= last_) continue;
        last_ = read.offset;
        given_ = true;
        return true;
    }
}

bool StrideForecast::next(ExpectedRead& read) {
    if (at_ >= size_ || size_ - at_ < 8) return false;
    read = {at_, kHeaderBytes};
    at_ += cycle_[phase_];
    phase_ = (phase_ + 1) % cycle_.size();
    return true;
}

void StrideForecast::skipTo(std::uint64_t offset) {
    if (offset <= at_) return;
    std::uint64_t round = 0;
    for (const std::uint64_t stride : cycle_) round += stride;
    const std::uint64_t rounds = (offset - at_) / round;  // whole rounds at once: the walk may be far ahead
    at_ += rounds * round;
}

void StrideHistory::push(std::uint64_t stride) {
    strides_[count_ % (2 * kMaxCycle)] = stride;
    ++count_;
}

std::vector<std::uint64_t> StrideHistory::cycle() const {
    auto back = [this](std::size_t i) { return strides_[(count_ - 1 - i) % (2 * kMaxCycle)]; };
    // The run must hold over every stride kept, and over eight rounds of it where that
    // many are kept: streams interleaved unevenly (two audio chunks after most frames,
    // one after every eighth) repeat a short run for a while and then slip, and a
    // forecast that slips reads in vain and stops.
    const std::size_t kept = std::min(count_, 2 * kMaxCycle);
    for (std::size_t length = 1; length <= kMaxCycle && 2 * length <= count_; ++length) {
        if (kept < std::min(2 * kMaxCycle, 8 * length)) continue;
        std::size_t i = 0;
        while (i + length < kept && back(i) == back(i + length)) ++i;
        if (i + length < kept) continue;
        std::vector<std::uint64_t> cycle(length);
        for (std::size_t k = 0; k < length; ++k) cycle[k] = back(length - 1 - k);
        return cycle;
    }
    return {};
}

void ReadAhead::stop() {
    forecast_.reset();
    slots_.clear();
    next_ = 0;
}

const std::uint8_t* ReadAhead::find(std::uint64_t offset, std::uint32_t n) {
    if (slots_.empty() && !forecast_) return nullptr;
    while (next_ < slots_.size() && slots_[next_].offset + slots_[next_].length <= offset) ++next_;
    if (next_ == slots_.size() && !refill(offset)) return nullptr;
    Slot& slot = slots_[next_];
    if (slot.error != 0 || offset < slot.offset || offset - slot.offset > slot.got || slot.got - (offset - slot.offset) < n) {
        return nullptr;
    }
    slot.used = true;
    return bytes_.data() + slot.at + (offset - slot.offset);
}

bool ReadAhead::refill(std::uint64_t offset) {
    if (!slots_.empty()) {
        const auto used = std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.used; });
        if (static_cast<std::size_t>(used) * 2 < slots_.size()) forecast_.reset();
    }
    slots_.clear();
    next_ = 0;
    if (!forecast_) return false;
    ExpectedRead read;
    std::size_t total = 0;
    forecast_->skipTo(offset);
    while (slots_.size() < kBatch && forecast_->next(read)) {
        if (read.offset < offset) continue;  // the walk is past it
        const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(read.length, size_ - read.offset));
        if (!slots_.empty()) {
            Slot& last = slots_.back();
            if (read.offset + length - last.offset <= kMergeSpan) {
                const auto merged = static_cast<std::uint32_t>(read.offset + length - last.offset);
                total += std::max(merged, last.length) - last.length;
                last.length = std::max(merged, last.length);
                continue;
            }
        }
        slots_.push_back({read.offset, length});
        total += length;
    }
    if (slots_.empty()) {
        forecast_.reset();
        return false;
    }
    bytes_.resize(total);
    requests_.clear();
    std::size_t at = 0;
    for (Slot& slot : slots_) {
        slot.at = at;
        requests_.push_back({slot.offset, bytes_.data() + at, slot.length});
        at += slot.length;
    }
    source_.readMany(requests_);  // a read that failed is read again when the walk gets there
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].got = requests_[i].got;
        slots_[i].error = requests_[i].error;
    }
    return true;
}

}  // namespace quellor::avi
