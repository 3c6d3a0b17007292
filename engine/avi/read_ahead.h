// The chunk headers of movi, read ahead of the structure reader's walk: where the file's
// own indexes (OpenDML ix## chunks, idx1) say chunks stand, a batch of their headers is
// read in one go, the reads in flight together. The walk still reads and checks every
// header it counts, in its own order; a forecast only decides which bytes are at hand
// when it gets there, and a wrong one costs reads, never a wrong figure.
#ifndef QUELLOR_ENGINE_AVI_READ_AHEAD_H
#define QUELLOR_ENGINE_AVI_READ_AHEAD_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/avi/avi_model.h"
#include "engine/avi/byte_source.h"

namespace quellor::avi {

// A place the walk is expected to read: a chunk header, with the bytes it takes there.
struct ExpectedRead {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};

// Where the walk is expected to read next, in ascending order.
class Forecast {
public:
    virtual ~Forecast() = default;
    // The next expected read past the last one given; false when none is left.
    virtual bool next(ExpectedRead& read) = 0;
    // Passes over what lies before offset, which the walk has left behind.
    virtual void skipTo(std::uint64_t offset) { (void)offset; }
};

// The chunk headers a file's indexes name, in ascending order, read from the indexes a
// block at a time: what it holds stays small however long the indexes are.
class IndexForecast final : public Forecast {
public:
    explicit IndexForecast(ByteSource& source) : source_(source), size_(source.size()) {}

    // The ix## chunks one stream's super index lists, in its order: their entries' chunk
    // headers, and the ix## chunks themselves. Followed up to the first entry that is no
    // standard index of chunks inside the file, or that goes backwards.
    void addStream(const std::vector<SuperIndexEntry>& entries);
    // The idx1 chunk at idx1Offset, if one stands there, for the movi list whose LIST
    // header is at moviOffset (its entries count from the list's type code, or in some
    // files from the file's start: the first entry tells).
    void addIdx1(std::uint64_t idx1Offset, std::uint64_t moviOffset);
    bool empty() const { return lanes_.empty() && indexChunks_.empty(); }

    bool next(ExpectedRead& read) override;

private:
    // One run of entries: a stream's ix## chunks one after another, or an idx1.
    struct Lane {
        std::uint64_t at = 0;      // the first entry not yet in the block
        std::uint64_t left = 0;    // entries not yet in the block
        std::uint32_t stride = 0;  // bytes an entry takes
        std::uint32_t field = 0;   // where in an entry the chunk's offset is
        std::uint64_t base = 0;    // what the offsets count from
        std::uint32_t back = 0;    // from where an offset points to the chunk's header
        std::uint64_t moviOffset = kNoOffset;  // an idx1's, until its base is decided
        std::vector<std::uint8_t> block;
        std::size_t used = 0, filled = 0;
        std::deque<std::uint64_t> chunks;  // ix## chunks still to open
        bool hasHead = false;
        ExpectedRead head;
    };

    void advance(Lane& lane);
    bool refill(Lane& lane);
    bool openIndexChunk(Lane& lane, std::uint64_t offset);

    ByteSource& source_;
    std::uint64_t size_;
    std::vector<Lane> lanes_;
    std::vector<std::uint64_t> indexChunks_;  // ix## chunks opened and not yet given, ascending
    std::uint64_t last_ = 0;
    bool given_ = false;
};

// Chunk sizes that repeat: where the walk has met the same run of strides (from one
// header to the next) twice over, the headers after it are taken to follow the same way.
class StrideForecast final : public Forecast {
public:
    StrideForecast(std::uint64_t from, std::vector<std::uint64_t> cycle, std::uint64_t size)
        : at_(from), cycle_(std::move(cycle)), size_(size) {}
    bool next(ExpectedRead& read) override;
    void skipTo(std::uint64_t offset) override;

private:
    std::uint64_t at_;
    std::vector<std::uint64_t> cycle_;
    std::size_t phase_ = 0;
    std::uint64_t size_;
};

// The strides of the last chunks the walk met, to find a run of them that repeats.
class StrideHistory {
public:
    static constexpr std::size_t kMaxCycle = 64;

    void push(std::uint64_t stride);
    // The shortest run of strides (up to kMaxCycle) that every stride kept repeats (at
    // least twice over), oldest first; empty when there is none.
    std::vector<std::uint64_t> cycle() const;

private:
    std::uint64_t strides_[2 * kMaxCycle] = {};
    std::size_t count_ = 0;  // strides pushed, the last 2 * kMaxCycle of them kept
};

// Headers read ahead of the walk, a batch at a time. Neighbours a few KiB apart share
// one read; past that, larger reads cost more than they save.
class ReadAhead {
public:
    static constexpr std::size_t kBatch = FileSource::kInFlight;
    static constexpr std::uint32_t kMergeSpan = 4096;

    explicit ReadAhead(ByteSource& source) : source_(source), size_(source.size()) {}

    void follow(std::unique_ptr<Forecast> forecast) { forecast_ = std::move(forecast); }
    bool following() const { return forecast_ != nullptr; }
    void stop();

    // The n bytes at offset when a batch read ahead holds them, else nullptr; valid up to
    // the next call. Reading a new batch when the walk has passed the last one. A batch
    // the walk mostly did not use ends the forecast: the indexes are not the file's.
    const std::uint8_t* find(std::uint64_t offset, std::uint32_t n);

private:
    struct Slot {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        std::uint32_t got = 0;
        std::size_t at = 0;  // in bytes_
        DWORD error = 0;
        bool used = false;
    };

    bool refill(std::uint64_t offset);

    ByteSource& source_;
    std::uint64_t size_;
    std::unique_ptr<Forecast> forecast_;
    std::vector<Slot> slots_;
    std::vector<std::uint8_t> bytes_;
    std::vector<ReadRequest> requests_;
    std::size_t next_ = 0;  // the first slot the walk has not passed
};

}  // namespace quellor::avi

#endif
