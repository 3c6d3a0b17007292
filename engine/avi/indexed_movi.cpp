#include "engine/avi/indexed_movi.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string_view>

#include "engine/avi/writer_quirks.h"
#include "platform/bytes/little_endian.h"

namespace quellor::avi {

namespace {

using bytes::readLe16;
using bytes::readLe32;
using bytes::readLe64;

// Bounds on what one list may make this cost before the walk is cheaper, or as cheap.
constexpr std::uint64_t kMaxIndexBytes = 64ull * 1024 * 1024;  // idx1 and ix## read, in all
constexpr std::size_t kMaxListed = std::size_t{4} << 20;        // chunks the indexes list
constexpr int kMaxUncoveredHeaders = 64;                        // headers read where no index lists one
constexpr std::uint32_t kTailWindow = 256 * 1024;               // searched for ix## at a list's end
constexpr std::uint32_t kPiece = 1024 * 1024;
constexpr std::uint64_t kUncoveredRead = 64 * 1024;

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool is(const std::uint8_t* p, const char (&text)[5]) {
    return std::equal(p, p + 4, reinterpret_cast<const std::uint8_t*>(text));
}
// The chunks a walk of a movi list counts as data: ##dc, ##db, ##wb, ##tx, and ##pc.
bool isDataId(const std::uint8_t* id) {
    if (!isDigit(id[0]) || !isDigit(id[1])) return false;
    return (id[2] == 'd' && (id[3] == 'c' || id[3] == 'b')) || (id[2] == 'w' && id[3] == 'b') ||
           (id[2] == 't' && id[3] == 'x') || (id[2] == 'p' && id[3] == 'c');
}
std::uint64_t padded(std::uint32_t size) { return std::uint64_t{size} + (size & 1u); }
FourCC codeAt(const std::uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

class Gatherer {
public:
    Gatherer(ByteSource& source, const AviFile& file, std::uint64_t moviOffset, std::uint32_t claimedSize)
        : source_(source), file_(file), size_(source.size()), first_(moviOffset + 12),
          claimedEnd_(moviOffset + 8 + std::uint64_t{claimedSize}), moviBase_(moviOffset + 8) {}

    std::optional<IndexedMovi> run(bool firstList, std::uint64_t riffEnd) {
        if (claimedEnd_ > size_ || claimedEnd_ < first_) return std::nullopt;
        bool listed = fromSuperIndexes();
        if (ok_ && firstList) listed |= fromIdx1();
        // The ix## at the end of a list idx1 covers are read where they stand, as the
        // few chunks no index lists.
        if (ok_ && !listed) listed = fromListEnd();
        if (!ok_ || (!listed && first_ != claimedEnd_)) return std::nullopt;
        std::optional<IndexedMovi> movi = tile();
        if (!movi || !stopsAtItsEnd(*movi, riffEnd)) return std::nullopt;
        return movi;
    }

private:
    bool read(std::uint64_t offset, std::uint64_t count, std::vector<std::uint8_t>& into) {
        if (offset > size_ || count > size_ - offset) return false;
        into.resize(static_cast<std::size_t>(count));
        for (std::uint64_t done = 0; done < count;) {
            const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, count - done));
            std::uint32_t got = 0;
            if (!source_.read(offset + done, into.data() + done, want, got) || got < want) return false;
            done += got;
        }
        return true;
    }

    // Reads an index's bytes, within the bound on them all.
    bool readIndex(std::uint64_t offset, std::uint64_t count, std::vector<std::uint8_t>& into) {
        indexBytes_ += count;
        if (indexBytes_ > kMaxIndexBytes || !read(offset, count, into)) {
            ok_ = false;
            return false;
        }
        return true;
    }

    bool inside(std::uint64_t offset, std::uint64_t length) const {
        return offset >= first_ && offset <= claimedEnd_ && length <= claimedEnd_ - offset;
    }

    void list(std::uint64_t offset, std::uint32_t size, const std::uint8_t* id) {
        if (listed_.size() >= kMaxListed) {
            ok_ = false;
            return;
        }
        listed_.push_back({offset, size, codeAt(id)});
    }

    // Each index lists its chunks in order, mostly: what one adds is a run, sorted alone
    // and merged with the others.
    void startRun() { runs_.push_back(listed_.size()); }

    // An ix## chunk (its header and body in `chunk`) at offset: the chunks it lists, then
    // itself, one run of the listing. False (and the list refused) where it is not one
    // this can trust.
    bool takeStandardIndex(std::uint64_t offset, std::span<const std::uint8_t> chunk,
                           const std::function<bool(std::uint64_t)>& keep = nullptr) {
        const std::uint8_t* h = chunk.data();
        const std::uint32_t size = chunk.size() >= 8 ? readLe32(h + 4) : 0;
        const std::uint8_t* body = h + 8;
        // Two longs an entry, an index of chunks (not of fields), of a stream's data.
        if (chunk.size() < 32 || !isStandardIndexId(h) || size < 24 || chunk.size() < 8 + std::uint64_t{size} ||
            readLe16(body) != 2 || body[2] != 0 || body[3] != 1 || !isDataId(body + 8)) {
            ok_ = false;
            return false;
        }
        const std::uint32_t entries = readLe32(body + 4);
        if (entries > (size - 24) / 8) {
            ok_ = false;
            return false;
        }
        std::array<std::uint8_t, 24> head{};
        std::copy(body, body + head.size(), head.begin());
        heads_.push_back({offset, head});
        startRun();
        if (!keep) listed_.reserve(listed_.size() + entries + 1);  // a filtered one keeps few
        const std::uint64_t base = readLe64(body + 12);
        for (std::uint32_t i = 0; i < entries && ok_; ++i) {
            const std::uint8_t* e = body + 24 + std::uint64_t{i} * 8;
            const std::uint32_t relative = readLe32(e);
            const std::uint32_t length = readLe32(e + 4) & 0x7FFFFFFFu;
            // Offsets point at the data, 8 bytes past the chunk's header.
            if (base > ~std::uint64_t{0} - relative || base + relative < 8 ||
                !inside(base + relative - 8, 8 + std::uint64_t{length})) {
                ok_ = false;
                return false;
            }
            if (!keep || keep(base + relative - 8)) list(base + relative - 8, length, body + 8);
        }
        if (!keep || keep(offset)) list(offset, size, h);
        return ok_;
    }

    // The ix## chunks the header's super indexes place inside this list.
    bool fromSuperIndexes() {
        bool any = false;
        std::vector<std::uint8_t> chunk;
        for (const StreamInfo& stream : file_.streams) {
            for (const SuperIndexEntry& entry : stream.superIndex.entries) {
                if (entry.offset < first_ || entry.offset >= claimedEnd_) continue;
                if (claimedEnd_ - entry.offset < 32) {
                    ok_ = false;
                    return false;
                }
                // dwSize gives the chunk with its header: one read, unless it says less.
                const std::uint64_t guess = std::clamp<std::uint64_t>(entry.size, 32, claimedEnd_ - entry.offset);
                if (!readIndex(entry.offset, guess, chunk)) return false;
                const std::uint32_t size = readLe32(chunk.data() + 4);
                if (!inside(entry.offset, 8 + std::uint64_t{size})) {
                    ok_ = false;
                    return false;
                }
                if (8 + std::uint64_t{size} > chunk.size() && !readIndex(entry.offset, 8 + std::uint64_t{size}, chunk))
                    return false;
                if (!takeStandardIndex(entry.offset, chunk)) return false;
                any = true;
            }
        }
        return any;
    }

    // Where no super index names one here: the ix## chunks writers put at the end of each
    // list, found back from its end, each ending where the next begins. A small window
    // first; a larger one where that found none, or where the last found were large
    // beside what the window held before them.
    bool fromListEnd() {
        for (const std::uint32_t window : {kTailWindow / 4, kTailWindow}) {
            const std::size_t before = listed_.size(), runs = runs_.size();
            std::uint64_t largest = 0;
            const std::uint64_t reached = chainFromListEnd(window, largest);
            if (!ok_) return false;
            const bool found = listed_.size() > before;
            const bool whole = std::uint64_t{window} >= claimedEnd_ - first_;
            if (whole || window == kTailWindow || (found && reached - (claimedEnd_ - window) >= 2 * largest)) return found;
            listed_.resize(before);
            runs_.resize(runs);
        }
        return false;
    }

    // The chain of ix## chunks back from the list's end inside the last `window` bytes;
    // returns where its first one starts (the list's end when none), with the size of the
    // largest in `largest`.
    std::uint64_t chainFromListEnd(std::uint32_t window, std::uint64_t& largest) {
        const std::uint64_t span = std::min<std::uint64_t>(window, claimedEnd_ - first_);
        std::uint64_t end = claimedEnd_;
        if (span < 32) return end;
        const std::uint64_t from = claimedEnd_ - span;
        std::vector<std::uint8_t> tail;
        if (!readIndex(from, span, tail)) return end;
        // Every place an ix## chunk could start, by where it would end.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ends;
        const std::string_view bytes(reinterpret_cast<const char*>(tail.data()), tail.size());
        for (std::size_t at = bytes.find("ix"); at != std::string_view::npos && at + 32 <= tail.size();
             at = bytes.find("ix", at + 1)) {
            if (isStandardIndexId(tail.data() + at)) ends.push_back({from + at + 8 + padded(readLe32(tail.data() + at + 4)), from + at});
        }
        std::sort(ends.begin(), ends.end());
        for (;;) {
            // The last of those ending here: a chunk's own header stands after any look-alike in its body.
            auto it = std::upper_bound(ends.begin(), ends.end(), std::make_pair(end, ~std::uint64_t{0}));
            if (it == ends.begin() || (--it)->first != end) break;
            const std::uint64_t found = it->second;
            const std::span<const std::uint8_t> chunk(tail.data() + (found - from), end - found);
            const std::size_t before = listed_.size(), runs = runs_.size();
            if (!takeStandardIndex(found, chunk)) {
                // Bytes of a frame that only look like one: the chain ends before them.
                ok_ = true;
                listed_.resize(before);
                runs_.resize(runs);
                break;
            }
            largest = std::max(largest, end - found);
            end = found;
        }
        return end;
    }

    // The idx1 right after the first list: its entries, from the list's type code or
    // from the file's start, as its first data entry's header shows.
    bool fromIdx1() {
        const std::uint64_t at = claimedEnd_ + (claimedEnd_ & 1u);
        std::vector<std::uint8_t> h;
        if (at + 8 > size_ || !read(at, 8, h) || !is(h.data(), "idx1")) return false;
        idx1At_ = at;
        const std::uint32_t size = readLe32(h.data() + 4);
        if (size % 16 != 0 || std::uint64_t{size} > size_ - at - 8) return false;
        std::vector<std::uint8_t> entries;
        if (!readIndex(at + 8, size, entries)) return false;
        std::optional<std::uint64_t> base;
        const std::size_t before = listed_.size();
        startRun();
        listed_.reserve(before + entries.size() / 16);
        for (std::uint64_t e = 0; e + 16 <= entries.size() && ok_; e += 16) {
            const std::uint8_t* entry = entries.data() + e;
            const bool data = isDataId(entry);
            if (!data && !isStandardIndexId(entry)) {
                if (amongData(entry, nullptr) != AmongData::NotAChunk) continue;  // a rec list's entry, a JUNK's
                ok_ = false;
                return false;
            }
            if (!base && !(base = idx1Base(entry))) {
                ok_ = false;
                return false;
            }
            const std::uint64_t offset = *base + readLe32(entry + 8);
            const std::uint32_t length = readLe32(entry + 12);
            if (!inside(offset, 8 + std::uint64_t{length})) {
                ok_ = false;
                return false;
            }
            list(offset, length, entry);
        }
        return ok_ && listed_.size() > before;
    }

    // The base whose chunk header, at the entry's offset, is the entry's chunk.
    std::optional<std::uint64_t> idx1Base(const std::uint8_t* entry) {
        for (const bool fromFileStart : {false, true}) {
            const std::uint64_t base = idx1OffsetBase(fromFileStart, moviBase_);  // WriterQuirk::Idx1FromFileStart
            const std::uint64_t offset = base + readLe32(entry + 8);
            std::vector<std::uint8_t> h;
            if (inside(offset, 8) && read(offset, 8, h) && std::equal(h.begin(), h.begin() + 4, entry) &&
                readLe32(h.data() + 4) == readLe32(entry + 12)) {
                return base;
            }
        }
        return std::nullopt;
    }

    // Sorts the chunks from `from` on by offset, each run alone (where it is not in order
    // already) and then merged; two listings of one chunk must agree.
    bool sortFrom(std::size_t from) {
        const auto byOffset = [](const IndexedListChunk& a, const IndexedListChunk& b) { return a.offset < b.offset; };
        const auto at = [this](std::size_t i) { return listed_.begin() + static_cast<std::ptrdiff_t>(i); };
        std::vector<std::size_t> bounds{from};
        for (std::size_t r : runs_) {
            if (r > bounds.back() && r < listed_.size()) bounds.push_back(r);
        }
        bounds.push_back(listed_.size());
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            if (!std::is_sorted(at(bounds[k]), at(bounds[k + 1]), byOffset)) std::sort(at(bounds[k]), at(bounds[k + 1]), byOffset);
        }
        for (std::size_t k = 1; k + 1 < bounds.size(); ++k) std::inplace_merge(at(from), at(bounds[k]), at(bounds[k + 1]), byOffset);
        runs_.erase(std::remove_if(runs_.begin(), runs_.end(), [from](std::size_t r) { return r > from; }), runs_.end());
        std::size_t kept = from;
        for (std::size_t i = from; i < listed_.size(); ++i) {
            if (kept > from && listed_[kept - 1].offset == listed_[i].offset) {
                if (listed_[kept - 1].size != listed_[i].size || listed_[kept - 1].id != listed_[i].id) return false;
                continue;
            }
            listed_[kept++] = listed_[i];
        }
        listed_.resize(kept);
        return true;
    }

    // `count` bytes at pos inside the list, where no index lists a chunk: read with what
    // follows them, for the next such chunk (the ix## at a list's end stand together).
    const std::uint8_t* uncoveredBytes(std::uint64_t pos, std::uint64_t count) {
        if (!inside(pos, count)) return nullptr;
        if (pos < windowAt_ || pos - windowAt_ > window_.size() || window_.size() - (pos - windowAt_) < count) {
            const std::uint64_t span = std::max<std::uint64_t>(count, std::min<std::uint64_t>(kUncoveredRead, claimedEnd_ - pos));
            if (!read(pos, span, window_)) return nullptr;
            windowAt_ = pos;
        }
        return window_.data() + (pos - windowAt_);
    }

    // The listed chunks laid end to end from the list's first byte to its claimed end;
    // where none is listed, the chunk there is read (a rec list's header, an ix## or a
    // JUNK no index names, a chunk an index left out), a few at most.
    std::optional<IndexedMovi> tile() {
        if (!sortFrom(0)) return std::nullopt;
        IndexedMovi movi;
        std::uint64_t pos = first_, end = first_;
        std::size_t next = 0;
        int uncovered = 0;
        while (pos < claimedEnd_) {
            if (next < listed_.size() && listed_[next].offset < pos) return std::nullopt;  // chunks overlap
            IndexedListChunk chunk;
            bool listed = false;
            if (next < listed_.size() && listed_[next].offset == pos) {
                chunk = listed_[next++];
                listed = true;
            } else {
                const std::uint8_t* h = ++uncovered <= kMaxUncoveredHeaders ? uncoveredBytes(pos, 12) : nullptr;
                if (h == nullptr) return std::nullopt;
                // What else stands among the data (WriterQuirk::ChunksAmongData), as the walk takes it.
                const AmongData among = amongData(h, h + 8);
                if (among == AmongData::WalkedInto) {
                    pos += 12;  // a rec list groups data chunks: they follow
                    continue;
                }
                chunk = {pos, readLe32(h + 4), codeAt(h)};
                const std::uint8_t* id = chunk.id.data();
                if (!walkedInMovi(isDataId(id), among, true)) return std::nullopt;
                if (isStandardIndexId(id)) {
                    // Its entries list what follows here, as an index it is; what it lists
                    // before here was laid already.
                    const std::uint64_t length = 8 + std::uint64_t{chunk.size};
                    indexBytes_ += length;
                    const std::uint8_t* body = indexBytes_ <= kMaxIndexBytes ? uncoveredBytes(pos, length) : nullptr;
                    if (body == nullptr ||
                        !takeStandardIndex(pos, {body, static_cast<std::size_t>(length)},
                                           [pos](std::uint64_t offset) { return offset > pos; }) ||
                        !sortFrom(next)) {
                        return std::nullopt;
                    }
                }
            }
            if (!inside(chunk.offset, 8 + std::uint64_t{chunk.size})) return std::nullopt;
            if (!listed) movi.uncovered.push_back(chunk);
            end = pos + 8 + chunk.size;
            pos = std::min(size_, end + (chunk.size & 1u));
            if (pos == end + 1) end = pos;
        }
        if (next != listed_.size()) return std::nullopt;  // listed past the claimed end
        movi.chunks = std::move(listed_);  // every one laid, in order
        movi.end = end;
        movi.stop = pos;
        movi.indexHeads = heads_;
        return movi;
    }

    // A walk stops at the list's claimed end unless data chunks go on there (a
    // recording never closed leaves its size short): those it would count, so then
    // the list is walked. What stands there must be a chunk the walk would step to.
    bool stopsAtItsEnd(const IndexedMovi& movi, std::uint64_t riffEnd) {
        // Where the list ends its RIFF after its indexes, nothing after it is looked at
        // (the last data chunk would have its landing read).
        const bool indexLast = movi.last() != nullptr && isStandardIndexId(movi.last()->id.data());
        if (indexLast && moviClosedAt(movi.stop, claimedEnd_, riffEnd, 1, false)) return true;
        if (movi.stop + 8 > size_ || movi.stop == idx1At_) return true;
        std::vector<std::uint8_t> h;
        if (!read(movi.stop, 12, h) && !read(movi.stop, 8, h)) return false;
        const AmongData among = amongData(h.data(), h.size() >= 12 ? h.data() + 8 : nullptr);
        // Past the claimed end the walk takes only data and indexes, and stops at
        // anything else that is a chunk (JUNK among it).
        return !walkedInMovi(isDataId(h.data()), among, false) && among != AmongData::NotAChunk;
    }

    ByteSource& source_;
    const AviFile& file_;
    std::uint64_t size_, first_, claimedEnd_, moviBase_;
    std::vector<IndexedListChunk> listed_;
    std::vector<std::size_t> runs_;  // where each index's run of listed_ starts
    std::vector<std::pair<std::uint64_t, std::array<std::uint8_t, 24>>> heads_;
    std::uint64_t indexBytes_ = 0;
    std::uint64_t idx1At_ = kNoOffset;  // where an idx1 was read after the list
    std::vector<std::uint8_t> window_;    // uncoveredBytes' last read, from windowAt_
    std::uint64_t windowAt_ = 0;
    bool ok_ = true;
};

}  // namespace

std::optional<IndexedMovi> moviFromIndex(ByteSource& source, const AviFile& file, std::uint64_t moviOffset,
                                         std::uint32_t claimedSize, bool firstList, std::uint64_t riffEnd) {
    return Gatherer(source, file, moviOffset, claimedSize).run(firstList, riffEnd);
}

}  // namespace quellor::avi
