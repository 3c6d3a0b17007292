// Bytes read once and kept, for a reader that comes back to them: the first bytes of the
// few frames the fit check probes (their heads read in flight together, the probe's
// later small reads answered from them), a header read again after the walk.
#ifndef QUELLOR_ENGINE_AVI_KEPT_READS_H
#define QUELLOR_ENGINE_AVI_KEPT_READS_H

#include <cstdint>
#include <span>
#include <vector>

#include "engine/avi/byte_source.h"

namespace quellor::avi {

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint32_t count = 0;
};

// Reads through `inner`; a read that lies inside a kept range is answered from memory
// with the bytes `inner` gave for it, every other read goes to `inner` as asked.
class KeptReads final : public ByteSource {
public:
    explicit KeptReads(ByteSource& inner) : inner_(inner) {}

    // Reads the ranges now, in flight together where `inner` can, and keeps each that
    // was read; one that failed is left to be read (and fail) as its reader asks. Its
    // failure is the source's error() from then on, as the reader's own read would make
    // it: keep what the reader is about to read.
    void keep(std::span<const ByteRange> ranges);

    std::uint64_t size() const override { return inner_.size(); }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    bool readMany(std::span<ReadRequest> requests) override;
    DWORD error() const override { return inner_.error(); }

private:
    struct Kept {
        std::uint64_t offset = 0;
        std::uint32_t asked = 0;  // got < asked: the data ended there
        std::vector<std::uint8_t> bytes;
    };
    // Answers the read from a kept range when one holds it.
    bool answer(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) const;

    ByteSource& inner_;
    std::vector<Kept> kept_;
};

}  // namespace quellor::avi

#endif
