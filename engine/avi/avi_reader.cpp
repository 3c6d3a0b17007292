#include "engine/avi/avi_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "engine/avi/diagnosis.h"
#include "engine/avi/indexed_movi.h"
#include "engine/avi/joined_recording.h"
#include "platform/bytes/little_endian.h"
#include "engine/avi/read_ahead.h"
#include "engine/avi/writer_quirks.h"

namespace quellor::avi {

namespace {

constexpr std::uint64_t kNone = kNoOffset;
constexpr std::size_t kOutsideRiff = static_cast<std::size_t>(-1);
constexpr std::uint32_t kBlock = 64 * 1024;
constexpr std::uint32_t kHeaderRead = 4096;
constexpr std::uint64_t kProgressStep = 16ull * 1024 * 1024;
constexpr std::size_t kMaxNameBytes = 256;
constexpr std::uint32_t kAviifKeyFrame = 0x10;
constexpr std::uint32_t kStrideLookEvery = 8;
constexpr std::uint32_t kMaxStrideBackoff = 4096;

using bytes::readLe16;
using bytes::readLe32;
using bytes::readLe64;
FourCC codeAt(const std::uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }
bool is(const std::uint8_t* p, const char (&text)[5]) {
    return p[0] == static_cast<std::uint8_t>(text[0]) && p[1] == static_cast<std::uint8_t>(text[1]) &&
           p[2] == static_cast<std::uint8_t>(text[2]) && p[3] == static_cast<std::uint8_t>(text[3]);
}
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
std::uint64_t padded(std::uint32_t size) { return std::uint64_t{size} + (size & 1u); }

// Data chunk kinds, by the two letters after the stream number.
enum Kind { kDc = 0, kDb = 1, kWb = 2, kTx = 3, kPc = 4, kNotData = -1 };
int dataKind(const std::uint8_t* id) {
    if (!isDigit(id[0]) || !isDigit(id[1])) return kNotData;
    const char a = static_cast<char>(id[2]), b = static_cast<char>(id[3]);
    if (a == 'd' && b == 'c') return kDc;
    if (a == 'd' && b == 'b') return kDb;
    if (a == 'w' && b == 'b') return kWb;
    if (a == 't' && b == 'x') return kTx;
    if (a == 'p' && b == 'c') return kPc;
    return kNotData;
}
std::size_t streamOf(const std::uint8_t* id) { return static_cast<std::size_t>((id[0] - '0') * 10 + (id[1] - '0')); }
bool isPrintableId(const std::uint8_t* id) {
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = id[i];
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}
// The ids a resynchronising scan stops at, by a cheap look at four bytes.
bool looksLikeChunkId(const std::uint8_t* id) {
    return dataKind(id) != kNotData || isStandardIndexId(id) || is(id, "JUNK") || is(id, "LIST") || is(id, "idx1") ||
           is(id, "RIFF");
}

// The first two bytes of every id looksLikeChunkId accepts, as a bit per pair (first
// byte low), for the scan's tight loop: one pair in several hundred of random bytes
// passes, where one byte in eighteen would pass on its first byte alone.
constexpr std::array<std::uint64_t, 1024> kFirstPairs = [] {
    std::array<std::uint64_t, 1024> bits{};
    const auto allow = [&bits](unsigned first, unsigned second) {
        const unsigned pair = first | (second << 8);
        bits[pair >> 6] |= std::uint64_t{1} << (pair & 63);
    };
    for (unsigned a = '0'; a <= '9'; ++a) {
        for (unsigned b = '0'; b <= '9'; ++b) allow(a, b);  // ##dc, ##wb, ...
    }
    for (const char* id : {"ix", "JU", "LI", "id", "RI"}) allow(static_cast<unsigned char>(id[0]), static_cast<unsigned char>(id[1]));
    return bits;
}();
bool mayStartChunkId(const std::uint8_t* p) {
    const unsigned pair = p[0] | (unsigned{p[1]} << 8);
    return ((kFirstPairs[pair >> 6] >> (pair & 63)) & 1u) != 0;
}

// The positions of the 64 from p that may start an id (p[0..64] readable), as a bit
// each (position 0 lowest), mayStartChunkId's answers all at once: over long runs of
// frames' bytes nothing passes, and where a window holds a likely pair the scan goes
// straight to it instead of asking each byte again.
constexpr std::size_t kScanStep = 64;
#if defined(__SSE2__)
std::uint64_t chunkIdStarts(const std::uint8_t* p) {
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    const auto digit = [&](__m128i v) {
        const __m128i d = _mm_sub_epi8(v, zero);
        return _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    };
    const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    std::uint64_t bits = 0;
    for (std::size_t j = 0; j < kScanStep; j += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 1));
        __m128i hit = _mm_and_si128(digit(a), digit(b));
        hit = _mm_or_si128(hit, _mm_and_si128(eq(a, 'i'), _mm_or_si128(eq(b, 'x'), eq(b, 'd'))));
        hit = _mm_or_si128(hit, _mm_and_si128(eq(a, 'J'), eq(b, 'U')));
        hit = _mm_or_si128(hit, _mm_and_si128(_mm_or_si128(eq(a, 'L'), eq(a, 'R')), eq(b, 'I')));
        bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << j;
    }
    return bits;
}
#else
std::uint64_t chunkIdStarts(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (std::size_t j = 0; j < kScanStep; ++j) bits |= std::uint64_t{mayStartChunkId(p + j)} << j;
    return bits;
}
#endif

// Tells accept where the scan is looking, as the same id can be plausible in one place and a
// chance match in another. HeaderOverlap is the strictest, since it searches bytes that hdrl
// claims as its own.
enum class Context { Movi, TopLevel, HeaderOverlap };

// A window over the source: chunk headers come from one read of a small block, so a
// walk over small chunks costs one read per block, not one per chunk. Where an index
// foretells the headers, they come from batches read ahead of the walk.
class Cache {
public:
    explicit Cache(ByteSource& source) : source_(source), size_(source.size()), buffer_(kBlock), ahead_(source) {}

    void readAhead(std::unique_ptr<Forecast> forecast) { ahead_.follow(std::move(forecast)); }
    bool readingAhead() const { return ahead_.following(); }
    void stopReadingAhead() { ahead_.stop(); }

    // The n bytes at offset (n <= kBlock), or nullptr when the file ends first or a
    // read fails. `ahead` is how much to read on a miss.
    const std::uint8_t* get(std::uint64_t offset, std::uint32_t n, std::uint32_t ahead = kHeaderRead) {
        if (offset >= start_ && offset - start_ <= length_ && length_ - (offset - start_) >= n) {
            return buffer_.data() + (offset - start_);
        }
        if (failed_ || offset > size_ || size_ - offset < n) return nullptr;
        if (const std::uint8_t* read = ahead_.find(offset, n)) return read;
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(n, ahead), size_ - offset));
        std::uint32_t got = 0;
        if (!source_.read(offset, buffer_.data(), std::min<std::uint32_t>(want, kBlock), got)) return fail();
        start_ = offset;
        length_ = got;
        if (got < n) return fail();
        return buffer_.data();
    }

    // Raw reads for the scan, which keeps its own block.
    bool readBlock(std::uint64_t offset, std::uint8_t* into, std::uint32_t count, std::uint32_t& got) {
        // Leaves the window alone, so a successful scan read does not disturb pointers obtained
        // from get.
        if (failed_) return false;
        if (!source_.read(offset, into, count, got)) {
            fail();
            return false;
        }
        return true;
    }

    bool failed() const { return failed_; }
    DWORD error() const { return error_; }

private:
    const std::uint8_t* fail() {
        failed_ = true;
        // A source that ends before its size: the file shrank under us.
        error_ = source_.error() != 0 ? source_.error() : ERROR_HANDLE_EOF;
        start_ = length_ = 0;
        return nullptr;
    }

    ByteSource& source_;
    std::uint64_t size_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::uint32_t length_ = 0;
    bool failed_ = false;
    DWORD error_ = 0;
    ReadAhead ahead_;
};

class Walker {
public:
    Walker(ByteSource& source, AviFile& file, const ReadOptions& options)
        : source_(source), cache_(source), file_(file), options_(options), size_(source.size()) {
        file_.fileSize = size_;
    }

    void run() {
        readLeadingFields();
        std::uint64_t pos = 0;
        while (pos + 8 <= size_ && !cache_.failed()) {
            const std::uint64_t before = pos;
            if (const std::uint8_t* h = cache_.get(pos, 12); h != nullptr && is(h, "RIFF") && isAviForm(h + 8)) {
                if (pos == 0) file_.riffAtStart = is(h + 8, "AVI ");
                // Another recording of other streams is no part of this one: the walk ends at it.
                if (pos > 0 && is(h + 8, "AVI ") && joinedRecordingEnds(pos)) break;
                std::size_t segment = kOutsideRiff;
                if (file_.riffs.size() < kMaxRiffSegments) {
                    segment = file_.riffs.size();
                    RiffSegment riff;
                    riff.formType = codeAt(h + 8);
                    riff.offset = pos;
                    riff.claimedSize = {pos + 4, readLe32(h + 4)};
                    file_.riffs.push_back(riff);
                }
                addNode(0, h, true, pos);
                pos = walkChildren(segment, pos + 12);
                if (segment != kOutsideRiff) {
                    const std::uint64_t end = pos + 8 <= size_ || file_.trailing.present() ? pos : size_;
                    file_.riffs[segment].realSize = end - (file_.riffs[segment].offset + 8);
                }
                if (file_.trailing.present()) break;
            } else {
                pos = walkChildren(kOutsideRiff, pos);
            }
            if (pos <= before) break;  // never walk the same place twice
        }
        cache_.stopReadingAhead();
        if (!cache_.failed()) findSetAsideRecordings();
        if (!cache_.failed()) {
            checkIdx1();
            checkStandardIndexes();
            checkSuperIndexes();
        }
        if (options_.progress) options_.progress(size_, size_);
        if (cache_.failed()) {
            file_.readFailed = true;
            file_.readError = cache_.error();
        }
    }

    // The RIFF header and an hdrl at offset 12, nothing after them; no scan ever
    // searches on, so a file that is not AVI costs two small reads.
    void runHeaderOnly() {
        readLeadingFields();
        const std::uint8_t* h = size_ >= 12 ? cache_.get(0, 12) : nullptr;
        if (h != nullptr && is(h, "RIFF") && isAviForm(h + 8)) {
            file_.riffAtStart = is(h + 8, "AVI ");
            RiffSegment riff;
            riff.formType = codeAt(h + 8);
            riff.claimedSize = {4, readLe32(h + 4)};
            file_.riffs.push_back(riff);
            addNode(0, h, true, 0);
            const std::uint8_t* t = size_ >= 24 ? cache_.get(12, 12) : nullptr;
            if (t != nullptr && is(t, "LIST") && is(t + 8, "hdrl")) {
                const std::uint32_t size = readLe32(t + 4);
                file_.hdrlOffset = 12;
                file_.hdrlSize = {16, size};
                addNode(1, t, true, 12);
                const std::uint64_t end = std::min<std::uint64_t>(20 + std::uint64_t{size}, size_);
                const std::uint64_t stop = readHeaderChildren(24, end);
                if (stop < end) addDamaged(stop, end - stop, DamagedRange::Where::Header);
                findHeaderDataList(20 + std::uint64_t{size} + (size & 1u));
            }
        }
        if (cache_.failed()) {
            file_.readFailed = true;
            file_.readError = cache_.error();
        }
    }

private:
    // A RIFF 'AVI ' past the start with a header of its own, held against the first's:
    // true where its streams are others.
    bool joinedRecordingEnds(std::uint64_t pos) {
        if (file_.streams.empty() || file_.joined.size() >= kMaxJoinedRecordings) return false;
        std::optional<JoinedRecording> joined = examineJoinedRecording(source_, file_, pos);
        if (!joined) return false;
        file_.joined.push_back(std::move(*joined));
        return !file_.joined.back().sameStreams;
    }

    // Recordings of other streams a repair set aside in JUNK chunks: where the walk
    // stopped as at bytes after a closed clip, or stepped over one.
    void findSetAsideRecordings() {
        if (file_.streams.empty()) return;
        std::vector<std::uint64_t> at;
        if (file_.trailing.present()) at.push_back(file_.trailing.offset);
        // Only after the first recording's data: the header's own JUNK costs no read.
        const std::uint64_t data = file_.movis.empty() ? 0 : file_.movis.front().offset;
        for (const TreeNode& node : file_.tree) {
            if (node.depth <= 1 && node.offset > data && !node.isList && is(node.id.data(), "JUNK")) at.push_back(node.offset);
        }
        for (const std::uint64_t pos : at) noteSetAside(pos);
    }

    // A JUNK chunk at pos that holds a recording set aside, recorded once. Within a list
    // of data too: where the first recording was never closed, its list runs over it.
    void noteSetAside(std::uint64_t pos) {
        if (file_.streams.empty() || file_.joined.size() >= kMaxJoinedRecordings) return;
        const std::uint8_t* h = pos + 16 <= size_ ? cache_.get(pos, 16) : nullptr;
        if (h == nullptr || !holdsSetAsideRecording(h)) return;
        if (std::any_of(file_.joined.begin(), file_.joined.end(), [&](const JoinedRecording& j) { return j.offset == pos; }))
            return;
        if (std::optional<JoinedRecording> joined = examineJoinedRecording(source_, file_, pos, true))
            file_.joined.push_back(std::move(*joined));
    }

    // Steps over the few chunks writers put between hdrl and movi, reading their headers only.
    void findHeaderDataList(std::uint64_t pos) {
        for (int step = 0; step < kMaxChunksBeforeMovi && pos + 12 <= size_; ++step) {
            const std::uint8_t* h = cache_.get(pos, 12);
            if (h == nullptr || !isPrintableId(h)) return;
            if (is(h, "LIST") && is(h + 8, "movi")) {
                file_.headerDataList = pos;
                return;
            }
            if (!isSteppedOverBeforeMovi(h)) return;  // WriterQuirk::ChunksBeforeMovi
            pos += 8 + padded(readLe32(h + 4));
        }
    }

    static bool isAviForm(const std::uint8_t* form) { return is(form, "AVI ") || is(form, "AVIX"); }

    void readLeadingFields() {
        // decodeLeadingBlock is given the first 20 bytes; a shorter file leaves hasLeadingFields
        // unset, which tells it apart from one whose fields read as zero.
        if (size_ < 20) return;
        const std::uint8_t* h = cache_.get(0, 20);
        if (h == nullptr) return;
        BlockBuffer block{};
        std::copy(h, h + 20, block.begin());
        file_.headerLength = decodeLeadingBlock(block).headerLength;
        file_.hasLeadingFields = true;
    }

    void tick(std::uint64_t pos) {
        // Positions below nextProgress_ are not reported, so the reported value does not fall when
        // the index checks go back to earlier parts of the file.
        if (options_.progress && pos >= nextProgress_) {
            options_.progress(pos, size_);
            nextProgress_ = pos + kProgressStep;
        }
    }

    void addNode(int depth, const std::uint8_t* h, bool isList, std::uint64_t offset) {
        if (file_.tree.size() >= kMaxTreeNodes) return;
        TreeNode node;
        node.depth = depth;
        node.id = codeAt(h);
        node.size = readLe32(h + 4);
        node.isList = isList;
        if (isList) node.listType = codeAt(h + 8);
        node.offset = offset;
        file_.tree.push_back(node);
    }

    void addDamaged(std::uint64_t offset, std::uint64_t length, DamagedRange::Where where) {
        // The count goes on past the cap on stored ranges, so damagedCount may exceed
        // damaged.size().
        ++file_.damagedCount;
        if (file_.damaged.size() < kMaxDamagedRanges) file_.damaged.push_back({offset, length, where});
    }

    // Works in 64 bits, so a size near 4 GiB cannot wrap into one that seems to fit. The pad byte
    // is left out: a last chunk of odd size without its padding still fits.
    bool fits(std::uint64_t pos, std::uint32_t size) const { return pos + 8 + std::uint64_t{size} <= size_; }

    // A chunk that ends where another plausible chunk (or the file) begins.
    bool nextLooksLikeChunk(std::uint64_t pos, std::uint32_t size) {
        const std::uint64_t next = pos + 8 + padded(size);
        // With fewer than 8 bytes left no further header is possible, which counts as the chunk
        // ending at the end of the file. A chunk at 100 with size 5 puts the next header at 114.
        if (next + 8 > size_) return true;
        const std::uint8_t* h = cache_.get(next, 8);
        return h != nullptr && looksLikeChunkId(h);
    }

    // Whether a plausible chunk header stands at pos, for the given kind of place.
    bool accept(std::uint64_t pos, Context context) {
        const std::uint8_t* h = cache_.get(pos, 8);
        if (h == nullptr) return false;
        const FourCC id = codeAt(h);
        const std::uint32_t size = readLe32(h + 4);
        const std::uint8_t* raw = id.data();
        if (is(raw, "LIST") || is(raw, "RIFF")) {
            const std::uint8_t* t = cache_.get(pos, 12);
            if (t == nullptr) return false;
            const std::uint8_t* type = t + 8;
            if (is(raw, "RIFF")) return context != Context::HeaderOverlap && isAviForm(type);
            if (is(type, "movi")) return true;  // may run past a cut-short end
            if (context == Context::HeaderOverlap) return is(type, "INFO") && fits(pos, size);
            if (context == Context::Movi) return isListAmongData(type) && fits(pos, size);  // WriterQuirk::ChunksAmongData
            return (is(type, "hdrl") || is(type, "INFO") || is(type, "odml")) && fits(pos, size);
        }
        if (context == Context::HeaderOverlap) return false;
        if (is(raw, "idx1")) return size % 16 == 0 && fits(pos, size);
        if (context == Context::Movi && dataKind(raw) != kNotData) {
            if (!declared(raw) || !fits(pos, size)) return false;
            if (const IndexedChunk* listed = indexedAt(pos); listed != nullptr || coveredByIndex(pos)) {
                return listed != nullptr && listed->id == id && listed->size == size;
            }
            return nextLooksLikeChunk(pos, size) || expectedData(raw, size);
        }
        if (dataKind(raw) != kNotData || isStandardIndexId(raw) || is(raw, "JUNK")) {
            return fits(pos, size) && (nextLooksLikeChunk(pos, size) || expectedData(raw, size));
        }
        return false;
    }

    // A data chunk id of a stream the header declares, of that stream's kind. Where no
    // header was read, any stream number may be one.
    bool declared(const std::uint8_t* id) const {
        if (file_.streams.empty() || file_.streamsCapped) return true;
        const std::size_t s = streamOf(id);
        if (s >= file_.streams.size()) return false;
        const int kind = dataKind(id);
        const StreamInfo& stream = file_.streams[s];
        // '##db' frames are a video stream's as '##dc' are (WriterQuirk::VideoAsDb).
        if (isVideo(stream)) return (kind != kNotData && isVideoDataKind(id + 2)) || kind == kPc;
        if (isAudio(stream)) return kind == kWb;
        return true;
    }

    // A data chunk the header leads us to expect: a stream it describes, of its kind,
    // no larger than that stream's chunks are. Taken even where what follows is damaged.
    bool expectedData(const std::uint8_t* id, std::uint32_t size) const {
        const int kind = dataKind(id);
        if (kind == kNotData || streamOf(id) >= file_.streams.size()) return false;
        const std::size_t s = streamOf(id);
        const StreamInfo& stream = file_.streams[s];
        // WriterQuirk::VideoAsDb: '##db' frames as '##dc'.
        const bool ofItsKind = isVideo(stream) ? isVideoDataKind(id + 2) : isAudio(stream) && kind == kWb;
        return ofItsKind && size > 0 && size <= largestOfStream(id);
    }

    // The largest chunk a declared stream's header or data has shown, 0 where none.
    std::uint32_t largestOfStream(const std::uint8_t* id) const {
        const std::size_t s = streamOf(id);
        if (dataKind(id) == kNotData || s >= file_.streams.size()) return 0;
        std::uint32_t largest = file_.streams[s].header.suggestedBufferSize.value;
        if (s < file_.data.size()) largest = std::max(largest, file_.data[s].maxChunkSize);
        return largest;
    }

    // The first position in [from, size) where a plausible chunk header stands, or
    // kNone. Each byte is looked at once; only likely first bytes are checked further.
    std::uint64_t scan(std::uint64_t from, Context context, std::uint64_t limit = kNoOffset) {
        limit = std::min(limit, size_);
        std::vector<std::uint8_t>& block = scanBlock_;
        block.resize(kBlock);
        std::uint64_t pos = from;
        while (pos < limit && pos + 8 <= size_) {
            tick(pos);
            const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlock, size_ - pos));
            std::uint32_t got = 0;
            if (!cache_.readBlock(pos, block.data(), want, got) || got < 8) return kNone;
            const std::uint64_t last = std::min<std::uint64_t>(got - 7, limit > pos ? limit - pos : 0);
            std::uint64_t i = 0;
            for (; i + kScanStep < last; i += kScanStep) {
                for (std::uint64_t bits = chunkIdStarts(&block[i]); bits != 0; bits &= bits - 1) {
                    const std::uint64_t at = i + static_cast<unsigned>(std::countr_zero(bits));
                    if (!looksLikeChunkId(&block[at])) continue;
                    if (accept(pos + at, context)) return pos + at;
                    if (cache_.failed()) return kNone;
                }
            }
            for (; i < last; ++i) {
                if (!mayStartChunkId(&block[i]) || !looksLikeChunkId(&block[i])) continue;
                if (accept(pos + i, context)) return pos + i;
                if (cache_.failed()) return kNone;
            }
            if (last == 0) break;
            pos += last;
        }
        return kNone;
    }

    // --- A chunk's size weighed against the evidence ---------------------------------
    //
    // A size is a claim. It stands when a chunk header (or the file's end) is where it
    // says the next chunk starts, or when the chunk's idx1 entry gives the same size. It
    // falls to an idx1 entry that gives another size with a chunk header there, or to a
    // size one bit away with a confirmed chunk header there (a flipped bit). A size that
    // runs over a chunk header the index or a checked resynchronisation confirms is damage
    // at this chunk: the walk goes on at that header.

    struct IndexedChunk {
        std::uint64_t offset;  // of the chunk header
        std::uint32_t size;
        FourCC id;
        bool key = false;  // the index marks it a key frame
    };

    struct Weighed {
        std::uint32_t size = 0;
        bool pinned = false;
        SizeEvidence by = SizeEvidence::Index;
        std::uint64_t lostUntil = kNone;  // the chunk is damage up to this confirmed header
        std::uint64_t resumeAt = kNone;   // the chunk stands; from its end to here is damage
        bool searched = false;            // for a confirmed header inside it, and none found
    };

    // listEnd: where the movi list claims to end, kNone past it.
    Weighed weigh(std::uint64_t pos, const std::uint8_t* h, std::uint32_t size, std::uint32_t ahead,
                  std::uint64_t listEnd) {
        Weighed w;
        w.size = size;
        const std::uint64_t landing = pos + 8 + padded(size);
        // A chunk that runs past the end of its closed list runs over what stands there.
        const bool overList = listEnd != kNone && landing > listEnd && listEnd + 8 <= size_ && landsOnChunk(listEnd, kHeaderRead);
        if (fits(pos, size) && !overList && landsOnChunk(landing, ahead)) return w;
        loadEvidence();
        const IndexedChunk* own = indexedAt(pos);
        if (own != nullptr && own->id == codeAt(h)) {
            if (own->size == size && fits(pos, size)) return w;  // the damage is after it
            if (own->size != size && fits(pos, own->size) && landsOnChunk(pos + 8 + padded(own->size), kHeaderRead)) {
                w.size = own->size;
                w.pinned = true;
                return w;
            }
        }
        const std::uint64_t limit = fits(pos, size) ? pos + 8 + padded(size) : size_;
        const std::uint64_t next = nextChunk(pos + 8, limit);
        w.searched = true;
        if (next == kNone) {
            // Nothing confirmed inside it. A size one bit away that ends right before the
            // next confirmed chunk, the list's end or the file's was flipped; any other
            // stands, and what follows it is damage.
            const std::uint64_t after = limit == size_ ? kNone : nextChunk(limit, size_);
            for (const std::uint64_t end : {after, listEnd, size_}) {
                if (end != kNone && end > pos + 8 && oneBitAway(h, pos, size, end, w)) return w;
            }
            if (after != kNone) w.resumeAt = after;
            return w;
        }
        if (oneBitAway(h, pos, size, next, w)) return w;
        w.lostUntil = next;
        return w;
    }

    // Whether a size one bit away from `size` ends the chunk at pos right before `next`,
    // and is no less likely than `size` itself: a size like its stream's other chunks
    // stands against one larger than any of them (the header after it was lost, and the
    // next one stands a power of two further on).
    bool oneBitAway(const std::uint8_t* id, std::uint64_t pos, std::uint32_t size, std::uint64_t next, Weighed& w) const {
        const std::uint64_t span = next - pos - 8;
        const std::uint32_t largest = largestOfStream(id);
        for (const std::uint64_t candidate : {span, span - 1}) {
            if (span == 0 || candidate > kMaxSize || padded(static_cast<std::uint32_t>(candidate)) != span) continue;
            if (largest != 0 && size <= largest && candidate > largest) continue;
            if (std::popcount(static_cast<std::uint32_t>(candidate) ^ size) == 1) {
                w.size = static_cast<std::uint32_t>(candidate);
                w.pinned = true;
                w.by = SizeEvidence::OneBit;
                return true;
            }
        }
        return false;
    }

    static constexpr std::uint64_t kMaxSize = 0xFFFFFFFFu;

    // Whether a chunk header, or the end of the file, stands at next.
    bool landsOnChunk(std::uint64_t next, std::uint32_t ahead) {
        if (next + 8 > size_) return next <= size_ + 1;
        const std::uint8_t* h = cache_.get(next, 8, ahead);
        // Any stream's: data of a stream the header does not declare is walked, and told of.
        return h != nullptr && looksLikeChunkId(h);
    }

    // The first confirmed chunk header in [from, limit): where idx1 survives, the first
    // chunk it lists there whose header stands as listed; else a resynchronising scan.
    std::uint64_t nextChunk(std::uint64_t from, std::uint64_t limit) {
        loadEvidence();
        if (coveredByIndex(from)) {
            auto it = std::lower_bound(evidence_.begin(), evidence_.end(), from,
                                       [](const IndexedChunk& c, std::uint64_t at) { return c.offset < at; });
            for (int tries = 0; it != evidence_.end() && it->offset < limit && tries < 1024; ++it, ++tries) {
                const std::uint8_t* c = it->offset + 8 <= size_ ? cache_.get(it->offset, 8) : nullptr;
                if (c != nullptr && codeAt(c) == it->id && readLe32(c + 4) == it->size && fits(it->offset, it->size))
                    return it->offset;
                if (c != nullptr && lostId(it->offset, c, kNone) != nullptr) return it->offset;
                if (cache_.failed()) return kNone;
            }
        }
        return scan(from, Context::Movi, limit);
    }

    // --- A chunk's id weighed against the evidence ---------------------------------
    //
    // An id that names no chunk, where the index lists a chunk at that offset with the
    // very size its header holds, is that chunk's id damaged (a zeroed sector ending in
    // the header, flipped bits): the size and its landing on a confirmed chunk header (or
    // the list's end) are the header's own word, the index the id's. That alone could
    // still be bytes that happen to agree, so its first bytes must begin a frame of the
    // stream's coding too (and, where the index marks a key frame that shows in them,
    // one); a coding whose frames we cannot tell so leaves the chunk lost. Where the size
    // is gone as well nothing of the header speaks for it: it stays a lost chunk, laid as
    // a dropped frame, never a frame taken on the index's word alone.
    const IndexedChunk* lostId(std::uint64_t pos, const std::uint8_t* h, std::uint64_t listEnd) {
        if (looksLikeChunkId(h)) return nullptr;
        loadEvidence();
        const IndexedChunk* own = indexedAt(pos);
        if (own == nullptr || readLe32(h + 4) != own->size || !fits(pos, own->size) || !idDamaged(h, own->id))
            return nullptr;
        const FourCC id = own->id;
        const std::uint32_t size = own->size;
        const bool key = own->key;
        if (streamOf(id.data()) >= file_.streams.size() || !declared(id.data())) return nullptr;
        const std::uint64_t end = pos + 8 + padded(size);
        if (end != listEnd && !landsOnChunk(end, kHeaderRead)) return nullptr;
        if (!beginsFrame(file_.streams[streamOf(id.data())], pos + 8, size, key)) return nullptr;
        return indexedAt(pos);
    }

    // Each byte of the id as found is the index's, zero, or one or two bits off it.
    static bool idDamaged(const std::uint8_t* found, const FourCC& id) {
        bool differs = false;
        for (int i = 0; i < 4; ++i) {
            if (found[i] == id[i]) continue;
            differs = true;
            if (found[i] != 0 && std::popcount(static_cast<unsigned>(found[i] ^ id[i])) > 2) return false;
        }
        return differs;
    }

    static bool codeIs(const FourCC& code, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            bool same = true;
            for (int i = 0; i < 4 && same; ++i) {
                const auto lower = [](std::uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
                same = lower(code[i]) == lower(static_cast<std::uint8_t>(name[i]));
            }
            if (same) return true;
        }
        return false;
    }

    // Whether the size bytes at `at` begin a frame of the stream as its coding lays one
    // out: a JPEG's start of image, an MPEG-4 or H.264 start code (an MPEG-4 VOP marked
    // key by the index coded intra), an uncompressed picture's size.
    bool beginsFrame(const StreamInfo& stream, std::uint64_t at, std::uint32_t size, bool key) {
        if (!isVideo(stream) || !stream.hasVideoFormat) return false;
        const VideoFormat& format = stream.video;
        const FourCC code = format.compression == FourCC{} ? stream.header.handler : format.compression;
        if (format.compression == FourCC{} || codeIs(code, {"DIB ", "RGB "})) {
            const std::uint64_t row = (std::uint64_t{static_cast<std::uint32_t>(std::max(format.width, 0))} *
                                           format.bitCount + 31) / 32 * 4;
            const std::uint64_t picture = row * static_cast<std::uint64_t>(std::abs(std::int64_t{format.height}));
            return picture != 0 && size == picture;
        }
        if (size < 5) return false;
        const std::uint8_t* p = cache_.get(at, 5);
        if (p == nullptr) return false;
        if (codeIs(code, {"MJPG", "AVRN", "LJPG", "JPEG", "DMB1"})) return p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
        const bool startCode = p[0] == 0 && p[1] == 0 && p[2] == 1;
        if (codeIs(code, {"XVID", "DIVX", "DX50", "FMP4", "MP4V", "M4S2", "3IV2"})) {
            // A VOP's first two bits after its start code are its coding type, 0 intra.
            if (startCode && key && p[3] == 0xB6) return (p[4] >> 6) == 0;
            return startCode;
        }
        if (codeIs(code, {"H264", "X264", "AVC1", "DAVC"})) return startCode || (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
        return false;
    }

    const IndexedChunk* indexedAt(std::uint64_t offset) const {
        auto it = std::lower_bound(evidence_.begin(), evidence_.end(), offset,
                                   [](const IndexedChunk& c, std::uint64_t at) { return c.offset < at; });
        return it != evidence_.end() && it->offset == offset ? &*it : nullptr;
    }

    // Whether idx1 lists the chunks around offset, so that a chunk it does not list there is none.
    bool coveredByIndex(std::uint64_t offset) const {
        return !evidence_.empty() && offset >= evidence_.front().offset && offset <= evidence_.back().offset;
    }

    // The idx1 that follows the first movi list, read the first time a size is in doubt.
    void loadEvidence() {
        if (evidenceLoaded_) return;
        evidenceLoaded_ = true;
        if (file_.movis.empty() || !file_.movis.front().headerFound) return;
        const MoviList& movi = file_.movis.front();
        const std::uint64_t end = movi.offset + 8 + std::uint64_t{movi.claimedSize.value};
        const std::uint64_t at = end + (end & 1u);
        const std::uint8_t* h = at + 8 <= size_ ? cache_.get(at, 8) : nullptr;
        if (h == nullptr || !is(h, "idx1")) return;
        const std::uint64_t count =
            std::min<std::uint64_t>({std::uint64_t{readLe32(h + 4)}, size_ - at - 8, kMaxKeptChunks * 16ull}) / 16;
        std::vector<IndexedChunk> entries;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* e = cache_.get(at + 8 + i * 16, 16, kBlock);
            if (e == nullptr) return;
            if (dataKind(e) == kNotData || dataKind(e) == kPc) continue;
            entries.push_back({readLe32(e + 8), readLe32(e + 12), codeAt(e), (readLe32(e + 4) & kAviifKeyFrame) != 0});
        }
        // Offsets count from the movi type code, or in some files from the start of the
        // file: the first entries that hit a chunk already walked decide.
        std::uint64_t base = movi.offset + 8;
        for (std::size_t i = 0; i < entries.size() && i < 16; ++i) {
            const std::size_t stream = streamOf(entries[i].id.data());
            if (chunkAt(stream, base + entries[i].offset, entries[i].size) != nullptr) break;
            if (chunkAt(stream, entries[i].offset, entries[i].size) != nullptr) {
                base = 0;
                break;
            }
        }
        for (IndexedChunk& entry : entries) entry.offset += base;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const IndexedChunk& a, const IndexedChunk& b) { return a.offset < b.offset; });
        evidence_ = std::move(entries);
    }

    StreamData& dataFor(std::size_t stream) {
        // Grows on demand, since a chunk may name a stream the header never described. Growing can
        // move the elements, so a reference returned earlier must not be kept across another call.
        if (file_.data.size() <= stream) file_.data.resize(stream + 1);
        return file_.data[stream];
    }

    void recordDataChunk(const std::uint8_t* h, std::uint64_t pos, std::size_t segment, std::uint32_t size) {
        const int kind = dataKind(h);
        StreamData& data = dataFor(streamOf(h));
        if (kind == kPc) {
            ++data.paletteChanges;
            return;
        }
        ++data.chunks;
        ++data.byKind[static_cast<std::size_t>(kind)];
        data.bytes += size;
        if (size == 0) ++data.emptyChunks;
        if (segment == 0 || segment == kOutsideRiff) ++data.chunksInFirstRiff;
        if (data.firstOffset == kNone) data.firstOffset = pos;
        data.lastOffset = pos;
        data.maxChunkSize = std::max(data.maxChunkSize, size);
        if (file_.keptChunks < kMaxKeptChunks && pos < (std::uint64_t{1} << 48)) {
            data.list.push(pos, size, 0);
            ++file_.keptChunks;
        } else {
            file_.chunkListCapped = true;
        }
    }

    // known: the first 24 bytes of its data, where they were read already.
    void recordStandardIndex(const std::uint8_t* h, std::uint64_t pos, const std::uint8_t* known = nullptr) {
        ++file_.standardIndexChunks;
        const std::uint32_t size = readLe32(h + 4);
        const std::size_t ownStream = streamOf(h + 2);  // h goes stale with the next read
        const std::uint8_t* body = size < 24 ? nullptr : known != nullptr ? known : cache_.get(pos + 8, 24);
        if (body == nullptr) return;
        StandardIndex index;
        index.offset = pos;
        index.size = size;
        index.chunkId = codeAt(body + 8);
        index.baseOffset = readLe64(body + 12);
        const std::uint16_t longsPerEntry = readLe16(body);
        if (longsPerEntry == 2) index.entries = std::min<std::uint32_t>(readLe32(body + 4), (size - 24) / 8);
        const std::size_t stream =
            dataKind(index.chunkId.data()) != kNotData ? streamOf(index.chunkId.data()) : ownStream;
        StreamData& data = dataFor(stream);
        if (data.standardIndexes.size() < kMaxStandardIndexes) data.standardIndexes.push_back(index);
    }

    // Walks the chunks of a movi list from pos. Data chunks go on being counted past
    // the list's claimed end (WriterQuirk::DataPastShortMovi); other chunks there end the
    // list. Returns where the walk stopped.
    std::uint64_t walkMovi(std::size_t moviIndex, std::uint64_t pos, std::uint64_t claimedEnd, std::size_t segment) {
        std::uint64_t lastEnd = pos;
        bool dataPastClaim = false;
        // A list that ends where its RIFF says it does ends there: what follows is the
        // RIFF's next business or bytes that were never part of it.
        const std::uint64_t riffEnd = claimedRiffEnd(segment);
        std::uint64_t indexesHere = 0;
        // Streams interleave, so the chunk after next is most likely as far as the one
        // two back was: read that far ahead when it is near, else only the header.
        std::uint64_t stride = kHeaderRead, previousStride = kHeaderRead;
        while (pos + 8 <= size_) {
            tick(pos);
            if (moviClosedAt(pos, claimedEnd, riffEnd, indexesHere, dataPastClaim)) break;
            const auto ahead = static_cast<std::uint32_t>(previousStride + 16 <= kHeaderRead ? previousStride + 16 : 64);
            const std::uint8_t* cached = cache_.get(pos, 8, ahead);
            if (cached == nullptr) break;
            // A copy: the scans and reads below move the cache's window.
            std::array<std::uint8_t, 8> header{};
            std::copy(cached, cached + 8, header.begin());
            const std::uint8_t* h = header.data();
            std::uint32_t size = readLe32(h + 4);
            const bool inside = insideMovi(pos, claimedEnd, dataPastClaim);
            if (inside && !looksLikeChunkId(h)) {
                if (const IndexedChunk* own = lostId(pos, h, pos < claimedEnd ? claimedEnd : kNone)) {
                    if (file_.restoredIds.size() < kMaxPinnedSizes)
                        file_.restoredIds.push_back({pos, codeAt(h), own->id, size});
                    std::copy(own->id.begin(), own->id.end(), header.begin());
                }
            }
            const bool data = dataKind(h) != kNotData;
            // What else stands among the data (WriterQuirk::ChunksAmongData); a list's
            // type is read only for a LIST.
            const std::uint8_t* t = is(h, "LIST") ? cache_.get(pos, 12) : nullptr;
            const AmongData among = amongData(h, t != nullptr ? t + 8 : nullptr);
            if (inside && among == AmongData::WalkedInto) {
                pos += 12;
                continue;
            }
            if (inside && among == AmongData::SteppedOver) noteSetAside(pos);
            if (walkedInMovi(data, among, inside)) {
                bool searched = false;
                std::uint64_t resumeAt = kNone;
                if (dataKind(h) != kNotData) {
                    // The next chunk after next is read with this one's stride ahead, as the loop would.
                    const auto next = static_cast<std::uint32_t>(stride + 16 <= kHeaderRead ? stride + 16 : 64);
                    const Weighed weighed = weigh(pos, h, size, next, pos < claimedEnd ? claimedEnd : kNone);
                    searched = weighed.searched;
                    resumeAt = weighed.resumeAt;
                    if (weighed.lostUntil != kNone) {
                        addDamaged(pos, weighed.lostUntil - pos, DamagedRange::Where::Data);
                        pos = weighed.lostUntil;
                        continue;
                    }
                    if (weighed.pinned) {
                        if (file_.pinnedSizes.size() < kMaxPinnedSizes)
                            file_.pinnedSizes.push_back({pos, codeAt(h), size, weighed.size, weighed.by});
                        size = weighed.size;
                    }
                }
                if (!fits(pos, size)) {
                    // Cut short by the end of the file, or a broken size: a later
                    // chunk tells them apart.
                    const std::uint64_t found = searched ? kNone : nextChunk(pos + 8, size_);
                    if (found != kNone) {
                        addDamaged(pos, found - pos, DamagedRange::Where::Data);
                        pos = found;
                        continue;
                    }
                    file_.truncation = {pos, codeAt(h), size, size_ - pos - 8};
                    lastEnd = size_;
                    pos = size_;
                    break;
                }
                if (dataKind(h) != kNotData) {
                    recordDataChunk(h, pos, segment, size);
                    if (pos >= claimedEnd) dataPastClaim = true;  // WriterQuirk::DataPastShortMovi
                    if (resumeAt != kNone && resumeAt > pos + 8 + padded(size)) {
                        const std::uint64_t end = pos + 8 + padded(size);
                        addDamaged(end, resumeAt - end, DamagedRange::Where::Data);
                        lastEnd = pos + 8 + size;
                        pos = resumeAt;
                        continue;
                    }
                } else if (among == AmongData::Index) {
                    recordStandardIndex(h, pos);
                    ++indexesHere;
                }
                lastEnd = pos + 8 + size;
                previousStride = stride;
                stride = 8 + padded(size);
                pos = std::min(size_, lastEnd + (size & 1u));
                if (pos == lastEnd + 1) lastEnd = pos;
                noteStride(stride, pos);
                continue;
            }
            if (among == AmongData::EndsList || !inside) break;
            const std::uint64_t found = nextChunk(pos + 1, size_);
            addDamaged(pos, (found == kNone ? size_ : found) - pos, DamagedRange::Where::Data);
            if (found == kNone) {
                pos = size_;
                break;
            }
            pos = found;
        }
        if (pos < size_ && size_ - pos < 8 && insideMovi(pos, claimedEnd, dataPastClaim) && !cache_.failed()) {
            // The file ends inside a chunk header.
            Truncation cut;
            cut.offset = pos;
            cut.headerBytes = static_cast<std::uint32_t>(size_ - pos);
            const std::uint8_t* tail = cache_.get(pos, cut.headerBytes);
            if (tail != nullptr) std::copy(tail, tail + std::min<std::uint32_t>(4, cut.headerBytes), cut.id.begin());
            file_.truncation = cut;
            lastEnd = size_;
        }
        MoviList& movi = file_.movis[moviIndex];
        const std::uint64_t from = movi.headerFound ? movi.offset + 8 : movi.offset;
        movi.realSize = lastEnd > from ? lastEnd - from : 0;
        return pos;
    }

    void startMovi(const std::uint8_t* h, std::uint64_t pos, bool headerFound, std::size_t segment,
                   std::uint64_t& next) {
        MoviList movi;
        movi.offset = pos;
        movi.headerFound = headerFound;
        movi.riff = segment == kOutsideRiff ? 0 : segment;
        std::uint64_t claimedEnd = pos;
        std::uint64_t first = pos;
        if (headerFound) {
            movi.claimedSize = {pos + 4, readLe32(h + 4)};
            claimedEnd = pos + 8 + std::uint64_t{movi.claimedSize.value};
            first = pos + 12;
            addNode(1, h, true, pos);
        }
        const bool firstList = file_.movis.empty();
        std::optional<IndexedMovi> indexed;
        if (options_.dataFromIndex && headerFound) {
            indexed = moviFromIndex(source_, file_, pos, movi.claimedSize.value, firstList, claimedRiffEnd(segment));
        }
        if (firstList && !indexed) forecastHeaders(headerFound ? claimedEnd : kNone, pos);
        // Many movi lists stand only in a file made of garbage; the cap bounds that.
        if (file_.movis.size() >= kMaxRiffSegments * 2) file_.movis.pop_back();
        file_.movis.push_back(movi);
        next = indexed ? takeIndexed(*indexed, segment) : walkMovi(file_.movis.size() - 1, first, claimedEnd, segment);
    }

    // A movi list as its indexes give it, recorded as its walk would have recorded it.
    std::uint64_t takeIndexed(const IndexedMovi& indexed, std::size_t segment) {
        indexed.forEach([&](const IndexedListChunk& chunk) {
            std::array<std::uint8_t, 8> h{};
            std::copy(chunk.id.begin(), chunk.id.end(), h.begin());
            bytes::writeLe32(h.data() + 4, chunk.size);
            if (dataKind(h.data()) != kNotData) recordDataChunk(h.data(), chunk.offset, segment, chunk.size);
            else if (isStandardIndexId(h.data())) recordStandardIndex(h.data(), chunk.offset, indexed.indexHead(chunk.offset));
            else noteSetAside(chunk.offset);  // a JUNK inside the list
        });
        MoviList& movi = file_.movis.back();
        movi.realSize = indexed.end - (movi.offset + 8);
        ++file_.moviListsFromIndex;
        return indexed.stop;
    }

    // Where the RIFF of a segment claims to end, or kNone.
    std::uint64_t claimedRiffEnd(std::size_t segment) const {
        if (segment == kOutsideRiff || segment >= file_.riffs.size()) return kNone;
        const RiffSegment& riff = file_.riffs[segment];
        return riff.offset + 8 + std::uint64_t{riff.claimedSize.value};
    }

    // A segment whose RIFF ends where its chunks do, before the end of the file, with
    // its movi list whole and indexed: a clip closed by its writer. Bytes after it that
    // are not the next RIFF are no part of it (an older recording's, on reused media).
    // Whether JUNK chunks, one after the other, run from pos exactly to the end of the
    // file: bytes after a clip set aside so (junk_chunks.h), which readers skip.
    bool junkToTheEnd(std::uint64_t pos) {
        constexpr int kMaxPieces = 4096;  // a TiB each four
        for (int piece = 0; piece < kMaxPieces && pos + 8 <= size_; ++piece) {
            const std::uint8_t* h = cache_.get(pos, 8);
            if (h == nullptr || !is(h, "JUNK")) return false;
            pos += 8 + std::uint64_t{readLe32(h + 4)};
            if (pos >= size_) return pos == size_;
        }
        return false;
    }

    bool closedCleanly(std::size_t segment, std::uint64_t pos) {
        if (pos != claimedRiffEnd(segment) || pos >= size_ || file_.truncation.present()) return false;
        const std::uint8_t* h = pos + 12 <= size_ ? cache_.get(pos, 12) : nullptr;
        if (h != nullptr && is(h, "RIFF") && isAviForm(h + 8)) return false;
        const MoviList* movi = nullptr;
        for (const MoviList& m : file_.movis) {
            if (m.riff == segment) movi = &m;
        }
        if (movi == nullptr || !movi->headerFound || movi->claimedSize.value != movi->realSize) return false;
        std::uint64_t chunks = 0, indexes = 0;
        for (const StreamData& data : file_.data) {
            chunks += segment == 0 ? data.chunksInFirstRiff : 0;
            for (const StandardIndex& ix : data.standardIndexes) indexes += ix.offset > movi->offset && ix.offset < pos;
        }
        return indexes > 0 || (segment == 0 && file_.idx1.present() && file_.idx1.entries >= chunks);
    }

    // Where the walk through the data will find headers, as the indexes say: the ix##
    // chunks of each stream's super index, and the idx1 that would follow the first movi
    // list (ending at moviEnd; kNone where its LIST header is lost).
    void forecastHeaders(std::uint64_t moviEnd, std::uint64_t moviOffset) {
        auto forecast = std::make_unique<IndexForecast>(source_);
        for (const StreamInfo& stream : file_.streams) forecast->addStream(stream.superIndex.entries);
        // The ix## chunks name the first list's chunks too: its idx1 would only name them again.
        if (moviEnd != kNone && forecast->empty()) forecast->addIdx1(moviEnd + (moviEnd & 1u), moviOffset);
        if (!forecast->empty()) cache_.readAhead(std::move(forecast));
    }

    // Where no index foretells the headers, chunk sizes that repeat do: the strides met
    // are kept, and every few chunks a run of them repeated twice over is followed from
    // `next`. A run that stops holding is tried again later, and each time later still.
    void noteStride(std::uint64_t stride, std::uint64_t next) {
        strides_.push(stride);
        if (cache_.readingAhead()) return;
        if (followingStrides_) {
            followingStrides_ = false;
            strideWait_ = strideBackoff_;
            strideBackoff_ = std::min(strideBackoff_ * 2, kMaxStrideBackoff);
        }
        if (strideWait_ > 0) {
            --strideWait_;
            return;
        }
        strideWait_ = kStrideLookEvery - 1;
        std::vector<std::uint64_t> cycle = strides_.cycle();
        if (cycle.empty()) return;
        cache_.readAhead(std::make_unique<StrideForecast>(next, std::move(cycle), size_));
        followingStrides_ = true;
    }

    // The chunks of a RIFF (or, with no RIFF at the start, of the file) from pos, up to
    // the next RIFF header, the end of a cleanly closed RIFF, or the end. Returns where
    // it stopped.
    std::uint64_t walkChildren(std::size_t segment, std::uint64_t pos) {
        while (pos + 8 <= size_ && !cache_.failed()) {
            tick(pos);
            if (closedCleanly(segment, pos)) {
                file_.trailing = {pos, size_ - pos};
                file_.trailing.setAside = junkToTheEnd(pos);
                return pos;
            }
            const std::uint8_t* h = cache_.get(pos, 8);
            if (h == nullptr) break;
            const std::uint32_t size = readLe32(h + 4);
            const std::uint64_t end = pos + 8 + std::uint64_t{size};
            const std::uint8_t* t = pos + 12 <= size_ ? cache_.get(pos, 12) : nullptr;
            if (t != nullptr) h = t;
            if (is(h, "RIFF") && t != nullptr && isAviForm(t + 8)) return pos;
            if (is(h, "LIST") && t != nullptr) {
                if (is(t + 8, "movi")) {
                    startMovi(t, pos, true, segment, pos);
                    continue;
                }
                if (is(t + 8, "hdrl") && file_.hdrlOffset == kNone && fits(pos, 4)) {
                    pos = readHeader(t, pos);
                    continue;
                }
                if (end <= size_) {
                    addNode(1, t, true, pos);
                    if (is(t + 8, "strl") || is(t + 8, "odml")) noteStrayHeader(pos);
                    pos = end + (size & 1u);
                    continue;
                }
            } else if (is(h, "idx1")) {
                addNode(1, h, false, pos);
                std::uint64_t found = end;
                if (!file_.idx1.present()) {
                    file_.idx1.offset = pos;
                    file_.idx1.size = size;
                    const std::uint64_t inside = std::min<std::uint64_t>(size, size_ - pos - 8);
                    if (end <= size_ && size % 16 == 0) found = end + entriesAfter(end);
                    file_.idx1.foundSize = end <= size_ ? found - pos - 8 : inside;
                    file_.idx1.entries = file_.idx1.foundSize / 16;
                    if (end > size_) file_.truncation = {pos, codeAt(h), size, inside};
                }
                if (end > size_) return size_;
                pos = found + ((found - pos) & 1u);
                continue;
            } else if (dataKind(h) != kNotData || isStandardIndexId(h)) {
                startMovi(h, pos, false, segment, pos);
                continue;
            } else if (isPrintableId(h) && end <= size_) {
                addNode(1, h, false, pos);
                if (isHeaderChunkId(h)) noteStrayHeader(pos);
                pos = end + (size & 1u);
                continue;
            }
            const std::uint64_t found = scan(pos + 1, Context::TopLevel);
            // Before any data, damage is the header's, whether or not hdrl was found.
            const auto where = pos == file_.nextAfterHeader ? DamagedRange::Where::AfterHeader
                               : file_.movis.empty()        ? DamagedRange::Where::Header
                                                            : DamagedRange::Where::TopLevel;
            addDamaged(pos, (found == kNone ? size_ : found) - pos, where);
            if (found == kNone) return size_;
            pos = found;
        }
        return std::max(pos, std::min(pos + 8, size_));
    }

    // The bytes after an idx1 that go on as its entries, each pointing at a chunk of its
    // stream as it stands: the index's size was cut short. Walked as chunks, an entry
    // would be taken for a frame (its flags for a size).
    std::uint64_t entriesAfter(std::uint64_t from) {
        const MoviList* movi = file_.movis.empty() ? nullptr : &file_.movis.front();
        const std::uint64_t relative = movi != nullptr && movi->headerFound ? movi->offset + 8 : 0;
        std::uint64_t at = from;
        while (at + 16 <= size_ && at - from < kMaxKeptChunks * 16ull) {
            const std::uint8_t* e = cache_.get(at, 16, kBlock);
            if (e == nullptr || dataKind(e) == kNotData || dataKind(e) == kPc) break;
            const std::size_t stream = streamOf(e);
            const std::uint32_t offset = readLe32(e + 8), size = readLe32(e + 12);
            // An entry of a writer that counts from the file's start hits so (WriterQuirk::Idx1FromFileStart).
            if (chunkAt(stream, idx1OffsetBase(false, relative) + offset, size) == nullptr &&
                chunkAt(stream, idx1OffsetBase(true, relative) + offset, size) == nullptr) {
                break;
            }
            at += 16;
        }
        return at - from;
    }

    void noteStrayHeader(std::uint64_t pos) {
        // Keeps the first stray position; later ones do not replace it.
        if (file_.strayHeaderChunk == kNone) file_.strayHeaderChunk = pos;
    }

    // Reads LIST hdrl at pos and finds where the first real chunk after it starts.
    std::uint64_t readHeader(const std::uint8_t* h, std::uint64_t pos) {
        const std::uint32_t size = readLe32(h + 4);
        file_.hdrlOffset = pos;
        file_.hdrlSize = {pos + 4, size};
        addNode(1, h, true, pos);
        const std::uint64_t dataEnd = pos + 8 + std::uint64_t{size};
        const std::uint64_t claimedEnd = dataEnd + (size & 1u);
        const std::uint64_t stop = readHeaderChildren(pos + 12, std::min(dataEnd, size_));

        if (claimedEnd > size_) {
            // A size past the end: the header really ends where its chunks stop.
            const std::uint64_t found = scan(stop, Context::TopLevel);
            const std::uint64_t next = found == kNone ? size_ : found;
            if (next > stop) addDamaged(stop, next - stop, DamagedRange::Where::Header);
            file_.nextAfterHeader = next;
            return next;
        }
        if (stop < dataEnd) {
            if (accept(stop, Context::HeaderOverlap)) {
                file_.nextAfterHeader = stop;  // the header runs over the data after it
                return stop;
            }
            addDamaged(stop, dataEnd - stop, DamagedRange::Where::Header);
        }
        if (claimedEnd == size_ || (claimedEnd + 8 <= size_ && accept(claimedEnd, Context::TopLevel))) {
            file_.nextAfterHeader = claimedEnd;
            return claimedEnd;
        }
        // The header runs over the data that follows it.
        const std::uint64_t overlap = scan(pos + 12, Context::HeaderOverlap, claimedEnd);
        if (overlap != kNone) {
            file_.nextAfterHeader = overlap;
            return overlap;
        }
        const std::uint64_t found = scan(claimedEnd, Context::TopLevel);
        file_.nextAfterHeader = found == kNone ? size_ : found;
        addDamaged(claimedEnd, file_.nextAfterHeader - claimedEnd, DamagedRange::Where::AfterHeader);
        return file_.nextAfterHeader;
    }

    static Field32 field(std::uint64_t dataAt, const std::uint8_t* bytes, std::uint32_t have, std::uint32_t at) {
        if (at + 4 > have) return {};
        return {dataAt + at, readLe32(bytes + at)};
    }

    // Chunks that never stand inside a header: where hdrl claims them, its size is wrong.
    static bool startsData(const std::uint8_t* h, std::uint64_t available) {
        if (dataKind(h) != kNotData || isStandardIndexId(h) || is(h, "idx1") || is(h, "RIFF")) return true;
        return available >= 12 && is(h, "LIST") && (is(h + 8, "movi") || is(h + 8, "INFO"));
    }

    // The chunks of hdrl in [pos, end). Returns where they stop: end, or the first
    // place that is not a chunk.
    std::uint64_t readHeaderChildren(std::uint64_t pos, std::uint64_t end) {
        while (pos + 8 <= end) {
            const std::uint8_t* h = cache_.get(pos, end - pos >= 12 ? 12 : 8);
            if (h == nullptr) return pos;
            const std::uint32_t size = readLe32(h + 4);
            const std::uint64_t childEnd = pos + 8 + std::uint64_t{size};
            if (!isPrintableId(h) || childEnd > end || startsData(h, end - pos)) return pos;
            if (is(h, "LIST") && size >= 4) {
                addNode(2, h, true, pos);
                const bool strl = is(h + 8, "strl"), odml = is(h + 8, "odml");  // before h goes stale
                if (strl) readStreamList(pos, childEnd);
                if (odml) readOdmlList(pos + 12, childEnd);
            } else {
                addNode(2, h, false, pos);
                if (is(h, "avih")) readMainHeader(pos, size);
            }
            pos = std::min(end, childEnd + (size & 1u));
        }
        return pos + 8 > end ? end : pos;
    }

    void readMainHeader(std::uint64_t pos, std::uint32_t size) {
        // Reads no more than the 40 bytes used below. Shorter headers still deliver the fields
        // they contain, and the others come back empty from field.
        const std::uint32_t have = std::min<std::uint32_t>(size, 40);
        const std::uint8_t* b = cache_.get(pos + 8, have);
        if (b == nullptr) return;
        MainHeader& m = file_.mainHeader;
        m.offset = pos;
        const std::uint64_t at = pos + 8;
        m.microSecPerFrame = field(at, b, have, 0);
        m.maxBytesPerSec = field(at, b, have, 4);
        m.paddingGranularity = field(at, b, have, 8);
        m.flags = field(at, b, have, 12);
        m.totalFrames = field(at, b, have, 16);
        m.initialFrames = field(at, b, have, 20);
        m.streams = field(at, b, have, 24);
        m.suggestedBufferSize = field(at, b, have, 28);
        m.width = field(at, b, have, 32);
        m.height = field(at, b, have, 36);
    }

    void readOdmlList(std::uint64_t pos, std::uint64_t end) {
        while (pos + 8 <= end) {
            const std::uint8_t* h = cache_.get(pos, 8);
            if (h == nullptr) return;
            const std::uint32_t size = readLe32(h + 4);
            if (pos + 8 + std::uint64_t{size} > end) return;
            addNode(3, h, false, pos);
            if (is(h, "dmlh") && size >= 4) {
                const std::uint8_t* b = cache_.get(pos + 8, 4);
                if (b != nullptr) file_.odmlTotalFrames = {pos + 8, readLe32(b)};
            }
            pos += 8 + padded(size);
        }
    }

    void readStreamList(std::uint64_t listPos, std::uint64_t end) {
        if (file_.streams.size() >= kMaxStreams) {
            file_.streamsCapped = true;
            return;
        }
        file_.streams.emplace_back();
        StreamInfo& stream = file_.streams.back();
        stream.strlOffset = listPos;
        std::uint64_t pos = listPos + 12;
        while (pos + 8 <= end) {
            const std::uint8_t* h = cache_.get(pos, 8);
            if (h == nullptr) return;
            const std::uint32_t size = readLe32(h + 4);
            if (!isPrintableId(h) || pos + 8 + std::uint64_t{size} > end) {
                addDamaged(pos, end - pos, DamagedRange::Where::Header);
                return;
            }
            addNode(3, h, false, pos);
            const FourCC id = codeAt(h);
            if (is(id.data(), "strh")) readStreamHeader(stream, pos, size);
            else if (is(id.data(), "strf")) readStreamFormat(stream, pos, size);
            else if (is(id.data(), "indx")) readSuperIndex(stream, pos, size);
            else if (is(id.data(), "strn")) readName(stream, pos, size);
            else if (is(id.data(), "vprp")) stream.hasVideoProperties = true;
            pos += 8 + padded(size);
        }
    }

    void readStreamHeader(StreamInfo& stream, std::uint64_t pos, std::uint32_t size) {
        const std::uint32_t have = std::min<std::uint32_t>(size, 48);
        // The type and handler are read directly, not through field, so at least 8 bytes are
        // required before anything is stored.
        const std::uint8_t* b = have >= 8 ? cache_.get(pos + 8, have) : nullptr;
        if (b == nullptr) return;
        StreamHeader& s = stream.header;
        const std::uint64_t at = pos + 8;
        s.offset = pos;
        s.type = codeAt(b);
        s.handler = codeAt(b + 4);
        s.flags = field(at, b, have, 8);
        s.initialFrames = field(at, b, have, 16);
        s.scale = field(at, b, have, 20);
        s.rate = field(at, b, have, 24);
        s.start = field(at, b, have, 28);
        s.length = field(at, b, have, 32);
        s.suggestedBufferSize = field(at, b, have, 36);
        s.quality = field(at, b, have, 40);
        s.sampleSize = field(at, b, have, 44);
    }

    void readStreamFormat(StreamInfo& stream, std::uint64_t pos, std::uint32_t size) {
        stream.formatOffset = pos;
        if (isVideo(stream) && size >= 24) {
            const std::uint8_t* b = cache_.get(pos + 8, 24);
            if (b == nullptr) return;
            stream.hasVideoFormat = true;
            VideoFormat& v = stream.video;
            v.headerSize = readLe32(b);
            v.width = static_cast<std::int32_t>(readLe32(b + 4));
            v.height = static_cast<std::int32_t>(readLe32(b + 8));
            v.planes = readLe16(b + 12);
            v.bitCount = readLe16(b + 14);
            v.compression = codeAt(b + 16);
            v.sizeImage = readLe32(b + 20);
        } else if (isAudio(stream) && size >= 14) {
            const std::uint8_t* b = cache_.get(pos + 8, std::min<std::uint32_t>(size, 16));
            if (b == nullptr) return;
            stream.hasAudioFormat = true;
            AudioFormat& a = stream.audio;
            a.formatTag = readLe16(b);
            a.channels = readLe16(b + 2);
            a.samplesPerSec = readLe32(b + 4);
            a.avgBytesPerSec = readLe32(b + 8);
            a.blockAlign = readLe16(b + 12);
            a.bitsPerSample = size >= 16 ? readLe16(b + 14) : 0;
        }
    }

    void readSuperIndex(StreamInfo& stream, std::uint64_t pos, std::uint32_t size) {
        if (size < 24) return;
        const std::uint8_t* b = cache_.get(pos + 8, 24);
        if (b == nullptr) return;
        SuperIndex& index = stream.superIndex;
        index.offset = pos;
        index.chunkSize = size;
        index.longsPerEntry = readLe16(b);
        index.indexSubType = b[2];
        index.indexType = b[3];
        index.entriesInUse = {pos + 12, readLe32(b + 4)};
        index.chunkId = codeAt(b + 8);
        if (index.longsPerEntry != 4) return;
        index.capacity = (size - 24) / 16;
        const std::uint32_t count =
            std::min<std::uint32_t>({index.entriesInUse.value, index.capacity, kMaxSuperIndexEntries});
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t at = pos + 8 + 24 + std::uint64_t{i} * 16;
            const std::uint8_t* e = cache_.get(at, 16, kBlock);
            if (e == nullptr) return;
            index.entries.push_back({at, readLe64(e), readLe32(e + 8), readLe32(e + 12)});
        }
    }

    void readName(StreamInfo& stream, std::uint64_t pos, std::uint32_t size) {
        const std::uint32_t have = std::min<std::uint32_t>(size, kMaxNameBytes);
        const std::uint8_t* b = have > 0 ? cache_.get(pos + 8, have) : nullptr;
        if (b == nullptr) return;
        // The name ends at the first zero byte, or after the bytes read if there is none. An empty
        // chunk leaves the name as it was.
        const std::uint8_t* zero = std::find(b, b + have, 0);
        stream.name.assign(b, zero);
    }

    // The base idx1 offsets count from: the movi type code (as writers do) or the start
    // of the file (WriterQuirk::Idx1FromFileStart). The first entries that hit a chunk decide.
    void checkIdx1() {
        Idx1Info& idx = file_.idx1;
        if (!idx.present() || file_.movis.empty()) return;
        const MoviList& movi = file_.movis.front();
        const std::uint64_t relative = movi.headerFound ? movi.offset + 8 : (movi.offset >= 4 ? movi.offset - 4 : 0);
        std::uint64_t base = relative;
        std::uint64_t tried = 0;
        for (std::uint64_t i = 0; i < idx.entries && tried < 16; ++i) {
            const std::uint8_t* e = cache_.get(idx.offset + 8 + i * 16, 16, kBlock);
            if (e == nullptr) return;
            if (dataKind(e) == kNotData || dataKind(e) == kPc) continue;
            ++tried;
            if (pointsAtChunk(e, relative)) break;
            if (pointsAtChunk(e, idx1OffsetBase(true, relative))) {
                base = idx1OffsetBase(true, relative);
                idx.absoluteOffsets = true;
                break;
            }
        }
        for (std::uint64_t i = 0; i < idx.entries; ++i) {
            tick(idx.offset + i * 16);
            const std::uint8_t* e = cache_.get(idx.offset + 8 + i * 16, 16, kBlock);
            if (e == nullptr) return;
            const int kind = dataKind(e);
            if (kind == kNotData || kind == kPc) continue;
            ++idx.dataEntries;
            const std::uint64_t target = base + readLe32(e + 8);
            DataChunk* chunk = chunkAt(streamOf(e), target, readLe32(e + 12));
            if (chunk != nullptr) {
                ++idx.matched;
                markIndexed(streamOf(e), *chunk, DataChunk::kInIdx1, (readLe32(e + 4) & kAviifKeyFrame) != 0);
            } else if (!unknowable(streamOf(e), target)) {
                if (idx.mismatched == 0) idx.firstMismatch = i;
                ++idx.mismatched;
                if (insideDamage(target)) noteLost(target, readLe32(e + 12), codeAt(e));
            }
        }
    }

    bool insideDamage(std::uint64_t offset) const {
        return std::any_of(file_.damaged.begin(), file_.damaged.end(), [&](const DamagedRange& r) {
            return r.where == DamagedRange::Where::Data && offset >= r.offset && offset - r.offset < r.length;
        });
    }

    void noteLost(std::uint64_t offset, std::uint32_t size, const FourCC& id) {
        ++file_.lostCount;
        if (file_.lostChunks.size() < kMaxLostChunks) file_.lostChunks.push_back({offset, size, id});
    }

    bool pointsAtChunk(const std::uint8_t* entry, std::uint64_t base) {
        return chunkAt(streamOf(entry), base + readLe32(entry + 8), readLe32(entry + 12)) != nullptr;
    }

    DataChunk* chunkAt(std::size_t stream, std::uint64_t offset, std::uint32_t size) {
        if (stream >= file_.data.size()) return nullptr;
        ChunkList& list = file_.data[stream].list;
        // find returns list.size() when nothing stands at the offset. The pointer handed back
        // leads into the list, so the list must not grow while it is in use.
        const std::size_t at = list.find(offset, hints_[stream]);
        if (at == list.size() || list[at].size != size) return nullptr;
        return &list[at];
    }

    // Past the end of a capped chunk list nothing can be matched, nor called wrong.
    bool unknowable(std::size_t stream, std::uint64_t offset) const {
        // If the list is complete, a lookup that fails is a real mismatch. If it is capped, only
        // offsets up to the last kept chunk of that stream can be judged.
        if (!file_.chunkListCapped) return false;
        if (stream >= file_.data.size() || file_.data[stream].list.size() == 0) return true;
        const ChunkList& list = file_.data[stream].list;
        return offset > list[list.size() - 1].offset();
    }

    void markIndexed(std::size_t stream, DataChunk& chunk, std::uint16_t by, bool key) {
        chunk.flags |= by;
        // A chunk marked as a key frame by both idx1 and a standard index is counted once.
        if (key && (chunk.flags & DataChunk::kKeyFrame) == 0) {
            chunk.flags |= DataChunk::kKeyFrame;
            ++file_.data[stream].keyFrames;
        }
    }

    void checkStandardIndexes() {
        for (std::size_t s = 0; s < file_.data.size(); ++s) {
            for (StandardIndex& index : file_.data[s].standardIndexes) {
                const std::size_t target =
                    dataKind(index.chunkId.data()) != kNotData ? streamOf(index.chunkId.data()) : s;
                const StreamInfo* stream = target < file_.streams.size() ? &file_.streams[target] : nullptr;
                const bool samples = stream != nullptr && isAudio(*stream) && stream->header.sampleSize.value != 0;
                const std::uint32_t block =
                    stream != nullptr && stream->hasAudioFormat && stream->audio.blockAlign != 0
                        ? stream->audio.blockAlign
                        : std::max<std::uint32_t>(1, stream != nullptr ? stream->header.sampleSize.value : 1);
                std::uint64_t bytes = 0;
                for (std::uint32_t i = 0; i < index.entries; ++i) {
                    const std::uint64_t at = index.offset + 8 + 24 + std::uint64_t{i} * 8;
                    tick(at);
                    const std::uint8_t* e = cache_.get(at, 8, kBlock);
                    if (e == nullptr) return;
                    // A base near 2^64 must not wrap round onto a chunk at the start.
                    const std::uint32_t relative = readLe32(e);
                    const bool wraps = index.baseOffset > ~std::uint64_t{0} - relative;
                    const std::uint64_t dataAt = wraps ? 0 : index.baseOffset + relative;
                    const std::uint32_t size = readLe32(e + 4) & 0x7FFFFFFFu;
                    bytes += size;
                    DataChunk* chunk = dataAt >= 8 ? chunkAt(target, dataAt - 8, size) : nullptr;
                    if (chunk != nullptr) {
                        markIndexed(target, *chunk, DataChunk::kInOdmlIndex, (readLe32(e + 4) & 0x80000000u) == 0);
                    } else if (dataAt < 8 || !unknowable(target, dataAt - 8)) {
                        ++index.mismatched;
                    }
                }
                index.duration = samples ? bytes / block : index.entries;
            }
        }
    }

    // Compares each stream's super index with the index chunks found for that stream, in both
    // directions: entries that lead to none of them, and index chunks that no entry leads to.
    void checkSuperIndexes() {
        for (std::size_t s = 0; s < file_.streams.size(); ++s) {
            SuperIndex& index = file_.streams[s].superIndex;
            std::vector<std::uint64_t> own;
            if (s < file_.data.size()) {
                for (const StandardIndex& ix : file_.data[s].standardIndexes) own.push_back(ix.offset);
            }
            std::sort(own.begin(), own.end());
            for (const SuperIndexEntry& entry : index.entries) {
                // Written as a subtraction because offset plus size could wrap for a damaged
                // 64-bit offset. The first test ensures that size_ - entry.offset does not wrap
                // either.
                if (entry.offset >= size_ || entry.size > size_ - entry.offset) {
                    if (index.outside == 0) index.firstOutside = entry.offset;
                    ++index.outside;
                } else if (!std::binary_search(own.begin(), own.end(), entry.offset)) {
                    if (index.foreign == 0) index.firstForeign = entry.offset;
                    ++index.foreign;
                }
            }
            std::vector<std::uint64_t> listed;
            for (const SuperIndexEntry& entry : index.entries) listed.push_back(entry.offset);
            std::sort(listed.begin(), listed.end());
            // A stream without super index entries has all its recorded index chunks counted as
            // unlisted.
            for (std::uint64_t offset : own) {
                if (!std::binary_search(listed.begin(), listed.end(), offset)) ++index.unlisted;
            }
        }
    }

    ByteSource& source_;
    Cache cache_;
    AviFile& file_;
    const ReadOptions& options_;
    std::uint64_t size_;
    std::uint64_t nextProgress_ = 0;
    std::vector<std::uint8_t> scanBlock_;
    std::array<std::size_t, kMaxStreams> hints_{};  // where the last index lookup of each stream hit
    bool evidenceLoaded_ = false;
    std::vector<IndexedChunk> evidence_;  // idx1's data chunks by offset, once a size was in doubt
    StrideHistory strides_;
    bool followingStrides_ = false;
    std::uint32_t strideWait_ = 0;      // chunks until strides are looked at again
    std::uint32_t strideBackoff_ = 64;  // the wait after a run that stopped holding
};

}  // namespace

AviFile readAvi(ByteSource& source, const std::string& path, const ReadOptions& options) {
    AviFile file;
    file.path = path;
    Walker(source, file, options).run();
    // Runs also after a failed read, and must follow the walk because it works on the finished
    // AviFile.
    diagnose(file);
    return file;
}

// Fills in the header part only and does not call diagnose, so the result carries no findings from
// it.
AviFile readAviHeader(ByteSource& source, const std::string& path) {
    AviFile file;
    file.path = path;
    const ReadOptions none;
    Walker(source, file, none).runHeaderOnly();
    return file;
}

namespace {

// Gives callers an ordinary AviFile with openFailed set, so an unopenable file needs no separate
// error path.
AviFile unopened(const std::string& path, DWORD error) {
    AviFile file;
    file.path = path;
    file.openFailed = true;
    file.readError = error;
    return file;
}

}  // namespace

AviFile inspectHeader(const std::string& path, FileApi& files) {
    FileSource source(path, files);
    if (!source.isOpen()) return unopened(path, source.error());
    AviFile file = readAviHeader(source, path);
    source.close();
    return file;
}

AviFile inspectFile(const std::string& path, const ReadOptions& options) {
    FileSource source(path);
    if (!source.isOpen()) {
        AviFile file = unopened(path, source.error());
        // A file that could not be opened is diagnosed as well, so both ways out of this function
        // return a diagnosed result.
        diagnose(file);
        return file;
    }
    AviFile file = readAvi(source, path, options);
    source.close();
    return file;
}

}  // namespace quellor::avi
