#include "engine/frames/cut_damaged.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <set>

#include "engine/avi/writer_quirks.h"
#include "engine/frames/frame_report.h"
#include "engine/repair/key_frames.h"
#include "engine/repair/overlay_source.h"
#include "platform/text/number_text.h"

namespace quellor::frames {

namespace {

using avi::AviFile;
using avi::DataChunk;
using text::decimal;

constexpr std::uint32_t kAviifKeyFrame = 0x10;
constexpr std::uint32_t kOdmlDeltaFrame = 0x80000000u;
constexpr std::size_t kIdx1Block = 64 * 1024;  // entries read at a time
// Frames around a run of cut frames looked at for B-frames (back to the key frame before
// it, and past it): more than a group of pictures.
constexpr std::uint64_t kReorderLook = 300;
constexpr std::uint32_t kPlaceholderBytes = 8;  // a VOP header with nothing coded

std::vector<std::uint8_t> readBytes(avi::ByteSource& source, std::uint64_t offset, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t got = 0;
    if (!source.read(offset, bytes.data(), count, got)) got = 0;
    bytes.resize(got);
    return bytes;
}

std::vector<std::uint8_t> le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24)};
}

std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::string hex32(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 15u];
    return text;
}

// The frames to cut of each stream, in order.
using Cuts = std::map<std::size_t, std::set<std::uint64_t>>;

class Planner {
public:
    Planner(avi::ByteSource& source, const AviFile& file, const FrameReport& frames)
        : source_(source), file_(file), frames_(frames) {}

    CutPlan plan() {
        chooseFrames();
        for (const auto& [stream, list] : cuts_) {
            for (const std::uint64_t frame : list) dropChunk(stream, frame);
        }
        reindexIdx1();
        for (const auto& [stream, list] : cuts_) reindexOdml(stream);
        describe();
        plan_.keptVideo.insert(keptVideo_.begin(), keptVideo_.end());
        return std::move(plan_);
    }

private:
    Coding codingOf(std::size_t stream) const {
        for (const StreamFrames& s : frames_.streams) {
            if (s.stream == stream) return s.coding;
        }
        return Coding::Unchecked;
    }

    FourCC compression(std::size_t stream) const {
        const avi::StreamInfo& info = file_.streams[stream];
        return info.video.compression == FourCC{} ? info.header.handler : info.video.compression;
    }

    std::vector<std::uint8_t> start(std::size_t stream, std::uint64_t frame) {
        const DataChunk& chunk = file_.data[stream].list[frame];
        return readBytes(source_, chunk.offset() + 8, std::min(chunk.size, repair::kKeyFrameProbe));
    }

    // Where the file's index marks key frames, it decides; else the codec, from the
    // frame's first bytes.
    bool isKey(std::size_t stream, std::uint64_t frame) {
        const DataChunk& chunk = file_.data[stream].list[frame];
        if (file_.data[stream].keyFrames > 0) return (chunk.flags & DataChunk::kKeyFrame) != 0 && chunk.size > 0;
        return repair::isKeyFrame(compression(stream), start(stream, frame), chunk.size);
    }

    // A B-frame of the stream's coding.
    bool isBidirectional(std::size_t stream, std::uint64_t frame) {
        if (file_.data[stream].list[frame].size == 0) return false;
        const std::vector<std::uint8_t> bytes = start(stream, frame);
        switch (codingOf(stream)) {
        case Coding::Mpeg4: return repair::isMpeg4BFrame(bytes);
        case Coding::H264: return repair::isH264BFrame(bytes);
        default: return false;
        }
    }

public:
    // Each damaged frame's extent, in the order of frames_.damaged.
    struct Extent {
        bool kept = false, reordered = false;
        std::uint64_t through = 0, afterKey = 0;
        std::vector<std::uint64_t> frames;  // cut with it, itself first
    };
    const std::vector<Extent>& extents() {
        chooseFrames();
        return extents_;
    }

private:
    void chooseFrames() {
        if (chosen_) return;
        chosen_ = true;
        for (const DamagedFrame& damaged : frames_.damaged) extents_.push_back(extentOf(damaged));
        keepReorderedInsideCuts();
        for (std::size_t k = 0; k < extents_.size(); ++k) {
            const DamagedFrame& damaged = frames_.damaged[k];
            if (extents_[k].kept) {
                kept_.push_back(k);
                continue;
            }
            cuts_[damaged.stream].insert(extents_[k].frames.begin(), extents_[k].frames.end());
            damaged_.insert({damaged.stream, damaged.frame});
        }
    }

    // The damaged frame and those that need it: for a coding whose frames need earlier
    // ones, each after it up to the next key frame, and the B-frames right after that
    // key frame, which may need the frame before it (an open group of pictures; not
    // after an H.264 IDR frame, past which nothing looks back).
    Extent extentOf(const DamagedFrame& damaged) {
        Extent extent;
        const std::size_t s = damaged.stream;
        if (s >= file_.streams.size() || !avi::isVideo(file_.streams[s])) {
            extent.kept = true;
            return extent;
        }
        const avi::ChunkList& list = file_.data[s].list;
        extent.frames.push_back(damaged.frame);
        extent.through = damaged.frame;
        if (!dependsOnEarlierFrames(codingOf(s))) return extent;
        std::uint64_t next = damaged.frame + 1;
        while (next < list.size() && !isKey(s, next)) extent.frames.push_back(next++);
        extent.through = next - 1;
        if (next >= list.size() || (codingOf(s) == Coding::H264 && repair::isH264Idr(start(s, next)))) return extent;
        for (std::uint64_t b = next + 1; b < list.size() && isBidirectional(s, b); ++b) {
            extent.frames.push_back(b);
            ++extent.afterKey;
        }
        return extent;
    }

    // A reordered stream's decoder holds pictures back and lets each out as a later
    // frame arrives; ffmpeg's AVI demuxer passes no empty chunk on, and its decoder gives
    // each picture the time of the frame that lets it out. A run of dropped frames with
    // frames kept on both sides would so show the pictures held at the run after it,
    // late by its length: such damaged frames are kept, with all that would go with
    // them. Where a run starts the stream (nothing held yet) or ends it (what is held is
    // let out at the end, in order), every picture keeps its time. Keeping some can end a
    // run inside the stream that ended it before, hence the repeat.
    void keepReorderedInsideCuts() {
        for (bool changed = true; changed;) {
            changed = false;
            Cuts cuts;
            for (std::size_t k = 0; k < extents_.size(); ++k) {
                if (!extents_[k].kept) cuts[frames_.damaged[k].stream].insert(extents_[k].frames.begin(), extents_[k].frames.end());
            }
            // Each run that would show pictures late, by its first frame: its last.
            std::map<std::size_t, std::map<std::uint64_t, std::uint64_t>> late;
            for (const auto& [stream, list] : cuts) {
                for (auto it = list.begin(); it != list.end();) {
                    const std::uint64_t first = *it;
                    std::uint64_t last = first;
                    for (++it; it != list.end() && *it == last + 1; ++it) last = *it;
                    if (keptOnBothSides(stream, list, first, last) && reordered(stream, first, last)) late[stream][first] = last;
                }
            }
            // An extent is the damaged frame's run and, past the key frame, the B-frames'
            // run: each lies within one run of the cut.
            for (std::size_t k = 0; k < extents_.size(); ++k) {
                Extent& extent = extents_[k];
                const auto runs = late.find(frames_.damaged[k].stream);
                if (extent.kept || runs == late.end()) continue;
                const auto within = [&](std::uint64_t frame) {
                    const auto run = runs->second.upper_bound(frame);
                    return run != runs->second.begin() && std::prev(run)->second >= frame;
                };
                if (!within(extent.frames.front()) && (extent.afterKey == 0 || !within(extent.frames.back()))) continue;
                extent.kept = extent.reordered = true;
                keptVideo_.push_back({frames_.damaged[k].stream, frames_.damaged[k].frame});
                changed = true;
            }
        }
    }

    // Whether a frame that holds a picture, and is not cut, comes before the run of cut
    // frames `first` to `last` and another after it (empty chunks show nothing either way).
    bool keptOnBothSides(std::size_t stream, const std::set<std::uint64_t>& cut, std::uint64_t first, std::uint64_t last) const {
        const avi::ChunkList& list = file_.data[stream].list;
        const auto shows = [&](std::uint64_t f) { return list[f].size > 0 && cut.count(f) == 0; };
        bool before = false, after = false;
        for (std::uint64_t f = first; f > 0 && !before; --f) before = shows(f - 1);
        for (std::uint64_t f = last + 1; f < list.size() && !after; ++f) after = shows(f);
        return before && after;
    }

    // Whether B-frames stand around the run: from the key frame before it through the
    // group of pictures after it (a stream either has them throughout or has none).
    bool reordered(std::size_t stream, std::uint64_t first, std::uint64_t last) {
        if (codingOf(stream) != Coding::Mpeg4 && codingOf(stream) != Coding::H264) return false;
        if (const auto known = reordered_.find(stream); known != reordered_.end() && known->second) return true;
        const avi::ChunkList& list = file_.data[stream].list;
        std::uint64_t from = first;
        while (from > 0 && first - from < kReorderLook && !isKey(stream, from)) --from;
        const std::uint64_t to = std::min<std::uint64_t>(list.size(), last + 1 + kReorderLook);
        // Runs' windows overlap: a frame looked at once is not read again.
        std::set<std::uint64_t>& seen = lookedAt_[stream];
        for (std::uint64_t f = from; f < to; ++f) {
            if (!seen.insert(f).second) continue;
            if (isBidirectional(stream, f) || isPackedPlaceholder(stream, f)) return reordered_[stream] = true;
        }
        return false;
    }

    // A packed MPEG-4 stream (DivX's, xvid's) stores each B-VOP in the chunk of the frame
    // before it, out of reach of the first bytes, and leaves a chunk of a few bytes, a
    // VOP not coded, where it is shown.
    bool isPackedPlaceholder(std::size_t stream, std::uint64_t frame) {
        const DataChunk& chunk = file_.data[stream].list[frame];
        if (codingOf(stream) != Coding::Mpeg4 || chunk.size == 0 || chunk.size > kPlaceholderBytes) return false;
        const std::vector<std::uint8_t> bytes = start(stream, frame);
        return bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0xB6;
    }

    void write(std::uint64_t offset, std::vector<std::uint8_t> bytes, std::string field, std::string oldValue,
               std::string newValue) {
        PlannedWrite w;
        w.offset = offset;
        w.expected = readBytes(source_, offset, static_cast<std::uint32_t>(bytes.size()));
        w.bytes = std::move(bytes);
        w.field = std::move(field);
        w.oldValue = std::move(oldValue);
        w.newValue = std::move(newValue);
        plan_.writes.push_back(std::move(w));
    }

    std::string frameText(std::size_t stream, std::uint64_t frame) const {
        return "stream " + decimal(stream) + " frame " + decimal(frame);
    }

    // The chunk's size to 0 and a JUNK chunk over its bytes: its time slot stays, its
    // picture goes, nothing after it moves.
    void dropChunk(std::size_t stream, std::uint64_t frame) {
        const DataChunk& chunk = file_.data[stream].list[frame];
        const std::uint64_t span = std::uint64_t{chunk.size} + (chunk.size & 1u);
        if (chunk.size == 0) return;
        if (span < 8) {
            // Too small for a JUNK header: a placeholder that shows the frame before anyway.
            tooSmall_.insert({stream, frame});
            return;
        }
        const std::uint64_t at = chunk.offset();
        write(at + 4, le32(0), frameText(stream, frame) + " chunk size", decimal(chunk.size), "0");
        std::vector<std::uint8_t> junk = {'J', 'U', 'N', 'K'};
        const std::vector<std::uint8_t> size = le32(static_cast<std::uint32_t>(span - 8));
        junk.insert(junk.end(), size.begin(), size.end());
        write(at + 8, junk, frameText(stream, frame) + " data", "its frame's first bytes",
              "JUNK header over its " + decimal(span) + " bytes");
        dropped_[at] = stream;
        ++plan_.framesCut;
    }

    void reindexIdx1() {
        const avi::Idx1Info& idx = file_.idx1;
        if (!idx.present() || file_.movis.empty() || dropped_.empty()) return;
        const avi::MoviList& movi = file_.movis.front();
        const std::uint64_t base =
            avi::idx1OffsetBase(idx.absoluteOffsets,
                                movi.headerFound ? movi.offset + 8 : (movi.offset >= 4 ? movi.offset - 4 : 0));
        for (std::uint64_t first = 0; first < idx.entries; first += kIdx1Block) {
            const std::uint64_t count = std::min<std::uint64_t>(kIdx1Block, idx.entries - first);
            const std::uint64_t at = idx.offset + 8 + first * 16;
            const std::vector<std::uint8_t> block = readBytes(source_, at, static_cast<std::uint32_t>(count * 16));
            for (std::uint64_t i = 0; i < block.size() / 16; ++i) {
                const std::uint8_t* e = block.data() + i * 16;
                const auto found = dropped_.find(base + readLe32(e + 8));
                if (found == dropped_.end() || !idOfStream(e, found->second)) continue;
                const std::uint32_t flags = readLe32(e + 4), size = readLe32(e + 12);
                std::vector<std::uint8_t> bytes = le32(flags & ~kAviifKeyFrame);
                const std::vector<std::uint8_t> offset = le32(readLe32(e + 8)), zero = le32(0);
                bytes.insert(bytes.end(), offset.begin(), offset.end());
                bytes.insert(bytes.end(), zero.begin(), zero.end());
                write(at + i * 16 + 4, bytes, "idx1 entry " + decimal(first + i),
                      "flags " + hex32(flags) + ", size " + decimal(size), "flags " + hex32(flags & ~kAviifKeyFrame) + ", size 0");
            }
        }
    }

    static bool idOfStream(const std::uint8_t* id, std::size_t stream) {
        return id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9' &&
               static_cast<std::size_t>((id[0] - '0') * 10 + (id[1] - '0')) == stream;
    }

    void reindexOdml(std::size_t stream) {
        for (const avi::StandardIndex& index : file_.data[stream].standardIndexes) {
            const std::uint64_t at = index.offset + 8 + 24;
            const std::vector<std::uint8_t> entries = readBytes(source_, at, index.entries * 8);
            for (std::uint64_t i = 0; i < entries.size() / 8; ++i) {
                const std::uint8_t* e = entries.data() + i * 8;
                const std::uint64_t data = index.baseOffset + readLe32(e);
                if (data < 8) continue;
                const auto found = dropped_.find(data - 8);
                if (found == dropped_.end() || found->second != stream) continue;
                const std::uint32_t size = readLe32(e + 4);
                write(at + i * 8 + 4, le32(kOdmlDeltaFrame), avi::fourCCText(index.chunkId) + " ix entry " + decimal(i) +
                      " at " + decimal(index.offset), "size " + decimal(size & ~kOdmlDeltaFrame) + ((size & kOdmlDeltaFrame) != 0 ? "" : ", key frame"),
                      "size 0, not a key frame");
            }
        }
    }

    std::string when(std::size_t stream, std::uint64_t frame) const {
        return secondsText(frameMicroseconds(file_, stream, frame, 0));
    }

    void describe() {
        for (const auto& [stream, list] : cuts_) {
            const avi::ChunkList& chunks = file_.data[stream].list;
            for (auto it = list.begin(); it != list.end();) {
                // One line for each run of frames cut together.
                const std::uint64_t first = *it;
                std::uint64_t last = first;
                for (++it; it != list.end() && *it == last + 1; ++it) last = *it;
                std::string line = "Cut: stream " + decimal(stream) +
                                   (first == last ? " frame " + decimal(first) + " (" + when(stream, first) + ")"
                                                  : " frames " + decimal(first) + " to " + decimal(last) + " (" +
                                                        when(stream, first) + " to " + when(stream, last) + ")");
                std::uint64_t damaged = 0;
                for (std::uint64_t f = first; f <= last; ++f) damaged += damaged_.count({stream, f});
                line += ": " + text::counted(damaged, "damaged frame", "damaged frames");
                if (last - first + 1 > damaged) {
                    line += ", " + decimal(last - first + 1 - damaged) + " that need" + (last - first == damaged ? "s" : "") +
                            " a damaged one";
                }
                line += last + 1 < chunks.size() ? "; players show the frame before in their place, frame " +
                                                       decimal(last + 1) + " on is kept."
                                                 : "; players show the frame before in their place to the end.";
                plan_.lines.push_back(line);
            }
        }
        for (const auto& [stream, frame] : tooSmall_) {
            plan_.lines.push_back("Kept: " + frameText(stream, frame) + ": too small to cover, it shows the frame before.");
        }
        for (const std::size_t k : kept_) {
            const DamagedFrame& frame = frames_.damaged[k];
            plan_.lines.push_back("Kept: " + frameName(file_, frame) + " (" + secondsText(frame.microseconds) + "): " +
                                  codeText(frame.finding.code) + ": " + frame.finding.detail +
                                  (extents_[k].reordered ? "; " + std::string(kReorderedReason) + "."
                                                         : "; audio is timed by its bytes, so cutting it would move the sound after it."));
        }
    }

    avi::ByteSource& source_;
    const AviFile& file_;
    const FrameReport& frames_;
    CutPlan plan_;
    Cuts cuts_;
    std::set<std::pair<std::size_t, std::uint64_t>> damaged_, tooSmall_;
    std::vector<std::size_t> kept_;  // into frames_.damaged
    std::vector<std::pair<std::size_t, std::uint64_t>> keptVideo_;
    std::map<std::size_t, bool> reordered_;                   // streams found to hold B-frames
    std::map<std::size_t, std::set<std::uint64_t>> lookedAt_;  // frames looked at for them
    bool chosen_ = false;
    std::map<std::uint64_t, std::size_t> dropped_;  // chunk header offset -> stream
    std::vector<Extent> extents_;
};

std::vector<std::string> codes(const AviFile& file) {
    std::vector<std::string> out;
    for (const avi::Problem& p : file.problems) out.emplace_back(avi::codeText(p.code));
    return out;
}

}  // namespace

CutPlan planCut(avi::ByteSource& source, const AviFile& file, const FrameReport& frames) {
    CutPlan plan = Planner(source, file, frames).plan();
    if (plan.writes.empty()) return plan;
    // The file as the cut leaves it must show the structure it had, with every frame
    // still in its time slot, and no damaged video frame left.
    ChangePlan changes;
    changes.writes = plan.writes;
    repair::OverlaySource after(source, changes);
    const AviFile cut = avi::readAvi(after, file.path);
    const FrameReport left = checkFrames(after, cut, {});
    bool same = codes(cut) == codes(file) && cut.data.size() == file.data.size();
    for (std::size_t s = 0; same && s < cut.data.size(); ++s) same = cut.data[s].chunks == file.data[s].chunks;
    for (const DamagedFrame& frame : left.damaged) {
        same = same && frame.stream < cut.streams.size() &&
               (!avi::isVideo(cut.streams[frame.stream]) || plan.keptVideo.count({frame.stream, frame.frame}) != 0);
    }
    if (!same) {
        plan.writes.clear();
        plan.framesCut = 0;
        plan.refused = true;
        plan.lines = {"Nothing cut: the file with its damaged frames cut would not read as it reads now."};
    }
    return plan;
}

}  // namespace quellor::frames

namespace quellor::frames {

void markCuts(avi::ByteSource& source, const AviFile& file, FrameReport& frames) {
    Planner planner(source, file, frames);
    const auto& extents = planner.extents();
    for (std::size_t k = 0; k < extents.size() && k < frames.damaged.size(); ++k) {
        frames.damaged[k].keptByCut = extents[k].kept;
        frames.damaged[k].keptReordered = extents[k].reordered;
        frames.damaged[k].cutThrough = extents[k].through;
        frames.damaged[k].cutAfterKey = extents[k].afterKey;
    }
}

void cutDamagedFrames(avi::ByteSource& repaired, const std::string& path, ChangePlan& changes,
                      std::vector<std::string>& lines, const avi::ReadOptions& options) {
    const AviFile file = avi::readAvi(repaired, path, options);
    const FrameReport frames = checkFrames(repaired, file, options);
    if (frames.readFailed) {
        lines.push_back("Nothing cut: a read of the frames failed (code " + decimal(frames.readError) + ").");
        return;
    }
    if (frames.damagedCount == 0) {
        lines.emplace_back("No damaged frame: nothing to cut.");
        return;
    }
    CutPlan cut = planCut(repaired, file, frames);
    changes.writes.insert(changes.writes.end(), cut.writes.begin(), cut.writes.end());
    lines.insert(lines.end(), cut.lines.begin(), cut.lines.end());
}

}  // namespace quellor::frames
