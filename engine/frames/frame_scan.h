// Every frame of a file read and checked (frame_check.h), in large sequential reads
// over the chunks the structure reader found: what a file's frames hold, for
// inspect --frames and triage --frames, and for the cut of repair --cut-damaged.
#ifndef QUELLOR_ENGINE_FRAMES_FRAME_SCAN_H
#define QUELLOR_ENGINE_FRAMES_FRAME_SCAN_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/avi/avi_model.h"
#include "engine/avi/avi_reader.h"
#include "engine/avi/byte_source.h"
#include "engine/frames/frame_check.h"

namespace quellor::frames {

// Damaged frames kept in the report; past this they are counted only.
inline constexpr std::size_t kMaxDamagedFrames = 100000;

struct StreamFrames {
    std::size_t stream = 0;
    Coding coding = Coding::Unchecked;
    std::uint64_t checked = 0;  // chunks read and checked (not the empty ones)
    std::uint64_t damaged = 0;
};

struct DamagedFrame {
    std::size_t stream = 0;
    std::uint64_t frame = 0;        // its chunk's place in the stream, empty chunks counted
    std::uint64_t chunkOffset = 0;  // of its chunk header
    std::uint32_t size = 0;         // of its payload
    std::int64_t microseconds = -1; // when it plays (-1: the header gives no rate)
    FrameFinding finding;           // finding.at counts from the payload's start
    // What repair --cut-damaged does with it (cut_damaged.h): kept as it is (audio), or
    // cut with the frames through cutThrough that need it, and after the key frame that
    // follows them the cutAfterKey frames (MPEG-4 B-VOPs) that need it too.
    bool keptByCut = false;
    bool keptReordered = false;  // kept as it is: its stream is reordered (B-frames)
    std::uint64_t cutThrough = 0, cutAfterKey = 0;
    std::uint64_t at() const { return chunkOffset + 8 + finding.at; }
};

// The damaged bytes of one place in the file, and every damaged frame they touch.
struct DamagedPlace {
    std::uint64_t offset = 0, length = 0;
    std::vector<std::size_t> frames;  // into FrameReport::damaged
};

struct FrameReport {
    bool checked = false;  // the frames were read (inspect --frames)
    std::vector<StreamFrames> streams;
    std::vector<DamagedFrame> damaged;  // in file order, up to kMaxDamagedFrames
    std::uint64_t damagedCount = 0;     // all of them
    bool readFailed = false;            // a read failed part way: the frames after it are not checked
    std::uint32_t readError = 0;
    bool incomplete = false;            // the reader kept fewer chunks than the file holds
    std::uint64_t bytesRead = 0;

    bool clean() const { return damagedCount == 0 && !readFailed; }
    std::vector<DamagedPlace> places() const;
};

// The coding each stream's frames are checked as: video by what its first frames show
// (a JPEG, MPEG-4 or H.264 start codes, a DV header block), audio PCM
// by its format tag. Reads a few frames' first bytes.
std::vector<Coding> streamCodings(avi::ByteSource& source, const avi::AviFile& file);

// Reads every chunk of the streams that have a coding, in file order.
FrameReport checkFrames(avi::ByteSource& source, const avi::AviFile& file, const avi::ReadOptions& options = {});
// The same in parts of about equal bytes side by side, a part for each source (each a
// reader of the same bytes, used by one thread only); the first on the calling thread,
// which alone calls options.progress.
FrameReport checkFrames(std::span<avi::ByteSource* const> sources, const avi::AviFile& file,
                        const avi::ReadOptions& options = {});

// When a frame of stream `stream` plays, in microseconds from the start (-1: unknown).
std::int64_t frameMicroseconds(const avi::AviFile& file, std::size_t stream, std::uint64_t frame,
                               std::uint64_t bytesBefore);

struct InspectedFrames {
    avi::AviFile file;
    FrameReport frames;
};

// Opens path for reading, reads its structure, then every frame.
InspectedFrames inspectFrames(const std::string& path, const avi::ReadOptions& options = {});

}  // namespace quellor::frames

#endif
