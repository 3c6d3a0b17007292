// What writers do where the format leaves room, and the rules a chunk's size is weighed
// by: the knowledge the structure reader, the diagnosis and the repair share, each in
// one place. A writer's habit that all three must take as it is goes in as a row here,
// named for the writer it comes from, never as a tolerance written inline.
#ifndef QUELLOR_ENGINE_AVI_WRITER_QUIRKS_H
#define QUELLOR_ENGINE_AVI_WRITER_QUIRKS_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "engine/leading_block.h"

namespace quellor::avi {

// How a writer counts avih dwTotalFrames in a file of several RIFFs (in a file of one,
// every row gives the same count). ROW(enumerator, the writer, frames past the first
// RIFF's it counts: 0, 1, or all, only where the file has several RIFFs).
enum class TotalFramesCount { FirstRiff, FirstRiffAndOne, All };

#define QUELLOR_TOTAL_FRAMES_ROWS(ROW)                                                                       \
    ROW(OpenDml, "OpenDML's own rule, as ffmpeg and GStreamer's avimux write it", FirstRiff)                 \
    ROW(EveryFrame, "writers that count every frame, as in a file of one RIFF", All)                         \
    ROW(OneMore, "writers that count one frame more, the first of the next RIFF", FirstRiffAndOne)

struct TotalFramesQuirk {
    const char* writer;
    TotalFramesCount counts;
};

inline constexpr TotalFramesQuirk kTotalFramesQuirks[] = {
#define QUELLOR_TOTAL_FRAMES_ROW(name, writer, counts) {writer, TotalFramesCount::counts},
    QUELLOR_TOTAL_FRAMES_ROWS(QUELLOR_TOTAL_FRAMES_ROW)
#undef QUELLOR_TOTAL_FRAMES_ROW
};

// What a writer of the row would have written for a file with these frames.
constexpr std::uint64_t totalFramesBy(const TotalFramesQuirk& quirk, std::uint64_t firstRiff, std::uint64_t all,
                                      std::size_t riffs) {
    switch (quirk.counts) {
    case TotalFramesCount::FirstRiff: return firstRiff;
    case TotalFramesCount::FirstRiffAndOne: return riffs > 1 ? firstRiff + 1 : firstRiff;
    case TotalFramesCount::All: return all;
    }
    return firstRiff;
}

// Whether avih dwTotalFrames is as some writer of the table counts it.
constexpr bool totalFramesAgree(std::uint64_t total, std::uint64_t firstRiff, std::uint64_t all, std::size_t riffs) {
    return std::any_of(std::begin(kTotalFramesQuirks), std::end(kTotalFramesQuirks),
                       [&](const TotalFramesQuirk& q) { return totalFramesBy(q, firstRiff, all, riffs) == total; });
}

// The chunks that belong inside hdrl. Met after it, they are what is left of a longer
// header (the header's length does not match the file's layout).
inline constexpr std::string_view kHeaderChunkIds[] = {"avih", "strh", "strf", "indx", "dmlh", "vprp", "strn", "strd"};

constexpr bool isHeaderChunkId(const std::uint8_t* id) {
    return std::any_of(std::begin(kHeaderChunkIds), std::end(kHeaderChunkIds), [&](std::string_view code) {
        return std::equal(code.begin(), code.end(), id, [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    });
}

// What writers do that the reader, the diagnosis and the repair take as it is. ROW(
// enumerator, the writer it comes from, what is taken). Each row's rule is the function
// named after it below, and every place that honours the habit calls that function.
#define QUELLOR_WRITER_QUIRK_ROWS(ROW)                                                                            \
    ROW(Idx1FromFileStart, "writers that count idx1 offsets from the start of the file, not from the movi list", \
        "idx1 offsets from the file's start, where the first entries that hit a chunk hit it so")                \
    ROW(VideoAsDb, "writers of uncompressed video, whose frames carry '##db' ids",                                \
        "'##db' chunks taken as a video stream's data, as '##dc' are")                                            \
    ROW(ChunksBeforeMovi, "writers that pad or add lists (JUNK, LIST INFO) between hdrl and movi",               \
        "JUNK and LIST chunks stepped over on the way from hdrl to the movi list")                                \
    ROW(DataPastShortMovi, "writers stopped before they closed the file (a live capture killed, power lost), "    \
        "whose movi size stays as they first wrote it",                                                            \
        "data chunks past the movi list's claimed end walked as the list's own, and what stands among them")      \
    ROW(ChunksAmongData, "OpenDML writers, which put each stream's ix## index among the data; writers that pad "  \
        "the data with JUNK or group its chunks in LIST 'rec '",                                                   \
        "ix## read as an index and JUNK stepped over inside a movi list, LIST 'rec ' walked into")

enum class WriterQuirk {
#define QUELLOR_WRITER_QUIRK_ENUMERATOR(name, writer, takes) name,
    QUELLOR_WRITER_QUIRK_ROWS(QUELLOR_WRITER_QUIRK_ENUMERATOR)
#undef QUELLOR_WRITER_QUIRK_ENUMERATOR
};

struct WriterQuirkRow {
    WriterQuirk quirk;
    const char* writer;
    const char* takes;
};

inline constexpr WriterQuirkRow kWriterQuirks[] = {
#define QUELLOR_WRITER_QUIRK_ROW(name, writer, takes) {WriterQuirk::name, writer, takes},
    QUELLOR_WRITER_QUIRK_ROWS(QUELLOR_WRITER_QUIRK_ROW)
#undef QUELLOR_WRITER_QUIRK_ROW
};

constexpr const WriterQuirkRow& rowOf(WriterQuirk quirk) { return kWriterQuirks[static_cast<std::size_t>(quirk)]; }

// Idx1FromFileStart: the base an idx1 entry's offset counts from, given whether the
// reader found the file's idx1 counting from the start of the file, and the base from
// the movi list that idx1 offsets count from otherwise.
inline constexpr std::uint64_t kIdx1FileStartBase = 0;
constexpr std::uint64_t idx1OffsetBase(bool fromFileStart, std::uint64_t moviBase) {
    return fromFileStart ? kIdx1FileStartBase : moviBase;
}

// VideoAsDb: the two letters after the stream number that a video stream's frames carry.
inline constexpr std::string_view kVideoDataKinds[] = {"dc", "db"};
constexpr bool isVideoDataKind(const std::uint8_t* letters) {
    return std::any_of(std::begin(kVideoDataKinds), std::end(kVideoDataKinds), [&](std::string_view kind) {
        return letters[0] == static_cast<std::uint8_t>(kind[0]) && letters[1] == static_cast<std::uint8_t>(kind[1]);
    });
}
// The kinds a stream's data chunks are counted by (StreamData::byKind), in its order,
// and how many of them are video as a video stream's header would have them.
inline constexpr std::string_view kCountedKinds[] = {"dc", "db", "wb", "tx"};
constexpr std::uint64_t videoChunks(const std::array<std::uint64_t, std::size(kCountedKinds)>& byKind) {
    std::uint64_t chunks = 0;
    for (std::size_t k = 0; k < byKind.size(); ++k) {
        const std::uint8_t letters[] = {static_cast<std::uint8_t>(kCountedKinds[k][0]),
                                        static_cast<std::uint8_t>(kCountedKinds[k][1])};
        if (isVideoDataKind(letters)) chunks += byKind[k];
    }
    return chunks;
}

// ChunksBeforeMovi: the chunks stepped over between hdrl and movi, and how many at most
// (a walk that meets anything else, or more, has not found the movi list there).
inline constexpr std::string_view kBeforeMoviIds[] = {"JUNK", "LIST"};
inline constexpr int kMaxChunksBeforeMovi = 8;
constexpr bool isSteppedOverBeforeMovi(const std::uint8_t* id) {
    return std::any_of(std::begin(kBeforeMoviIds), std::end(kBeforeMoviIds), [&](std::string_view code) {
        return std::equal(code.begin(), code.end(), id,
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    });
}

// DataPastShortMovi: whether the walk at pos is still inside its movi list: before the
// end the list claims, or past it once a data chunk stood there (a size never written
// at the end leaves the list's chunks past it).
constexpr bool insideMovi(std::uint64_t pos, std::uint64_t claimedEnd, bool dataPastClaim) {
    return pos < claimedEnd || dataPastClaim;
}
// A list that ends where its RIFF does and holds standard indexes of its own was closed
// by its writer: with no data yet past its end, it ends there.
constexpr bool moviClosedAt(std::uint64_t pos, std::uint64_t claimedEnd, std::uint64_t riffEnd,
                            std::uint64_t indexesInside, bool dataPastClaim) {
    return pos == claimedEnd && claimedEnd == riffEnd && indexesInside > 0 && !dataPastClaim;
}

// ChunksAmongData: what the walk of a movi list does with a chunk there that is no data
// chunk: reads it as a standard index, steps over it, walks into its list, or ends the
// list at it; anything else is no chunk (damage).
enum class AmongData { Index, SteppedOver, WalkedInto, EndsList, NotAChunk };
inline constexpr std::string_view kSteppedOverAmongData[] = {"JUNK"};
inline constexpr std::string_view kListsAmongData[] = {"rec "};
inline constexpr std::string_view kEndMovi[] = {"idx1", "RIFF", "LIST"};

constexpr bool hasCode(std::string_view code, const std::uint8_t* id) {
    return std::equal(code.begin(), code.end(), id, [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}
// An ix## chunk: a standard index, "ix" and the stream's two digits.
constexpr bool isStandardIndexId(const std::uint8_t* id) {
    return id[0] == 'i' && id[1] == 'x' && id[2] >= '0' && id[2] <= '9' && id[3] >= '0' && id[3] <= '9';
}
// The type of a LIST whose chunks are the movi list's own.
constexpr bool isListAmongData(const std::uint8_t* type) {
    return std::any_of(std::begin(kListsAmongData), std::end(kListsAmongData),
                       [&](std::string_view code) { return hasCode(code, type); });
}
// id: the chunk's four bytes; listType: the four after a LIST's size, nullptr where unread.
constexpr AmongData amongData(const std::uint8_t* id, const std::uint8_t* listType) {
    const auto among = [&](const auto& codes) {
        return std::any_of(std::begin(codes), std::end(codes), [&](std::string_view code) { return hasCode(code, id); });
    };
    if (isStandardIndexId(id)) return AmongData::Index;
    if (among(kSteppedOverAmongData)) return AmongData::SteppedOver;
    if (hasCode("LIST", id) && listType != nullptr && isListAmongData(listType)) return AmongData::WalkedInto;
    if (among(kEndMovi)) return AmongData::EndsList;
    return AmongData::NotAChunk;
}

// DataPastShortMovi with ChunksAmongData: what the movi walk takes as the list's own. A
// data chunk or an index wherever it stands (past the claimed end it is what the size
// never written left out); JUNK only inside.
constexpr bool walkedInMovi(bool dataChunk, AmongData among, bool inside) {
    return dataChunk || among == AmongData::Index || (inside && among == AmongData::SteppedOver);
}

// What pins a data chunk's damaged size (engine/avi/avi_reader.cpp weighs every size
// so): ROW(enumerator, text code for scripts, what it takes, in the diagnosis's words).
#define QUELLOR_SIZE_EVIDENCE_ROWS(ROW)                                       \
    ROW(Index, "idx1", "its idx1 entry")                                      \
    ROW(OneBit, "one_bit", "a size one bit away")

enum class SizeEvidence {
#define QUELLOR_SIZE_EVIDENCE_ENUMERATOR(name, code, said) name,
    QUELLOR_SIZE_EVIDENCE_ROWS(QUELLOR_SIZE_EVIDENCE_ENUMERATOR)
#undef QUELLOR_SIZE_EVIDENCE_ENUMERATOR
};

struct SizeEvidenceKind {
    SizeEvidence evidence;
    const char* code;
    const char* said;
};

inline constexpr SizeEvidenceKind kSizeEvidenceKinds[] = {
#define QUELLOR_SIZE_EVIDENCE_KIND(name, code, said) {SizeEvidence::name, code, said},
    QUELLOR_SIZE_EVIDENCE_ROWS(QUELLOR_SIZE_EVIDENCE_KIND)
#undef QUELLOR_SIZE_EVIDENCE_KIND
};

constexpr const SizeEvidenceKind& kindOf(SizeEvidence evidence) {
    return kSizeEvidenceKinds[static_cast<std::size_t>(evidence)];
}

}  // namespace quellor::avi

#endif
