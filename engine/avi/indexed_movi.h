// A movi list's chunks as its indexes give them, for a reader that needs the data's
// chunks but not proof that each header stands (copy's fit check): the ix## standard
// indexes the header's indx names (or, where it names none, those at the list's end),
// and the idx1 after the first list. Taken only where they tile the list whole, from
// its first byte to its claimed end, with nothing after that end the walk would count:
// what they leave uncovered is read chunk by chunk, a few headers at most; anything
// else (an index missing, out of order, pointing outside the list, chunks of the
// recording past its claimed end) gives none, and the list is walked as ever.
#ifndef QUELLOR_ENGINE_AVI_INDEXED_MOVI_H
#define QUELLOR_ENGINE_AVI_INDEXED_MOVI_H

#include <array>
#include <cstdint>
#include <utility>
#include <optional>
#include <vector>

#include "engine/avi/avi_model.h"
#include "engine/avi/byte_source.h"

namespace quellor::avi {

struct IndexedListChunk {
    std::uint64_t offset = 0;  // of the chunk header
    std::uint32_t size = 0;    // its data
    FourCC id{};
};

struct IndexedMovi {
    // Data chunks, ix## chunks and JUNK chunks, in file order, each right after the
    // one before (or after a LIST 'rec ' header): those the indexes list, and the few
    // read where none did, each in file order. forEach gives them all in file order.
    std::vector<IndexedListChunk> chunks, uncovered;
    template <typename F>
    void forEach(F&& f) const {
        std::size_t u = 0;
        for (const IndexedListChunk& chunk : chunks) {
            for (; u < uncovered.size() && uncovered[u].offset < chunk.offset; ++u) f(uncovered[u]);
            f(chunk);
        }
        for (; u < uncovered.size(); ++u) f(uncovered[u]);
    }
    const IndexedListChunk* last() const {
        const IndexedListChunk* a = chunks.empty() ? nullptr : &chunks.back();
        const IndexedListChunk* b = uncovered.empty() ? nullptr : &uncovered.back();
        return a == nullptr ? b : b == nullptr ? a : a->offset > b->offset ? a : b;
    }
    std::uint64_t end = 0;  // where the last chunk ends, its pad byte with it
    std::uint64_t stop = 0;  // where a walk of the list would stop: end, or one past
    // The first 24 bytes of each ix## chunk's data, as read for its entries.
    std::vector<std::pair<std::uint64_t, std::array<std::uint8_t, 24>>> indexHeads;
    const std::uint8_t* indexHead(std::uint64_t offset) const {
        for (const auto& [at, head] : indexHeads) {
            if (at == offset) return head.data();
        }
        return nullptr;
    }
};

// The movi list whose LIST header is at moviOffset, claiming claimedSize bytes; `file`
// holds the header as read (its streams' super indexes); riffEnd is where its RIFF
// claims to end. firstList: the file's first list, which an idx1 may follow.
std::optional<IndexedMovi> moviFromIndex(ByteSource& source, const AviFile& file, std::uint64_t moviOffset,
                                         std::uint32_t claimedSize, bool firstList, std::uint64_t riffEnd);

}  // namespace quellor::avi

#endif
