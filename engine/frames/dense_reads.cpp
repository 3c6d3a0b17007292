#include "engine/frames/dense_reads.h"

#include <algorithm>
#include <cstring>

namespace quellor::frames {

namespace {

// Blocks start on a page, as the system's cache holds the file.
constexpr std::uint64_t kPage = 4096;

}  // namespace

DenseReads::DenseReads(avi::ByteSource& inner, std::uint32_t block)
    : inner_(inner), blockSize_(std::max<std::uint32_t>(block, static_cast<std::uint32_t>(kPage))) {}

bool DenseReads::held(std::uint64_t offset, std::uint32_t count) const {
    if (offset < start_ || offset > start_ + filled_) return false;
    // A block that reaches the end of the data answers a read past it as `inner` does:
    // with what there is.
    if (start_ + filled_ == inner_.size()) return true;
    return offset + count <= start_ + filled_;
}

bool DenseReads::dense(std::uint64_t offset) const {
    if (seen_ < kRecent / 2) return false;
    const std::uint64_t behind = std::uint64_t{kRecent / 2} * kDenseSpacing;
    std::size_t within = 0;
    for (std::size_t k = 0; k < std::min(seen_, kRecent); ++k) {
        if (recent_[k] <= offset && offset - recent_[k] <= behind) ++within;
    }
    return within >= kRecent / 2;
}

void DenseReads::fill(std::uint64_t offset) {
    const std::uint64_t start = offset / kPage * kPage;
    const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockSize_, inner_.size() - start));
    if (block_.size() < length) block_.resize(length);
    pieces_.clear();
    for (std::uint32_t done = 0; done < length; done += kPiece) {
        avi::ReadRequest piece;
        piece.offset = start + done;
        piece.buffer = block_.data() + done;
        piece.count = std::min(kPiece, length - done);
        pieces_.push_back(piece);
    }
    inner_.readMany(pieces_);
    ++blocks_;
    // The block holds the pieces up to the first that failed or came short.
    start_ = start;
    filled_ = 0;
    for (const avi::ReadRequest& piece : pieces_) {
        if (piece.error != 0) break;
        filled_ += piece.got;
        if (piece.got != piece.count) break;
    }
    if (filled_ < length) noBlocksBefore_ = start + length;
}

bool DenseReads::answer(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    // A large read is read as asked: a block would only copy it once more.
    if (count > blockSize_ / 4) return false;
    recent_[seen_ % kRecent] = offset;
    ++seen_;
    if (!held(offset, count)) {
        if (offset >= inner_.size() || offset < noBlocksBefore_ || !dense(offset)) return false;
        fill(offset);
        if (!held(offset, count)) return false;
    }
    const std::uint64_t end = start_ + filled_;
    got = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, end - offset));
    if (got > 0) std::memcpy(buffer, block_.data() + (offset - start_), got);
    return true;
}

bool DenseReads::read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    if (answer(offset, buffer, count, got)) return true;
    if (inner_.read(offset, buffer, count, got)) return true;
    error_ = inner_.error();
    return false;
}

bool DenseReads::readMany(std::span<avi::ReadRequest> requests) {
    // What no block answers goes to `inner` as one batch, in flight together.
    std::vector<avi::ReadRequest> asked;
    std::vector<std::size_t> from;
    for (std::size_t k = 0; k < requests.size(); ++k) {
        avi::ReadRequest& request = requests[k];
        request.got = 0;
        request.error = 0;
        if (answer(request.offset, request.buffer, request.count, request.got)) continue;
        asked.push_back(request);
        from.push_back(k);
    }
    if (asked.empty()) return true;
    const bool all = inner_.readMany(asked);
    for (std::size_t k = 0; k < asked.size(); ++k) {
        requests[from[k]].got = asked[k].got;
        requests[from[k]].error = asked[k].error;
        if (asked[k].error != 0) error_ = asked[k].error;
    }
    return all;
}

}  // namespace quellor::frames
