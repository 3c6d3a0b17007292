// What the structure reader learns about one AVI file: what its headers claim, with
// the file offset of every field a repair may rewrite, and what its data holds.
#ifndef QUELLOR_ENGINE_AVI_AVI_MODEL_H
#define QUELLOR_ENGINE_AVI_AVI_MODEL_H

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/avi/problem_codes.h"
#include "engine/avi/writer_quirks.h"
#include "engine/leading_block.h"

namespace quellor::avi {

inline constexpr std::uint64_t kNoOffset = ~std::uint64_t{0};

// Bounds on what one file can make the reader keep, whatever its bytes.
inline constexpr std::size_t kMaxStreams = 100;  // chunk ids carry two decimal digits
inline constexpr std::size_t kMaxRiffSegments = 4096;
inline constexpr std::size_t kMaxJoinedRecordings = 64;
inline constexpr std::size_t kMaxTreeNodes = 512;
inline constexpr std::size_t kMaxDamagedRanges = 64;
inline constexpr std::size_t kMaxPinnedSizes = 4096;
inline constexpr std::size_t kMaxLostChunks = 65536;
inline constexpr std::size_t kMaxSuperIndexEntries = 65536;
inline constexpr std::size_t kMaxStandardIndexes = 65536;
inline constexpr std::size_t kMaxKeptChunks = std::size_t{1} << 24;  // 16 Mi chunks, 192 MiB

FourCC makeFourCC(const char (&text)[5]);
std::string fourCCText(const FourCC& code);
// The code between single quotes, as the reports show it: 'AVI '.
std::string quotedFourCC(const FourCC& code);
// The code byte by byte in hexadecimal, "00 00 64 63": a damaged one need not be text.
std::string fourCCBytes(const FourCC& code);

// A 32-bit little-endian field and where it is in the file (kNoOffset: not present).
struct Field32 {
    std::uint64_t at = kNoOffset;
    std::uint32_t value = 0;
    bool present() const { return at != kNoOffset; }
};

// One RIFF chunk: "AVI " first, "AVIX" for each OpenDML extension.
struct RiffSegment {
    FourCC formType{};
    std::uint64_t offset = 0;   // of "RIFF"
    Field32 claimedSize;        // bytes 4-7 of the chunk
    std::uint64_t realSize = 0; // what it spans: up to the next RIFF or the end of the file
};

// One LIST movi. Found by its header, or implied where data chunks stand without one.
struct MoviList {
    std::uint64_t offset = kNoOffset;  // of "LIST"; where the first chunk stands when implied
    bool headerFound = false;
    Field32 claimedSize;
    std::uint64_t realSize = 0;        // from its type code to the end of its last chunk
    std::size_t riff = 0;              // index into AviFile::riffs (0 when outside any)
    std::uint64_t dataStart() const { return headerFound ? offset + 12 : offset; }
};

// avih.
struct MainHeader {
    std::uint64_t offset = kNoOffset;  // of the chunk header
    Field32 microSecPerFrame, maxBytesPerSec, paddingGranularity, flags, totalFrames, initialFrames, streams,
        suggestedBufferSize, width, height;
};

// strh.
struct StreamHeader {
    std::uint64_t offset = kNoOffset;  // of the chunk header
    FourCC type{}, handler{};
    Field32 flags, initialFrames, scale, rate, start, length, suggestedBufferSize, quality, sampleSize;
};

// strf of a video stream (BITMAPINFOHEADER).
struct VideoFormat {
    std::uint32_t headerSize = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t planes = 0, bitCount = 0;
    FourCC compression{};
    std::uint32_t sizeImage = 0;
};

// strf of an audio stream (WAVEFORMATEX).
struct AudioFormat {
    std::uint16_t formatTag = 0, channels = 0;
    std::uint32_t samplesPerSec = 0, avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0, bitsPerSample = 0;
};

// One entry of an OpenDML super index: where a standard index chunk is.
struct SuperIndexEntry {
    std::uint64_t at = 0;       // of this 16-byte entry in the file
    std::uint64_t offset = 0;   // qwOffset: of the ix## chunk header
    std::uint32_t size = 0;     // dwSize: the chunk with its header
    std::uint32_t duration = 0; // dwDuration: frames, or samples for audio
};

// indx in a strl.
struct SuperIndex {
    std::uint64_t offset = kNoOffset;  // of the chunk header
    std::uint32_t chunkSize = 0;
    std::uint16_t longsPerEntry = 0;
    std::uint8_t indexSubType = 0, indexType = 0;
    Field32 entriesInUse;
    FourCC chunkId{};
    std::uint32_t capacity = 0;  // entry slots the chunk has room for
    std::vector<SuperIndexEntry> entries;  // those in use that lie inside the chunk
    // How the entries meet the file: outside it, at no ix## chunk of this stream; and
    // the stream's ix## chunks no entry lists.
    std::uint32_t outside = 0, foreign = 0, unlisted = 0;
    std::uint64_t firstOutside = 0, firstForeign = 0;
    bool present() const { return offset != kNoOffset; }
};

// One stream as the header describes it (a strl).
struct StreamInfo {
    std::uint64_t strlOffset = kNoOffset;
    StreamHeader header;
    bool hasVideoFormat = false, hasAudioFormat = false;
    VideoFormat video;
    AudioFormat audio;
    std::uint64_t formatOffset = kNoOffset;  // of the strf chunk header
    SuperIndex superIndex;
    std::string name;  // strn, at most 256 bytes kept
    bool hasVideoProperties = false;  // vprp
};

// What an index rebuild needs of one data chunk, packed into 12 bytes.
struct DataChunk {
    std::uint32_t offsetLow = 0;
    std::uint16_t offsetHigh = 0;
    std::uint16_t flags = 0;
    std::uint32_t size = 0;

    static constexpr std::uint16_t kKeyFrame = 1;      // an index marks it a key frame
    static constexpr std::uint16_t kInIdx1 = 2;        // an idx1 entry points at it
    static constexpr std::uint16_t kInOdmlIndex = 4;   // an ix## entry points at it

    std::uint64_t offset() const { return (std::uint64_t{offsetHigh} << 32) | offsetLow; }
};
static_assert(sizeof(DataChunk) == 12);

// The data chunks of one stream in file order, in blocks of a power of two: a long list
// grows a block at a time and never moves what it holds (never needing twice its size),
// and finding a chunk by its position is a shift and a mask, where the walk and the
// index checks look chunks up by the thousand.
class ChunkList {
public:
    void push(std::uint64_t offset, std::uint32_t size, std::uint16_t flags) {
        if (blocks_.empty() || blocks_.back().size() == kBlock) addBlock();
        DataChunk chunk;
        chunk.offsetLow = static_cast<std::uint32_t>(offset);
        chunk.offsetHigh = static_cast<std::uint16_t>(offset >> 32);
        chunk.flags = flags;
        chunk.size = size;
        blocks_.back().push_back(chunk);
        ++size_;
    }
    std::size_t size() const { return size_; }
    DataChunk& operator[](std::size_t i) { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    const DataChunk& operator[](std::size_t i) const { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    // The position of the chunk whose header is at offset, or size() when there is none.
    // Looks at hint first (indexes list chunks in order, so the last position + 1 is
    // usually right) and sets it to the position found.
    std::size_t find(std::uint64_t offset) const;
    std::size_t find(std::uint64_t offset, std::size_t& hint) const {
        if (hint < size_ && (*this)[hint].offset() == offset) return hint++;
        return findFrom(offset, hint);
    }

private:
    static constexpr unsigned kBlockBits = 9;  // 6 KiB a block
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
    // The first block grows as a vector does (a short clip's list stays small); every
    // later one is taken whole.
    void addBlock();
    std::size_t findFrom(std::uint64_t offset, std::size_t& hint) const;  // find, the hint missed
    std::vector<std::vector<DataChunk>> blocks_;
    std::size_t size_ = 0;
};

// An ix## standard index chunk found in movi.
struct StandardIndex {
    std::uint64_t offset = 0;  // of the chunk header
    std::uint32_t size = 0;    // the chunk's data
    FourCC chunkId{};          // the data chunks it indexes, e.g. "00dc"
    std::uint64_t baseOffset = 0;
    std::uint32_t entries = 0;   // nEntriesInUse, clamped to what the chunk holds
    std::uint64_t duration = 0;  // frames, or samples for audio: what a super index entry says
    std::uint32_t mismatched = 0;  // entries that point at no chunk of the stream
};

// What the data of one stream holds (by the number in its chunk ids).
struct StreamData {
    std::uint64_t chunks = 0;  // ##dc, ##db, ##wb, ##tx chunks, the cut-short last one not counted
    std::uint64_t bytes = 0;
    std::uint64_t emptyChunks = 0;  // of size 0: a dropped frame keeps its time slot
    std::uint64_t chunksInFirstRiff = 0;
    std::uint64_t firstOffset = kNoOffset, lastOffset = kNoOffset;  // of chunk headers
    std::uint32_t maxChunkSize = 0;
    std::uint64_t keyFrames = 0;  // where an index says so
    std::uint64_t paletteChanges = 0;  // ##pc
    std::array<std::uint64_t, 4> byKind{};  // dc, db, wb, tx
    ChunkList list;  // each chunk's offset, size and flags, up to kMaxKeptChunks in all
    std::vector<StandardIndex> standardIndexes;
};

// One node of the chunk tree shown for the header: top-level chunks and what hdrl holds.
struct TreeNode {
    int depth = 0;
    FourCC id{};
    FourCC listType{};  // for RIFF and LIST
    bool isList = false;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// Bytes that are not chunks where chunks should be.
struct DamagedRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    enum class Where { Header, AfterHeader, Data, TopLevel } where = Where::TopLevel;
};

struct Idx1Info {
    std::uint64_t offset = kNoOffset;  // of the chunk header
    std::uint32_t size = 0;            // as its header claims
    // What its entries span: more than the claim where a size cut short leaves entries
    // after it (they are the index's, never frames).
    std::uint64_t foundSize = 0;
    std::uint64_t entries = 0;         // whole entries inside the file
    std::uint64_t dataEntries = 0;     // entries for data chunks (not ix##, not rec)
    std::uint64_t matched = 0;         // entries pointing at a chunk of their stream
    std::uint64_t mismatched = 0;
    std::uint64_t firstMismatch = 0;   // entry number
    bool absoluteOffsets = false;      // offsets from the start of the file, not from movi
    bool present() const { return offset != kNoOffset; }
};

// A data chunk whose size field is damaged, and the size the evidence gives it: its
// index entry, or a size one bit away, with a confirmed chunk header where it ends.
struct PinnedSize {
    std::uint64_t offset = 0;  // of the chunk header; the size field is 4 bytes on
    FourCC id{};
    std::uint32_t claimed = 0, size = 0;
    SizeEvidence by = SizeEvidence::Index;
};

// A data chunk whose id is damaged, kept as the chunk its index entry lists there: the
// size field equals the entry's, a confirmed chunk header (or the list's end) stands
// where it ends, and its first bytes begin a frame of the stream.
struct RestoredId {
    std::uint64_t offset = 0;  // of the chunk header; the id is its first 4 bytes
    FourCC found{}, id{};      // as the file holds it, as the index gives it
    std::uint32_t size = 0;
};

// A data chunk lost inside damaged bytes, where an index says it stood.
struct LostChunk {
    std::uint64_t offset = 0;  // of its header
    std::uint32_t size = 0;    // its data, as the index gives it
    FourCC id{};
};

// The last chunk, cut short by the end of the file.
struct Truncation {
    std::uint64_t offset = kNoOffset;  // of its header
    FourCC id{};
    std::uint32_t claimedSize = 0;
    std::uint64_t available = 0;       // bytes of it after its header
    std::uint32_t headerBytes = 8;     // fewer when the file ends inside the header itself
    bool present() const { return offset != kNoOffset; }
};

// Bytes after a cleanly closed clip's last RIFF: no part of it.
struct TrailingData {
    std::uint64_t offset = kNoOffset;
    std::uint64_t length = 0;
    // Already set aside: JUNK chunks one after the other from offset to the end, which
    // readers skip (a repair writes them so).
    bool setAside = false;
    bool present() const { return offset != kNoOffset; }
};

// A second recording joined after the first, as a copy of one file after another (cat,
// a recovery program) leaves it: a RIFF 'AVI ' past the start with a header of its own.
// Of the same streams, its data continues the first's and the walk goes on through it;
// of others, the walk stops at it and it is no part of the clip. A repair sets one of
// other streams aside in a JUNK chunk (its RIFF id renamed), where it is found again.
struct JoinedRecording {
    std::uint64_t offset = kNoOffset;  // of its "RIFF" (or "JUNK", set aside)
    std::uint64_t length = 0;          // from there to the end of the file (set aside: of its JUNK chunk)
    bool sameStreams = false;
    bool setAside = false;
    std::string streams;               // what its header describes, as people read it
    std::string differs;               // where it differs from the first's, when it does
};

struct Problem {
    ProblemCode code;
    std::string message;  // one sentence for people
};

struct AviFile {
    std::string path;
    std::uint64_t fileSize = 0;
    bool openFailed = false;
    bool readFailed = false;  // a read of the file failed; what follows it is unknown
    std::uint32_t readError = 0;

    // The leading block as Read summarises it.
    std::int32_t headerLength = 0;
    bool hasLeadingFields = false;  // the file holds bytes 0-19

    bool riffAtStart = false;           // "RIFF" ... "AVI " at offset 0
    std::uint64_t hdrlOffset = kNoOffset;  // of "LIST"
    Field32 hdrlSize;
    std::uint64_t nextAfterHeader = kNoOffset;  // where the first real chunk after hdrl starts
    std::uint64_t strayHeaderChunk = kNoOffset;  // a header's chunk outside hdrl
    // Of a header read alone: where its LIST movi starts, past the JUNK and LIST INFO
    // that follow hdrl (kNoOffset: not within a few chunks).
    std::uint64_t headerDataList = kNoOffset;
    MainHeader mainHeader;
    Field32 odmlTotalFrames;  // dmlh dwTotalFrames
    std::vector<StreamInfo> streams;
    bool streamsCapped = false;

    std::vector<StreamData> data;  // by stream number; as many as the highest number seen
    std::uint64_t keptChunks = 0;
    bool chunkListCapped = false;
    std::uint64_t standardIndexChunks = 0;

    std::vector<RiffSegment> riffs;
    std::vector<MoviList> movis;
    std::size_t moviListsFromIndex = 0;  // taken from their indexes, not walked (ReadOptions::dataFromIndex)
    Idx1Info idx1;
    Truncation truncation;
    TrailingData trailing;
    std::vector<JoinedRecording> joined;

    std::vector<TreeNode> tree;
    std::vector<DamagedRange> damaged;
    std::uint64_t damagedCount = 0;  // all ranges, also those past the cap
    std::vector<PinnedSize> pinnedSizes;  // in file order, up to kMaxPinnedSizes
    std::vector<RestoredId> restoredIds;  // in file order, up to kMaxPinnedSizes
    std::vector<LostChunk> lostChunks;    // in file order, up to kMaxLostChunks
    std::uint64_t lostCount = 0;          // all of them

    std::vector<Problem> problems;
    Verdict verdict = Verdict::Healthy;

    // No problem but those that leave a clip whole (bytes after its end).
    bool healthy() const;
    bool isOpenDml() const;
    std::uint64_t superIndexEntries() const;
};

// Stream kinds as the header's fccType gives them.
bool isVideo(const StreamInfo& stream);
bool isAudio(const StreamInfo& stream);

// The stream's length in its header's units, from its data: chunks for video and for
// audio without a fixed sample size, samples (bytes / block size) for fixed-size audio.
std::uint64_t dataLength(const StreamInfo& stream, const StreamData& data);

}  // namespace quellor::avi

#endif
