#include "engine/undo/undo_record.h"

#include <algorithm>
#include <array>

#include "platform/bytes/little_endian.h"

namespace quellor {

namespace {

// Eight bytes that no text file starts with and that a line-ending conversion breaks.
constexpr std::array<std::uint8_t, 8> kMagic = {'Q', 'U', 'N', 'D', 'O', '\r', '\n', 0x1A};
// Version 1 records hold their state in the body and nothing after the body's checksum;
// version 2 ones may be followed by seals; version 3 ones also keep the serial of the
// file's file system after their ranges.
constexpr std::uint32_t kLegacyVersion = 1;
constexpr std::uint32_t kSealedVersion = 2;
constexpr std::uint32_t kVersion = 3;
constexpr std::uint32_t kSealMark = 0x4C414553;  // "SEAL"
constexpr std::size_t kSealSize = 4 + 4 + 8 + 8 + 4 + 8 + 4;

class Writer {
public:
    void u32(std::uint32_t v) { bytes::appendLe32(out, v); }
    void u64(std::uint64_t v) { bytes::appendLe64(out, v); }
    void bytes(std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    void identity(const FileIdentity& id) {
        u64(id.size);
        u64(id.modified);
        u32(id.volume);
        u64(id.index);
    }
    ByteVector out;
};

// Every read is checked against what is left, so a cut or damaged record fails cleanly.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
    bool u32(std::uint32_t& v) {
        if (left() < 4) return false;
        v = bytes::readLe32(in_.data() + at_);
        at_ += 4;
        return true;
    }
    bool u64(std::uint64_t& v) {
        if (left() < 8) return false;
        v = bytes::readLe64(in_.data() + at_);
        at_ += 8;
        return true;
    }
    bool bytes(std::uint64_t count, ByteVector& into) {
        if (left() < count) return false;
        into.assign(in_.begin() + static_cast<std::ptrdiff_t>(at_), in_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += static_cast<std::size_t>(count);
        return true;
    }
    bool identity(FileIdentity& id) { return u64(id.size) && u64(id.modified) && u32(id.volume) && u64(id.index); }
    std::uint64_t left() const { return in_.size() - at_; }
    std::size_t at() const { return at_; }

private:
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
};

std::uint32_t rangeChecksum(const UndoRange& range) {
    return crc32(range.after, crc32(range.before, crc32(range.original)));
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (const std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint64_t undoRecordBodySize(std::uint64_t pathLength, const std::vector<std::uint64_t>& rangeLengths) {
    // magic, version, state, three lengths, two identities, the path, the range count,
    // each range's offset, length, checksum and three runs, the file system's serial, the
    // body's checksum
    std::uint64_t size = 8 + 4 + 4 + 3 * 8 + 2 * 28 + 4 + pathLength + 4 + 4 + 4;
    for (const std::uint64_t length : rangeLengths) size += 8 + 8 + 4 + 3 * length;
    return size;
}

ByteVector encodeUndoRecord(UndoRecord& record) {
    Writer w;
    w.bytes(kMagic);
    w.u32(kVersion);
    w.u32(static_cast<std::uint32_t>(record.state == UndoState::Complete ? UndoState::Prepared : record.state));
    w.u64(record.originalLength);
    w.u64(record.lengthBefore);
    w.u64(record.lengthAfter);
    w.identity(record.first);
    w.identity(record.latest);
    w.u32(static_cast<std::uint32_t>(record.path.size()));
    w.bytes({reinterpret_cast<const std::uint8_t*>(record.path.data()), record.path.size()});
    w.u32(static_cast<std::uint32_t>(record.ranges.size()));
    for (const UndoRange& range : record.ranges) {
        w.u64(range.offset);
        w.u64(range.original.size());
        w.u32(rangeChecksum(range));
        w.bytes(range.original);
        w.bytes(range.before);
        w.bytes(range.after);
    }
    w.u32(record.fileSystem);
    record.bodyChecksum = crc32(w.out);
    w.u32(record.bodyChecksum);
    return std::move(w.out);
}

namespace {

std::uint32_t sealChecksum(std::span<const std::uint8_t> fields, std::uint32_t bodyChecksum) {
    // Chained to the body's checksum: a seal copied from another record does not count.
    Writer chain;
    chain.u32(bodyChecksum);
    return crc32(fields, crc32(chain.out));
}

}  // namespace

ByteVector encodeUndoSeal(std::uint32_t bodyChecksum, UndoState state, const FileIdentity& latest) {
    Writer w;
    w.u32(kSealMark);
    w.u32(static_cast<std::uint32_t>(state));
    w.identity(latest);
    w.u32(sealChecksum(w.out, bodyChecksum));
    return std::move(w.out);
}

namespace {

// The seals after a version 2 body: the last intact one sets the state and identity.
void readSeals(std::span<const std::uint8_t> seals, UndoRecord& record) {
    for (std::size_t at = 0; seals.size() - at >= kSealSize; at += kSealSize) {
        const auto seal = seals.subspan(at, kSealSize);
        Reader r(seal);
        std::uint32_t mark = 0, state = 0, stored = 0;
        FileIdentity latest;
        r.u32(mark);
        r.u32(state);
        r.identity(latest);
        r.u32(stored);
        if (mark != kSealMark || (state != 2 && state != 3) ||
            sealChecksum(seal.first(kSealSize - 4), record.bodyChecksum) != stored) {
            return;  // torn or foreign: what follows cannot be trusted either
        }
        record.state = static_cast<UndoState>(state);
        record.latest = latest;
    }
}

}  // namespace

std::string decodeUndoRecord(std::span<const std::uint8_t> bytes, UndoRecord& record) {
    if (bytes.size() < kMagic.size() + 4 || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return "it is not an undo record";
    }
    Reader r(bytes.subspan(kMagic.size()));
    std::uint32_t version = 0, state = 0, pathLength = 0, rangeCount = 0;
    if (!r.u32(version) || (version != kVersion && version != kSealedVersion && version != kLegacyVersion)) {
        return "it is of another version (" + std::to_string(version) + ")";
    }
    // A version 1 record is its body alone, its checksum last.
    if (version == kLegacyVersion) {
        Reader trailer(bytes.last(4));
        std::uint32_t stored = 0;
        trailer.u32(stored);
        if (crc32(bytes.first(bytes.size() - 4)) != stored) {
            return "its checksum does not match (the record is damaged or cut short)";
        }
    }
    UndoRecord out;
    ByteVector path;
    if (!r.u32(state) || state < 1 || state > 3 || !r.u64(out.originalLength) || !r.u64(out.lengthBefore) ||
        !r.u64(out.lengthAfter) || !r.identity(out.first) || !r.identity(out.latest) ||
        !r.u32(pathLength) || !r.bytes(pathLength, path) || !r.u32(rangeCount)) {
        return version == kLegacyVersion ? "its fields are damaged"
                                         : "its checksum does not match (the record is damaged or cut short)";
    }
    out.state = static_cast<UndoState>(state);
    out.path.assign(path.begin(), path.end());
    std::uint64_t lastEnd = 0;
    for (std::uint32_t i = 0; i < rangeCount; ++i) {
        UndoRange range;
        std::uint64_t length = 0;
        std::uint32_t checksum = 0;
        if (!r.u64(range.offset) || !r.u64(length) || !r.u32(checksum) || length > r.left() / 3 ||
            !r.bytes(length, range.original) || !r.bytes(length, range.before) || !r.bytes(length, range.after)) {
            return "range " + std::to_string(i) + " is cut short";
        }
        if (rangeChecksum(range) != checksum) return "the checksum of range " + std::to_string(i) + " does not match";
        if (range.offset < lastEnd || range.offset > out.originalLength || length > out.originalLength - range.offset) {
            return "range " + std::to_string(i) + " lies outside the file or over another";
        }
        lastEnd = range.offset + length;
        out.ranges.push_back(std::move(range));
    }
    if (version == kLegacyVersion) {
        if (r.left() != 4) return "it has bytes past its last range";
        out.legacy = true;
    } else {
        if (version == kVersion && !r.u32(out.fileSystem)) {
            return "its checksum does not match (the record is damaged or cut short)";
        }
        // The body ends in the checksum of everything before it; seals may follow.
        const std::size_t bodyEnd = kMagic.size() + r.at() + 4;
        std::uint32_t stored = 0;
        if (!r.u32(stored) || crc32(bytes.first(bodyEnd - 4)) != stored) {
            return "its checksum does not match (the record is damaged or cut short)";
        }
        if (out.state == UndoState::Complete) return "its fields are damaged";
        out.bodyChecksum = stored;
        readSeals(bytes.subspan(bodyEnd), out);
    }
    record = std::move(out);
    return {};
}

bool sameFile(const FileIdentity& recorded, const FileIdentity& now, bool legacy) {
    // The first records took the POSIX inode alone, without its generation above it.
    const std::uint64_t mask = legacy ? kLegacyIndexMask : ~std::uint64_t{0};
    return recorded.volume == now.volume && ((recorded.index ^ now.index) & mask) == 0;
}

std::string undoRecordName(const FileIdentity& identity) {
    static const char kHex[] = "0123456789abcdef";
    auto hex = [](std::uint64_t value, int digits) {
        std::string out(static_cast<std::size_t>(digits), '0');
        for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kHex[value & 0xF];
        return out;
    };
    return "file-" + hex(identity.volume, 8) + "-" + hex(identity.index, 16) + ".undo";
}

std::string legacyUndoRecordName(const std::string& absolutePath) {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a, 64 bits
    for (const char c : absolutePath) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3u;
    }
    const auto slash = absolutePath.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? absolutePath : absolutePath.substr(slash + 1);
    std::string readable;
    for (const char c : base.substr(0, 40)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        readable += plain ? c : '_';
    }
    const char kHex[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) hex[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
    return readable + "-" + hex + ".undo";
}

std::vector<ByteRun> mergedRuns(const ChangePlan& plan, std::uint64_t limit, const std::vector<UndoRange>& ranges) {
    std::vector<ByteRun> runs;
    for (const PlannedWrite& write : plan.writes) {
        const std::uint64_t end = std::min(limit, write.offset + write.bytes.size());
        if (write.offset < end) runs.push_back({write.offset, end});
    }
    for (const UndoRange& range : ranges) {
        if (!range.original.empty()) runs.push_back({range.offset, range.offset + range.original.size()});
    }
    std::sort(runs.begin(), runs.end(), [](const ByteRun& a, const ByteRun& b) { return a.offset < b.offset; });
    std::vector<ByteRun> merged;
    for (const ByteRun& run : runs) {
        if (!merged.empty() && run.offset <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, run.end);
        } else {
            merged.push_back(run);
        }
    }
    return merged;
}

void overlayWrites(const ChangePlan& plan, std::uint64_t at, ByteVector& bytes) {
    const std::uint64_t end = at + bytes.size();
    for (const PlannedWrite& write : plan.writes) {
        const std::uint64_t from = std::max(at, write.offset);
        const std::uint64_t to = std::min(end, write.offset + write.bytes.size());
        if (from >= to) continue;
        std::copy(write.bytes.begin() + static_cast<std::ptrdiff_t>(from - write.offset),
                  write.bytes.begin() + static_cast<std::ptrdiff_t>(to - write.offset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(from - at));
    }
}

}  // namespace quellor
