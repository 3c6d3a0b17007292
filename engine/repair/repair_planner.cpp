#include "engine/repair/repair_planner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "engine/avi/diagnosis.h"
#include "engine/avi/junk_chunks.h"
#include "engine/avi/writer_quirks.h"
#include "engine/files/system_error.h"
#include "engine/repair/gap_timing.h"
#include "engine/repair/key_frames.h"
#include "engine/repair/overlay_source.h"
#include "platform/bytes/little_endian.h"
#include "platform/text/number_text.h"

namespace quellor::repair {

namespace {

using avi::AviFile;
using avi::DataChunk;
using avi::Field32;
using avi::kNoOffset;
using avi::StandardIndex;
using avi::StreamData;
using avi::StreamInfo;
using avi::TreeNode;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kAviifKeyFrame = 0x10;
constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
// Header bytes moved to make room for index slots: a header is never longer in practice.
constexpr std::uint64_t kMaxMovedHeader = 1u << 20;
constexpr std::uint32_t kSuperIndexHeader = 24;
constexpr std::uint32_t kSuperIndexEntry = 16;
// Fields and index entries are written whole, so that the report names where they start.
constexpr std::size_t kWholeWrite = 16;

std::uint64_t padded(std::uint64_t size) { return size + (size & 1u); }
using text::decimal;

using bytes::appendLe16;
using bytes::appendLe32;
using bytes::appendLe64;
using bytes::readLe32;
void putCode(Bytes& bytes, const FourCC& code) { bytes.insert(bytes.end(), code.begin(), code.end()); }
void putCode(Bytes& bytes, const char (&text)[5]) { putCode(bytes, avi::makeFourCC(text)); }
Bytes u32Bytes(std::uint32_t value) {
    Bytes bytes;
    appendLe32(bytes, value);
    return bytes;
}

bool isCode(const FourCC& code, const char (&text)[5]) { return code == avi::makeFourCC(text); }
bool isJunk(const TreeNode& node) { return !node.isList && isCode(node.id, "JUNK"); }
std::uint64_t endOf(const TreeNode& node) { return node.offset + 8 + padded(node.size); }

// Chunks that belong inside hdrl: after it they are what is left of a longer header.
bool isStrayHeaderNode(const TreeNode& node) {
    if (node.isList) {
        return isCode(node.listType, "strl") || isCode(node.listType, "odml") || isCode(node.listType, "hdrl");
    }
    return avi::isHeaderChunkId(node.id.data());
}

std::string streamName(std::size_t s) { return "stream " + decimal(s); }

// The JUNK that covers length bytes, as the log names it.
std::string junkText(std::uint64_t length) {
    const std::vector<std::uint32_t> sizes = avi::junkSizes(length);
    if (sizes.size() == 1) return "JUNK of " + decimal(sizes.front()) + " bytes";
    return decimal(sizes.size()) + " JUNK chunks over " + decimal(length) + " bytes";
}

class Planner {
public:
    Planner(avi::ByteSource& base, const std::string& path, RepairPlan& plan)
        : base_(base), path_(path), plan_(plan), overlay_(base, plan.changes), baseSize_(base.size()) {}

    void run(const avi::ReadOptions& options) {
        file_ = avi::readAvi(base_, path_, options);
        if (refuse()) return;
        planOnce();
        // Where bytes among the data are not chunks, how the reader passes over them hangs
        // on what was just written (a movi's end, a stream's largest chunk): what is left
        // is what a reading of the file as planned finds.
        if (file_.damagedCount > 0) reread();
        if (readFailed_) return abandon();
        avi::diagnose(file_);
        plan_.left = file_.problems;
        plan_.verdict = file_.verdict;
    }

private:
    void planOnce() {
        // The layout first. A step that moves or adds chunks is read back before the next,
        // so that every field below is found where it now stands; the others, and every
        // field, bring the model up to date themselves, so that a plain transplant costs
        // one read of the file.
        const bool idsMended = mendDamagedIds();
        if (mendPinnedSizes() || idsMended) reread();
        if (keepTimeOverLosses()) reread();
        idx1Size();
        if (setAsideOtherRecordings()) reread();
        if (joinRecordings()) reread();
        if (indexJoinedSegments()) reread();
        if (rebuildMoviHeader()) reread();
        bool laidOut = fixHeaderSize();
        laidOut |= coverGapAfterHeader();
        laidOut |= retireTruncatedChunk();
        if (laidOut) reread();
        if (indexLastSegment()) reread();
        if (relayHeaderRegion()) reread();
        for (std::size_t s = 0; s < file_.streams.size(); ++s) {
            if (makeIndexRoom(s) == Room::Moved) reread();
        }
        addOdmlHeader();
        if (rebuildIdx1()) reread();

        riffSizes();
        moviSizes();
        streamFields();
        frameTotals();
        superIndexes();
        setAsideTail();
    }

    bool refuse() {
        const bool unreadable = file_.openFailed || file_.readFailed || file_.verdict == avi::Verdict::Unreadable;
        if (!unreadable && file_.verdict != avi::Verdict::Transplant) return false;
        plan_.refused = true;
        plan_.left = file_.problems;
        plan_.verdict = file_.verdict;
        // The advice names the file as the log's first line does.
        note(avi::verdictMessage(file_.verdict, "\"" + path_ + "\""));
        return true;
    }

    void note(const std::string& text) { plan_.notes.push_back(text); }

    // A plan made from a file that could not all be read is no plan: nothing is changed.
    void abandon() {
        const DWORD code = base_.error() != 0 ? base_.error() : ERROR_HANDLE_EOF;  // the file shrank
        plan_ = RepairPlan{};
        plan_.refused = true;
        plan_.verdict = avi::Verdict::Unreadable;
        plan_.left.push_back({avi::ProblemCode::ReadFailed, "Reading the file failed: " + systemErrorText(code) + "."});
        note("Reading the file failed while the repair was planned: nothing is changed.");
    }

    void reread() {
        if (!first_) first_ = std::make_unique<AviFile>(std::move(file_));
        file_ = avi::readAvi(overlay_, path_);
        readFailed_ |= file_.readFailed;
    }

    const AviFile& firstRead() const { return first_ ? *first_ : file_; }

    // Whether bytes [from, to) hold data as the first reading of the file found it: the
    // payload of a chunk, or what a cut-short last chunk holds. A later reading that
    // takes them for something else is not trusted there.
    bool touchesData(std::uint64_t from, std::uint64_t to) const {
        const AviFile& first = firstRead();
        for (const StreamData& data : first.data) {
            const avi::ChunkList& list = data.list;
            // The last chunk starting before `to`: earlier ones end before its header.
            std::size_t lo = 0, hi = list.size();
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (list[mid].offset() + 8 < to)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo > 0 && list[lo - 1].offset() + 8 + list[lo - 1].size > from) return true;
        }
        const avi::Truncation& cut = first.truncation;
        const bool cutIndex = first.idx1.present() && cut.offset == first.idx1.offset;  // rebuilt in its place
        return cut.present() && !cutIndex && cut.headerBytes == 8 && from < cut.offset + 8 + cut.available &&
               to > cut.offset + 8;
    }

    bool readPlanned(std::uint64_t at, Bytes& into) {
        std::uint32_t done = 0;
        while (done < into.size()) {
            std::uint32_t got = 0;
            const auto want = static_cast<std::uint32_t>(into.size() - done);
            if (!overlay_.read(at + done, into.data() + done, want, got) || got == 0) {
                readFailed_ = true;
                return false;
            }
            done += got;
        }
        return true;
    }

    // Adds a write unless the file as planned holds the bytes already; of a run longer
    // than a field (an index, moved header chunks) only the part that differs. Each write
    // expects the file's own bytes where it had any. True when the file as planned holds
    // the bytes, false when they were refused.
    bool write(std::uint64_t at, Bytes bytes, const std::string& field, const std::string& oldValue,
               const std::string& newValue) {
        if (touchesData(at, at + bytes.size())) {
            note(field + " at offset " + decimal(at) +
                 " lies among the data's own bytes, as the file was first read: " + "left as it is.");
            return false;
        }
        const std::uint64_t planned = overlay_.size();
        if (at < planned) {
            Bytes now(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), planned - at)));
            if (readPlanned(at, now)) {
                std::size_t first = 0;
                while (first < now.size() && now[first] == bytes[first]) ++first;
                if (first == bytes.size()) return true;
                if (bytes.size() <= kWholeWrite) first = 0;
                std::size_t last = bytes.size();
                if (now.size() == bytes.size() && bytes.size() > kWholeWrite) {
                    while (last > first && now[last - 1] == bytes[last - 1]) --last;
                }
                bytes = Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                              bytes.begin() + static_cast<std::ptrdiff_t>(last));
                at += first;
            }
        }
        const std::uint64_t end = at + bytes.size();
        if (end > planned) plan_.changes.newLength = end;
        // The part past the file's own end expects nothing, so it goes in a write of its own.
        const std::uint64_t own = at < baseSize_ ? std::min<std::uint64_t>(bytes.size(), baseSize_ - at) : 0;
        PlannedWrite first{at,       Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(own)),
                           field,    oldValue,
                           newValue, Bytes(own)};
        if (own > 0) {
            // As the plan's earlier writes leave them: the apply checks each write so.
            if (!readPlanned(at, first.expected)) return false;
            plan_.changes.writes.push_back(std::move(first));
        }
        if (own < bytes.size()) {
            plan_.changes.writes.push_back({at + own,
                                            Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(own), bytes.end()),
                                            own > 0 ? std::string() : field,
                                            own > 0 ? "" : oldValue,
                                            own > 0 ? "" : newValue,
                                            {}});
        }
        return true;
    }

    // Writes a field and keeps the model's copy of it in step.
    bool setField(Field32& field, std::uint64_t value, const std::string& name) {
        if (!field.present() || field.value == value) return false;
        if (value > kMaxU32) {
            note(name + " at offset " + decimal(field.at) + " would be " + decimal(value) +
                 ", more than its 32 bits hold: left as it is.");
            return false;
        }
        if (!write(field.at, u32Bytes(static_cast<std::uint32_t>(value)), name, decimal(field.value), decimal(value))) return false;
        field.value = static_cast<std::uint32_t>(value);
        return true;
    }

    // --- The layout ----------------------------------------------------------------

    // --- Time kept over lost chunks -------------------------------------------------
    //
    // Bytes among the data that are no chunks took chunks with them, and every chunk of
    // a stream after them would play early by their time. Rewritten in place, each later
    // chunk keeps its time: a lost video frame stays as a dropped frame (an empty chunk:
    // readers show the frame before), lost PCM audio as silence of its length (other audio
    // as chunks of zeros, which a decoder skips in their time), the rest as JUNK. An idx1
    // that survives gives each lost chunk's place and size; without one, the chunks around
    // the gap give the time it held, to a frame.

    static constexpr std::uint64_t kMaxLostRegion = 64u << 20;  // bytes one region's rewrite holds in memory

    bool keepTimeOverLosses() {
        bool wrote = false;
        const std::vector<avi::DamagedRange> ranges = file_.damaged;
        for (const avi::DamagedRange& range : ranges) {
            if (range.where != avi::DamagedRange::Where::Data || range.length < 8) continue;
            if (range.length > kMaxLostRegion) {
                note("The " + decimal(range.length) + " damaged bytes at offset " + decimal(range.offset) +
                     " are more than a rewrite in place holds: left as they are, and the chunks after them play early.");
                continue;
            }
            bool fromIndex = true;
            std::vector<Slot> slots = lostFromIndex(range);
            if (slots.empty()) {
                fromIndex = false;
                slots = lostFromInterleave(file_, range, keyFrameTest());
            }
            if (slots.empty()) continue;
            wrote |= layLost(range, slots, fromIndex);
        }
        return wrote;
    }

    bool ofStream(std::size_t s) const { return s < file_.streams.size() && s < file_.data.size(); }
    bool isPcm(std::size_t s) const { return repair::isPcm(file_.streams[s]); }

    // The lost chunks idx1 places in the range, each whole inside it and apart from the others.
    std::vector<Slot> lostFromIndex(const avi::DamagedRange& range) const {
        std::vector<Slot> slots;
        const std::uint64_t end = range.offset + range.length;
        for (const avi::LostChunk& lost : file_.lostChunks) {
            if (lost.offset < range.offset || lost.offset >= end) continue;
            const std::size_t s = static_cast<std::size_t>((lost.id[0] - '0') * 10 + (lost.id[1] - '0'));
            if (!ofStream(s)) return {};
            slots.push_back({lost.offset, lost.size, s});
        }
        std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.offset < b.offset; });
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const std::uint64_t next = i + 1 < slots.size() ? slots[i + 1].offset : end;
            if (slots[i].offset + 8 + padded(slots[i].size) > next) return {};
        }
        return slots;
    }

    // Writes the slots into the range: each lost frame an empty chunk (JUNK over its old
    // bytes), each lost audio chunk its header and silence, JUNK over what lies between.
    bool layLost(const avi::DamagedRange& range, const std::vector<Slot>& slots, bool fromIndex) {
        Bytes bytes(static_cast<std::size_t>(range.length));
        if (!readPlanned(range.offset, bytes)) return false;
        std::uint64_t frames = 0, silence = 0, audioChunks = 0;
        std::uint64_t cursor = range.offset;
        const std::uint64_t end = range.offset + range.length;
        const auto put = [&](std::uint64_t at, const FourCC& id, std::uint32_t size) {
            std::size_t i = static_cast<std::size_t>(at - range.offset);
            std::copy(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
            for (int b = 0; b < 4; ++b) bytes[i + 4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(size >> (8 * b));
        };
        const auto junk = [&](std::uint64_t from, std::uint64_t to) {
            if (to == from) return true;
            if (to - from < 8 || ((to - from) & 1u) != 0) return false;
            for (const std::uint32_t size : avi::junkSizes(to - from)) {
                put(from, avi::makeFourCC("JUNK"), size);
                from += 8 + std::uint64_t{size};
            }
            return true;
        };
        for (const Slot& slot : slots) {
            if (!junk(cursor, slot.offset)) return leaveLost(range);
            const FourCC id = dataId(slot.stream, file_.data[slot.stream]);
            const std::uint64_t room = padded(slot.size);
            const StreamInfo& stream = file_.streams[slot.stream];
            if (avi::isVideo(stream) && (room >= 8 || room == 0)) {
                put(slot.offset, id, 0);
                junk(slot.offset + 8, slot.offset + 8 + room);
                ++frames;
            } else if (avi::isAudio(stream)) {
                put(slot.offset, id, slot.size);
                const std::uint8_t quiet = isPcm(slot.stream) && stream.audio.bitsPerSample == 8 ? 0x80 : 0;
                const auto from = static_cast<std::ptrdiff_t>(slot.offset + 8 - range.offset);
                std::fill(bytes.begin() + from, bytes.begin() + from + static_cast<std::ptrdiff_t>(room), quiet);
                if (room > slot.size) bytes[static_cast<std::size_t>(from) + slot.size] = 0;
                silence += slot.size;
                ++audioChunks;
            } else {
                junk(slot.offset, slot.offset + 8 + room);
            }
            cursor = slot.offset + 8 + room;
        }
        if (!junk(cursor, end)) return leaveLost(range);
        const std::size_t video = firstVideo();
        std::string what = decimal(frames) + (frames == 1 ? " dropped frame" : " dropped frames");
        if (video != file_.streams.size()) what += " of " + streamName(video);
        if (audioChunks > 0) {
            what += ", " + decimal(silence) + " bytes of " + "silence" + " in " +
                    decimal(audioChunks) + (audioChunks == 1 ? " audio chunk" : " audio chunks");
        }
        what += ", JUNK over the rest (" + std::string(fromIndex ? "as idx1 places them" : "the time the chunks around them give") + ")";
        return write(range.offset, std::move(bytes), "damaged data",
                     decimal(range.length) + " bytes that are not chunks", what);
    }

    bool leaveLost(const avi::DamagedRange& range) {
        note("The chunks lost in the " + decimal(range.length) + " damaged bytes at offset " + decimal(range.offset) +
             " leave no room a chunk can cover: left as they are, and the chunks after them play early.");
        return false;
    }

    // An idx1 size cut short before its own entries: it grows to hold them all.
    void idx1Size() {
        avi::Idx1Info& idx = file_.idx1;
        if (!idx.present() || idx.foundSize <= idx.size) return;
        Field32 size{idx.offset + 4, idx.size};
        if (setField(size, idx.foundSize, "idx1 size")) idx.size = size.value;
    }

    // A chunk size the evidence pins (its idx1 entry, or a size one bit away, with the
    // next chunk header exactly there) goes back into its header: the frame is whole again.
    bool mendPinnedSizes() {
        bool wrote = false;
        for (const avi::PinnedSize& pinned : file_.pinnedSizes) {
            Field32 size{pinned.offset + 4, pinned.claimed};
            wrote |= setField(size, pinned.size, avi::quotedFourCC(pinned.id) + " chunk size");
        }
        return wrote;
    }

    // A damaged id the index, the chunk's own size and its first bytes pin goes back
    // into its header: readers that walk the chunks find the frame again.
    bool mendDamagedIds() {
        bool wrote = false;
        for (const avi::RestoredId& restored : file_.restoredIds) {
            const Bytes id(restored.id.begin(), restored.id.end());
            wrote |= write(restored.offset, id, avi::quotedFourCC(restored.id) + " chunk id", avi::fourCCBytes(restored.found), avi::quotedFourCC(restored.id));
        }
        return wrote;
    }

    std::size_t hdrlNode() const {
        for (std::size_t i = 0; i < file_.tree.size(); ++i) {
            if (file_.tree[i].offset == file_.hdrlOffset && file_.tree[i].isList) return i;
        }
        return file_.tree.size();
    }

    std::uint64_t hdrlEnd() const { return file_.hdrlOffset + 8 + padded(file_.hdrlSize.value); }

    // An hdrl size past its own chunks, where the next chunk starts right after them.
    bool fixHeaderSize() {
        if (file_.hdrlOffset == kNoOffset || file_.nextAfterHeader == kNoOffset) return false;
        if (file_.nextAfterHeader >= hdrlEnd()) return false;
        const bool damagedInside =
            std::any_of(file_.damaged.begin(), file_.damaged.end(),
                        [](const avi::DamagedRange& r) { return r.where == avi::DamagedRange::Where::Header; });
        std::uint64_t childrenEnd = file_.hdrlOffset + 12;
        for (std::size_t i = hdrlNode() + 1; i < file_.tree.size() && file_.tree[i].depth >= 2; ++i) {
            if (file_.tree[i].depth == 2) childrenEnd = endOf(file_.tree[i]);
        }
        if (damagedInside || childrenEnd != file_.nextAfterHeader) return false;
        return setField(file_.hdrlSize, file_.nextAfterHeader - file_.hdrlOffset - 8, "LIST 'hdrl' size");
    }

    // Bytes between the end of hdrl and the next real chunk: what is left of a longer
    // header that a transplant did not cover. A JUNK header makes them one chunk.
    bool coverGapAfterHeader() {
        if (file_.hdrlOffset == kNoOffset || file_.nextAfterHeader == kNoOffset) return false;
        const std::uint64_t start = hdrlEnd();
        if (file_.nextAfterHeader < start) return false;
        std::uint64_t real = file_.nextAfterHeader;
        for (const TreeNode& node : file_.tree) {
            if (node.depth != 1 || node.offset < real) continue;
            if (node.offset != real || !isStrayHeaderNode(node)) break;
            real = endOf(node);
        }
        if (real == start || real > file_.fileSize) return false;
        if (!file_.movis.empty() && !file_.movis.front().headerFound && file_.movis.front().offset <= real) {
            // rebuildMoviHeader said why it could not make the list.
            return false;
        }
        const std::uint64_t length = real - start;
        if (length < 8 || (length & 1u) != 0) {
            note("The " + decimal(length) + " bytes at offset " + decimal(start) +
                 " between the header and the next chunk cannot be made a chunk (a JUNK chunk takes "
                 "an even number of bytes, 8 or more): left as they are.");
            return false;
        }
        if (length - 8 > kMaxU32) return false;
        return coverWithJunk(start, length);
    }

    // JUNK headers over length bytes at start that are no chunk: as many as readers need
    // to accept each of them (avi/junk_chunks.h).
    bool coverWithJunk(std::uint64_t start, std::uint64_t length) {
        bool wrote = false;
        for (const std::uint32_t size : avi::junkSizes(length)) {
            Bytes junk;
            putCode(junk, "JUNK");
            appendLe32(junk, size);
            if (!write(start, junk, "JUNK header", decimal(8 + std::uint64_t{size}) + " bytes that are not a chunk",
                       "JUNK of " + decimal(size) + " bytes")) {
                return false;
            }
            wrote = true;
            start += 8 + std::uint64_t{size};
        }
        return wrote;
    }

    // Data chunks that stand without their LIST 'movi' header, after bytes that are no
    // chunk (a zeroed start, what is left of an older header): the list header goes in
    // the last 12 of those bytes and a JUNK chunk over the rest, so that the data stands
    // in its list again without a byte of it moving.
    bool rebuildMoviHeader() {
        if (file_.movis.empty() || file_.movis.front().headerFound || file_.hdrlOffset == kNoOffset) return false;
        const avi::MoviList& movi = file_.movis.front();
        const std::uint64_t headerEnd = hdrlEnd();
        if (movi.offset < headerEnd) {
            note("The header runs over the start of the data, which has lost its LIST 'movi' header "
                 "(a header longer than the file's own was copied over it): the bytes after the header "
                 "are left as they are. quellor-cli undo takes the copy back; a header no longer than "
                 "the file's own fits.");
            return false;
        }
        // Where the room starts: after the header and any whole chunk that follows it.
        std::uint64_t start = headerEnd;
        for (const TreeNode& node : file_.tree) {
            if (node.depth == 1 && node.offset >= start && endOf(node) <= movi.offset && !isStrayHeaderNode(node)) {
                start = std::max(start, endOf(node));
            }
        }
        const std::uint64_t room = movi.offset - start;
        if (room < 12 || (room > 12 && (room < 20 || (room & 1u) != 0)) || touchesData(start, movi.offset)) {
            note("The data at offset " + decimal(movi.offset) + " has lost its LIST 'movi' header, and the " + decimal(room) +
                 " bytes before it cannot hold one (it takes 12, and a JUNK chunk over the rest 8 or more, "
                 "an even number): left as they are.");
            return false;
        }
        if (room > 12 && !coverWithJunk(start, room - 12)) return false;
        const std::uint64_t listSize = 4 + movi.realSize;
        Bytes list;
        putCode(list, "LIST");
        appendLe32(list, static_cast<std::uint32_t>(std::min(listSize, kMaxU32)));
        putCode(list, "movi");
        return write(movi.offset - 12, list, "LIST 'movi' header", "none", decimal(listSize) + " bytes");
    }

    // --- Recordings joined in one file ----------------------------------------------
    //
    // A second recording of the same streams (a copy of one clip after another) goes on
    // from the first as an OpenDML continuation does, which every reader follows: its
    // RIFF becomes 'AVIX', its own header, LIST INFO and idx1 become JUNK (readers that
    // walk it would take its strl lists for more streams), and each RIFF's chunks get
    // ix## standard indexes for the indx of the first header to list. Nothing moves.

    // A joined recording of other streams is no part of the clip, yet readers that read
    // on past the first RIFF take its chunks for the first's, or its header for more
    // streams: its RIFF id becomes JUNK, the chunk running to the end of the file, and
    // every reader ends with the first. Its bytes stay as they are, but those four.
    bool setAsideOtherRecordings() {
        for (const avi::JoinedRecording& joined : file_.joined) {
            if (joined.sameStreams || joined.setAside) continue;
            if (joined.length - 8 > kMaxU32) {
                note("The recording of other streams joined at offset " + decimal(joined.offset) +
                     " is too long for a JUNK chunk to hold: left as it is.");
                return false;
            }
            Bytes junk;
            putCode(junk, "JUNK");
            appendLe32(junk, static_cast<std::uint32_t>(joined.length - 8));
            Bytes old(8);
            if (!readPlanned(joined.offset, old)) return false;
            return write(joined.offset, std::move(junk), "joined recording of other streams",
                         "RIFF 'AVI ' of " + decimal(readLe32(old.data() + 4)) + " bytes",
                         "JUNK of " + decimal(joined.length - 8) + " bytes, the recording kept whole inside it");
        }
        return false;
    }

    // Bytes after the end of a cleanly closed clip (an older recording's, on reused
    // media, written over at its start) are no part of it, yet readers that search on
    // past the clip's end take the older recording's chunks for the clip's own. A JUNK
    // header over their first 8 bytes, running to the end of the file, is skipped by
    // every reader; nothing else of them changes. Last: the steps before may move where
    // the clip ends (a rebuilt idx1), so the file is read as planned first.
    bool setAsideTail() {
        if (!file_.trailing.present() || file_.trailing.setAside || file_.trailing.length < 8) return false;
        if (!plan_.changes.writes.empty()) {
            reread();
            if (readFailed_ || !file_.trailing.present() || file_.trailing.setAside || file_.trailing.length < 8)
                return false;
        }
        for (const avi::JoinedRecording& joined : file_.joined) {
            if (joined.offset == file_.trailing.offset) return false;  // set aside already, as a recording
        }
        const std::uint64_t length = file_.trailing.length;
        std::uint64_t at = file_.trailing.offset;
        bool first = true;
        for (const std::uint32_t size : avi::tailJunkSizes(length)) {
            Bytes junk;
            putCode(junk, "JUNK");
            appendLe32(junk, size);
            const bool wrote =
                first ? write(at, std::move(junk), "bytes after the clip's end",
                              decimal(length) + " bytes, no part of the clip, that readers stray into",
                              "JUNK of " + decimal(size) + " bytes, every byte after its header kept")
                      : write(at, std::move(junk), "JUNK header among the bytes after the clip's end",
                              "8 of them", "JUNK of " + decimal(size) + " bytes");
            if (!wrote) return false;
            first = false;
            at += 8 + std::uint64_t{size};
        }
        file_.trailing.setAside = true;
        return true;
    }

    bool joinRecordings() {
        bool wrote = false;
        for (const avi::JoinedRecording& joined : file_.joined) {
            if (!joined.sameStreams) continue;
            if (file_.tree.size() >= avi::kMaxTreeNodes) {
                note("The file has more chunks than the reader keeps: the recording joined at offset " +
                     decimal(joined.offset) + " is left as it is.");
                return wrote;
            }
            const avi::RiffSegment* riff = nullptr;
            for (const avi::RiffSegment& r : file_.riffs) {
                if (r.offset == joined.offset) riff = &r;
            }
            if (riff == nullptr) continue;
            const std::uint64_t end = riff->offset + 8 + riff->realSize;
            if (!write(riff->offset + 8, Bytes{'A', 'V', 'I', 'X'}, "joined recording's RIFF form type", "'AVI '",
                       "'AVIX', a continuation of the first")) {
                continue;
            }
            joinedRiffs_.push_back(riff->offset);
            wrote = true;
            for (const TreeNode& node : file_.tree) {
                if (node.depth != 1 || node.offset <= riff->offset || node.offset >= end || isJunk(node)) continue;
                if (node.isList && isCode(node.listType, "movi")) continue;
                std::string name = avi::fourCCText(node.id);
                if (node.isList) name += " " + avi::quotedFourCC(node.listType);
                write(node.offset, Bytes{'J', 'U', 'N', 'K'}, "joined recording's " + name, name, "JUNK");
            }
        }
        return wrote;
    }

    // ix## chunks for every RIFF's chunks of each stream that no standard index lists,
    // after the last chunk of the file, inside the last movi list, which grows over them
    // (and over the JUNK the joined recording's idx1 became).
    bool indexJoinedSegments() {
        if (joinedRiffs_.empty() || file_.movis.empty() || file_.chunkListCapped) return false;
        const avi::MoviList& last = file_.movis.back();
        if (!last.headerFound || last.riff + 1 != file_.riffs.size()) return false;
        const std::uint64_t lastEnd = last.offset + 8 + last.realSize;
        for (const TreeNode& node : file_.tree) {
            if (node.depth == 1 && node.offset >= lastEnd && !isJunk(node)) {
                note("A " + avi::fourCCText(node.id) + " chunk at offset " + decimal(node.offset) +
                     " follows the last LIST 'movi': the joined recordings are left without standard indexes.");
                return false;
            }
        }
        std::uint64_t at = padded(file_.fileSize);
        bool padFirst = at != file_.fileSize;
        bool wrote = false;
        for (const avi::MoviList& movi : file_.movis) {
            if (!movi.headerFound) continue;
            const std::uint64_t base = movi.offset + 8, end = movi.offset + 8 + movi.realSize;
            for (std::size_t s = 0; s < file_.data.size() && s < file_.streams.size(); ++s) {
                const StreamData& data = file_.data[s];
                const std::vector<Entry> chunks = unindexedChunks(s, data, movi, end);
                if (chunks.empty()) continue;
                if (chunks.back().offset + 8 - base > kMaxU32) {
                    note("The chunks of " + streamName(s) + " in the LIST 'movi' at offset " + decimal(movi.offset) +
                         " lie too far from its start for a standard index: left unindexed.");
                    continue;
                }
                Bytes bytes;
                if (padFirst) bytes.push_back(0);
                padFirst = false;
                const std::uint64_t chunkAt = at + bytes.size();
                appendStandardIndex(bytes, dataId(s, data), base, chunks);
                const std::uint64_t writeAt = at;
                at += bytes.size();
                wrote |= write(writeAt, std::move(bytes), streamName(s) + " ix## chunk", "none",
                               decimal(chunks.size()) + " entries of the LIST 'movi' at " + decimal(movi.offset) +
                                   ", at offset " + decimal(chunkAt));
            }
        }
        if (!wrote) return false;
        avi::MoviList& grown = file_.movis.back();
        setField(grown.claimedSize, at - grown.offset - 8, "LIST 'movi' size");
        return true;
    }

    // The last RIFF of an OpenDML file whose writer stopped before it wrote that
    // segment's standard indexes: an ix## chunk for each stream goes at the end of its
    // movi list, which ends the file; the list and its RIFF grow to hold them (their sizes
    // follow below), and each indx lists them in a free slot.
    bool indexLastSegment() {
        if (file_.riffs.size() < 2 || file_.movis.empty() || file_.chunkListCapped) return false;
        const avi::MoviList& movi = file_.movis.back();
        if (!movi.headerFound || movi.riff != file_.riffs.size() - 1) return false;
        const std::uint64_t end = movi.offset + 8 + movi.realSize;
        if (padded(end) < file_.fileSize) return false;  // a list with chunks after it keeps its place
        const std::uint64_t base = movi.offset + 8;
        std::uint64_t at = end;
        // An odd last chunk whose pad byte the file lacks: the first write brings it.
        bool padFirst = (end & 1u) != 0 && end == file_.fileSize;
        if ((end & 1u) != 0 && !padFirst) ++at;
        bool wrote = false;
        for (std::size_t s = 0; s < file_.data.size(); ++s) {
            const StreamData& data = file_.data[s];
            const bool indexedHere = std::any_of(data.standardIndexes.begin(), data.standardIndexes.end(),
                                                 [&](const StandardIndex& ix) { return ix.offset > movi.offset; });
            if (indexedHere || s >= file_.streams.size()) continue;
            const std::vector<Entry> chunks = unindexedChunks(s, data, movi, end);
            if (chunks.empty()) continue;
            if (chunks.back().offset + 8 - base > kMaxU32) {
                note("The last RIFF's chunks of " + streamName(s) +
                     " lie too far from its list's start for a standard index: left unindexed.");
                continue;
            }
            Bytes bytes;
            if (padFirst) bytes.push_back(0);
            const std::uint64_t chunkAt = at + bytes.size();
            padFirst = false;
            appendStandardIndex(bytes, dataId(s, data), base, chunks);
            const std::uint64_t writeAt = at;
            at += bytes.size();
            wrote |= write(writeAt, std::move(bytes), streamName(s) + " ix## chunk", "none",
                           decimal(chunks.size()) + " entries at offset " + decimal(chunkAt));
        }
        return wrote;
    }

    // A last chunk cut short: its header becomes a JUNK header over the bytes it has, so
    // that none of them is lost and readers stop expecting the rest.
    bool retireTruncatedChunk() {
        const avi::Truncation& cut = file_.truncation;
        if (!cut.present() || (file_.idx1.present() && cut.offset == file_.idx1.offset)) return false;
        Bytes junk;
        putCode(junk, "JUNK");
        if (cut.headerBytes < 8) {
            appendLe32(junk, 0);
            return write(cut.offset, junk, "cut-short chunk header", decimal(cut.headerBytes) + " bytes of a chunk header",
                         "JUNK of 0 bytes");
        }
        appendLe32(junk, static_cast<std::uint32_t>(cut.available));
        return write(
            cut.offset, junk, "cut-short chunk header",
            avi::quotedFourCC(cut.id) + " of " + decimal(cut.claimedSize) + " bytes, " + decimal(cut.available) + " in the file",
            "JUNK of " + decimal(cut.available) + " bytes");
    }

    // The stream's own ix## chunks whose every entry points at one of its chunks.
    std::vector<const StandardIndex*> ownIndexes(std::size_t s) const {
        std::vector<const StandardIndex*> own;
        if (s >= file_.data.size()) return own;
        for (const StandardIndex& ix : file_.data[s].standardIndexes) {
            if (ix.mismatched == 0) own.push_back(&ix);
        }
        return own;
    }

    // The chunk id a stream's data carries ("00dc"), for indx and idx1.
    FourCC dataId(std::size_t s, const StreamData& data) const {
        static const char* kinds[] = {"dc", "db", "wb", "tx"};
        std::size_t kind = 0;
        for (std::size_t k = 0; k < data.byKind.size(); ++k) {
            if (data.byKind[k] > data.byKind[kind]) kind = k;
        }
        if (data.chunks == 0 && s < file_.streams.size()) kind = avi::isAudio(file_.streams[s]) ? 2 : 0;
        return {static_cast<std::uint8_t>('0' + s / 10), static_cast<std::uint8_t>('0' + s % 10),
                static_cast<std::uint8_t>(kinds[kind][0]), static_cast<std::uint8_t>(kinds[kind][1])};
    }

    enum class Room { None, Made, Moved };

    Room makeIndexRoom(std::size_t s) {
        const std::size_t needed = ownIndexes(s).size();
        if (needed == 0) return Room::None;
        const avi::SuperIndex& index = file_.streams[s].superIndex;
        if (!index.present()) {
            // An AVI 1.0 file is indexed by idx1; only one of several RIFFs needs indx.
            return file_.riffs.size() > 1 && indexFromJunk(s, needed) ? Room::Made : Room::None;
        }
        if (index.longsPerEntry != 4 || index.indexType != 0 || index.capacity >= needed) return Room::None;
        return growIndex(s, needed) ? Room::Moved : Room::None;
    }

    // Whether a stream of a file of several RIFFs needs an indx that its strl has no
    // JUNK chunk to make one of.
    bool lacksIndexRoom(std::size_t s) const {
        if (ownIndexes(s).empty() || file_.streams[s].superIndex.present()) return false;
        const TreeNode* strl = nullptr;
        for (const TreeNode& node : file_.tree) {
            if (node.depth == 2 && node.offset == file_.streams[s].strlOffset) strl = &node;
        }
        if (strl == nullptr) return true;
        return std::none_of(file_.tree.begin(), file_.tree.end(), [&](const TreeNode& node) {
            return node.depth == 3 && node.offset > strl->offset && node.offset < endOf(*strl) && isJunk(node) &&
                   node.size >= kSuperIndexHeader + kSuperIndexEntry;
        });
    }

    // The header region, from hdrl to the first data list, is room: where a stream of a
    // file of several RIFFs has no indx and no JUNK in its strl to make one of, hdrl is
    // laid anew with an indx in each such strl (a slot for each of its ix## chunks, more
    // where the room allows) and LIST odml with dmlh, the chunks after hdrl that are not
    // JUNK (LIST INFO) moved up after it, and JUNK over what is left. No byte of data moves.
    bool relayHeaderRegion() {
        if (file_.riffs.size() < 2 || file_.movis.empty() || !file_.movis.front().headerFound) return false;
        // A capped tree would leave chunks out of the new layout.
        if (file_.hdrlOffset == kNoOffset || file_.chunkListCapped || file_.tree.size() >= avi::kMaxTreeNodes)
            return false;
        std::vector<std::size_t> lacking;
        for (std::size_t s = 0; s < file_.streams.size(); ++s) {
            if (lacksIndexRoom(s)) lacking.push_back(s);
        }
        if (lacking.empty()) return false;
        const std::uint64_t start = file_.hdrlOffset, end = file_.movis.front().offset;
        const bool damagedInside = std::any_of(file_.damaged.begin(), file_.damaged.end(), [&](const avi::DamagedRange& r) {
            return r.offset < end && r.where == avi::DamagedRange::Where::Header;
        });
        if (end <= start || end - start > kMaxMovedHeader || damagedInside || touchesData(start, end)) return false;
        Bytes old(static_cast<std::size_t>(end - start));
        if (!readPlanned(start, old)) return false;
        const auto bytesOf = [&](const TreeNode& node) {
            const auto from = old.begin() + static_cast<std::ptrdiff_t>(node.offset - start);
            return Bytes(from, from + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(8 + padded(node.size), end - node.offset)));
        };
        const std::size_t hdrl = hdrlNode();
        if (hdrl == file_.tree.size()) return false;
        const std::uint64_t headerEnd = hdrlEnd();

        // hdrl's chunks as they are, but JUNK; strl lists with their chunks, but JUNK, and an indx where lacking.
        std::vector<Bytes> strls;
        std::vector<std::size_t> strlStream;
        Bytes before, after;  // hdrl's chunks before the first strl, and after the last
        bool odml = false;
        for (std::size_t i = hdrl + 1; i < file_.tree.size() && file_.tree[i].depth >= 2; ++i) {
            const TreeNode& node = file_.tree[i];
            if (node.depth != 2 || isJunk(node)) continue;
            if (node.isList && isCode(node.listType, "strl")) {
                Bytes list;
                putCode(list, "LIST");
                appendLe32(list, 0);
                putCode(list, "strl");
                for (std::size_t j = i + 1; j < file_.tree.size() && file_.tree[j].depth >= 3; ++j) {
                    if (!isJunk(file_.tree[j])) {
                        const Bytes child = bytesOf(file_.tree[j]);
                        list.insert(list.end(), child.begin(), child.end());
                    }
                }
                strls.push_back(std::move(list));
                std::size_t stream = file_.streams.size();
                for (std::size_t s = 0; s < file_.streams.size(); ++s) {
                    if (file_.streams[s].strlOffset == node.offset) stream = s;
                }
                strlStream.push_back(stream);
                continue;
            }
            odml |= node.isList && isCode(node.listType, "odml");
            const Bytes chunk = bytesOf(node);
            (strls.empty() ? before : after).insert((strls.empty() ? before : after).end(), chunk.begin(), chunk.end());
        }
        Bytes moved;  // the chunks between hdrl and the data that are not JUNK
        for (const TreeNode& node : file_.tree) {
            if (node.depth != 1 || node.offset < headerEnd || node.offset >= end || isJunk(node)) continue;
            if (isStrayHeaderNode(node)) continue;
            const Bytes chunk = bytesOf(node);
            moved.insert(moved.end(), chunk.begin(), chunk.end());
        }
        const std::uint64_t odmlBytes = odml ? 0 : 8 + 4 + 8 + 248;
        std::uint64_t fixed = 12 + before.size() + after.size() + moved.size() + odmlBytes;
        for (const Bytes& list : strls) fixed += list.size();
        std::vector<std::uint64_t> slots(strls.size(), 0);
        for (std::size_t k = 0; k < strls.size(); ++k) {
            const std::size_t s = strlStream[k];
            if (std::find(lacking.begin(), lacking.end(), s) == lacking.end()) continue;
            slots[k] = std::max<std::uint64_t>(ownIndexes(s).size(), file_.riffs.size());
            fixed += 8 + kSuperIndexHeader + kSuperIndexEntry * slots[k];
        }
        if (fixed > end - start) {
            note("The file has " + decimal(file_.riffs.size()) + " RIFFs and its header no indx for " +
                 decimal(lacking.size()) + (lacking.size() == 1 ? " stream" : " streams") + "; the " + decimal(end - start) +
                 " bytes from hdrl to the data are too few to lay one in (" + decimal(fixed) + " needed).");
            return false;
        }
        // Spare room goes to more slots, up to four times the segments, for a file that is
        // written on; a remainder of 1 to 7 bytes, too small for JUNK, lengthens dmlh.
        std::uint64_t spare = end - start - fixed;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            if (slots[k] == 0) continue;
            const std::uint64_t more = std::min<std::uint64_t>(slots[k] * 3, (spare / lacking.size()) / kSuperIndexEntry);
            const std::uint64_t left = spare - more * kSuperIndexEntry;
            if (left != 0 && left < 8 && odml) continue;  // keep room a JUNK chunk can cover
            slots[k] += more;
            spare = left;
        }
        std::uint64_t dmlhExtra = 0;
        if (spare > 0 && spare < 8) {
            if (odml) {
                note("The room for indx leaves " + decimal(spare) + " bytes that no chunk can cover: left as it is.");
                return false;
            }
            dmlhExtra = spare;
            spare = 0;
        }

        Bytes list;
        putCode(list, "LIST");
        appendLe32(list, 0);
        putCode(list, "hdrl");
        list.insert(list.end(), before.begin(), before.end());
        for (std::size_t k = 0; k < strls.size(); ++k) {
            Bytes& strl = strls[k];
            if (slots[k] > 0) {
                const std::size_t s = strlStream[k];
                putCode(strl, "indx");
                appendLe32(strl, static_cast<std::uint32_t>(kSuperIndexHeader + kSuperIndexEntry * slots[k]));
                appendLe16(strl, 4);
                strl.push_back(0);
                strl.push_back(0);  // AVI_INDEX_OF_INDEXES
                appendLe32(strl, 0);    // entries in use: filled in with the entries
                putCode(strl, dataId(s, file_.data[s]));
                strl.resize(strl.size() + 12 + kSuperIndexEntry * slots[k], 0);
            }
            const auto size = static_cast<std::uint32_t>(strl.size() - 8);
            for (int b = 0; b < 4; ++b) strl[4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(size >> (8 * b));
            list.insert(list.end(), strl.begin(), strl.end());
        }
        list.insert(list.end(), after.begin(), after.end());
        if (!odml) {
            const std::size_t video = firstVideo();
            const std::uint64_t frames = video < file_.data.size() ? file_.data[video].chunks : 0;
            putCode(list, "LIST");
            appendLe32(list, static_cast<std::uint32_t>(4 + 8 + 248 + dmlhExtra));
            putCode(list, "odml");
            putCode(list, "dmlh");
            appendLe32(list, static_cast<std::uint32_t>(248 + dmlhExtra));
            appendLe32(list, static_cast<std::uint32_t>(std::min(frames, kMaxU32)));
            list.resize(list.size() + 244 + dmlhExtra, 0);
        }
        const auto hdrlSize = static_cast<std::uint32_t>(list.size() - 8);
        for (int b = 0; b < 4; ++b) list[4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(hdrlSize >> (8 * b));
        const std::uint64_t newHdrl = list.size();
        list.insert(list.end(), moved.begin(), moved.end());
        if (spare >= 8) {
            for (const std::uint32_t size : avi::junkSizes(spare)) {
                putCode(list, "JUNK");
                appendLe32(list, size);
                list.resize(list.size() + size, 0);
            }
        }
        std::string streams;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            if (slots[k] == 0) continue;
            streams += (streams.empty() ? "" : ", ") + std::string("stream ") + decimal(strlStream[k]) + " " + decimal(slots[k]);
        }
        return write(start, std::move(list), "header region",
                     "hdrl of " + decimal(file_.hdrlSize.value) + " bytes and " + decimal(end - headerEnd) + " bytes to the data",
                     "hdrl of " + decimal(hdrlSize) + " bytes with indx slots (" + streams + ")" +
                         (odml ? "" : " and LIST 'odml'") + (moved.empty() ? "" : ", the chunks after it moved up") +
                         (spare >= 8 ? ", " + junkText(spare) : "") + "; " + decimal(newHdrl) +
                         " bytes of header");
    }

    // A JUNK chunk in the stream's strl (where writers keep room for an indx) becomes one.
    bool indexFromJunk(std::size_t s, std::size_t needed) {
        const StreamInfo& stream = file_.streams[s];
        const TreeNode* strl = nullptr;
        for (const TreeNode& node : file_.tree) {
            if (node.depth == 2 && node.offset == stream.strlOffset) strl = &node;
        }
        const TreeNode* junk = nullptr;
        for (const TreeNode& node : file_.tree) {
            if (strl != nullptr && node.depth == 3 && node.offset > strl->offset && node.offset < endOf(*strl) &&
                isJunk(node) && node.size >= kSuperIndexHeader + kSuperIndexEntry) {
                junk = &node;
                break;
            }
        }
        if (junk == nullptr) {
            noRoom_[s] = "its header has no indx, and its strl no JUNK chunk to make one of";
            return false;
        }
        const std::uint32_t slots = (junk->size - kSuperIndexHeader) / kSuperIndexEntry;
        if (slots < needed) noRoom_[s] = "the JUNK chunk its indx was made of holds " + decimal(slots) + " entries";
        Bytes bytes;
        putCode(bytes, "indx");
        appendLe32(bytes, junk->size);
        appendLe16(bytes, 4);  // a super index: entries of four 32-bit words
        bytes.push_back(0);
        bytes.push_back(0);  // AVI_INDEX_OF_INDEXES
        appendLe32(bytes, 0);    // entries in use: filled in with the entries
        putCode(bytes, dataId(s, file_.data[s]));
        bytes.resize(bytes.size() + 12, 0);
        if (!write(junk->offset, bytes, streamName(s) + " indx", "JUNK of " + decimal(junk->size) + " bytes",
                   "indx of " + decimal(slots) + " entries")) {
            return false;
        }
        avi::SuperIndex& index = file_.streams[s].superIndex;
        index = avi::SuperIndex{};
        index.offset = junk->offset;
        index.chunkSize = junk->size;
        index.longsPerEntry = 4;
        index.entriesInUse = {junk->offset + 12, 0};
        index.chunkId = dataId(s, file_.data[s]);
        index.capacity = slots;
        return true;
    }

    // Room for more indx entries from a JUNK chunk later in the header: the header chunks
    // between move up by the room taken, and the lists around them grow by it.
    bool growIndex(std::size_t s, std::size_t needed) {
        const avi::SuperIndex& index = file_.streams[s].superIndex;
        std::size_t at = file_.tree.size();
        for (std::size_t i = 0; i < file_.tree.size(); ++i) {
            if (file_.tree[i].depth == 3 && file_.tree[i].offset == index.offset) at = i;
        }
        const std::string noJunk = "no JUNK chunk follows it in the header to make room";
        if (at == file_.tree.size()) {
            noRoom_[s] = noJunk;
            return false;
        }
        const TreeNode* strl = nullptr;
        for (std::size_t i = at; i-- > 0;) {
            if (file_.tree[i].depth == 2) {
                strl = &file_.tree[i];
                break;
            }
        }
        if (strl == nullptr) {
            noRoom_[s] = noJunk;
            return false;
        }
        const std::uint64_t strlEnd = endOf(*strl);
        // A JUNK chunk in the same strl, in hdrl, or right after hdrl; one inside another
        // list would shrink that list, and moves nothing here.
        const TreeNode* junk = nullptr;
        for (std::size_t i = at + 1; i < file_.tree.size(); ++i) {
            const TreeNode& node = file_.tree[i];
            const bool inHeader = node.depth >= 2 || (node.depth == 1 && node.offset == hdrlEnd());
            if (!inHeader) break;
            if (isJunk(node) && (node.depth != 3 || node.offset < strlEnd)) {
                junk = &node;
                break;
            }
            if (node.depth == 1) break;
        }
        if (junk == nullptr) {
            noRoom_[s] = noJunk;
            return false;
        }
        const std::uint64_t room = 8 + padded(junk->size);
        // The JUNK chunk goes whole, or keeps its header.
        std::uint64_t slots = std::min<std::uint64_t>(needed - index.capacity, (room - 8) / kSuperIndexEntry);
        if (room % kSuperIndexEntry == 0 && room / kSuperIndexEntry >= needed - index.capacity) {
            slots = needed - index.capacity;
        }
        const std::uint64_t grow = slots * kSuperIndexEntry;
        const std::uint64_t indexEnd = index.offset + 8 + padded(index.chunkSize);
        const std::uint64_t moved = junk->offset - indexEnd;
        if (slots == 0 || moved > kMaxMovedHeader || index.chunkSize + grow > kMaxU32 ||
            touchesData(index.offset, junk->offset + room)) {
            noRoom_[s] = "the JUNK chunk after it in the header is too small to make room";
            return false;
        }
        if (slots < needed - index.capacity)
            noRoom_[s] = "the JUNK chunk after it in the header makes room for " + decimal(index.capacity + slots);

        Bytes shifted(static_cast<std::size_t>(grow + moved), 0);
        Bytes after(static_cast<std::size_t>(moved));
        if (!readPlanned(indexEnd, after)) return false;
        std::copy(after.begin(), after.end(), shifted.begin() + static_cast<std::ptrdiff_t>(grow));
        const bool junkInStrl = junk->offset < strlEnd;
        const bool junkInHdrl = junk->depth >= 2;
        Field32 indexSize{index.offset + 4, index.chunkSize};
        Field32 strlSize{strl->offset + 4, strl->size};
        Field32& hdrlSize = file_.hdrlSize;
        const TreeNode junkNode = *junk;

        setField(indexSize, index.chunkSize + grow, streamName(s) + " indx size");
        const std::string added = slots == 1
                                      ? " indx entry " + decimal(index.capacity)
                                      : " indx entries " + decimal(index.capacity) + " to " + decimal(index.capacity + slots - 1);
        write(indexEnd, shifted, streamName(s) + added,
              moved > 0 ? "header chunks, " + decimal(moved) + " bytes at " + decimal(indexEnd) : "JUNK",
              moved > 0 ? "empty entries, the header chunks moved to " + decimal(indexEnd + grow) : "empty entries");
        if (room > grow) {
            Bytes junkHeader;
            putCode(junkHeader, "JUNK");
            appendLe32(junkHeader, static_cast<std::uint32_t>(junkNode.size - grow));
            write(junkNode.offset + grow, junkHeader, "JUNK header",
                  "at " + decimal(junkNode.offset) + ", " + decimal(junkNode.size) + " bytes",
                  "at " + decimal(junkNode.offset + grow) + ", " + decimal(junkNode.size - grow) + " bytes");
        }
        // strl and hdrl move nothing of their own: their sizes grow where the room came from outside them.
        if (!junkInStrl) setField(strlSize, strlSize.value + grow, streamName(s) + " LIST 'strl' size");
        if (!junkInHdrl) setField(hdrlSize, hdrlSize.value + grow, "LIST 'hdrl' size");
        return true;
    }

    // OpenDML's total frame count (dmlh) in a JUNK chunk of hdrl, where writers keep room for it.
    bool addOdmlHeader() {
        if (file_.riffs.size() < 2 || file_.odmlTotalFrames.present()) return false;
        const std::size_t video = firstVideo();
        if (video == file_.streams.size()) return false;
        for (const TreeNode& node : file_.tree) {
            if (node.depth == 2 && node.isList && isCode(node.listType, "odml")) return false;
        }
        const std::size_t hdrl = hdrlNode();
        const TreeNode* junk = nullptr;
        for (std::size_t i = hdrl + 1; i < file_.tree.size() && file_.tree[i].depth >= 2; ++i) {
            if (file_.tree[i].depth == 2 && isJunk(file_.tree[i]) && file_.tree[i].size >= 16) {
                junk = &file_.tree[i];
                break;
            }
        }
        if (junk == nullptr) {
            note("The file has " + decimal(file_.riffs.size()) +
                 " RIFFs, and its header neither an OpenDML header (dmlh) nor a JUNK chunk in hdrl to "
                 "make one of: the total frame count of dmlh is left out.");
            return false;
        }
        const std::uint64_t frames = file_.data[video].chunks;
        Bytes bytes;
        putCode(bytes, "LIST");
        appendLe32(bytes, junk->size);
        putCode(bytes, "odml");
        putCode(bytes, "dmlh");
        appendLe32(bytes, junk->size - 12);
        appendLe32(bytes, static_cast<std::uint32_t>(std::min(frames, kMaxU32)));
        if (!write(junk->offset, bytes, "LIST 'odml'", "JUNK of " + decimal(junk->size) + " bytes",
                   "LIST 'odml' with dmlh, " + decimal(frames) + " frames")) {
            return false;
        }
        file_.odmlTotalFrames = {junk->offset + 20, static_cast<std::uint32_t>(std::min(frames, kMaxU32))};
        return true;
    }

    std::size_t firstVideo() const {
        for (std::size_t s = 0; s < file_.streams.size(); ++s) {
            if (avi::isVideo(file_.streams[s]) && s < file_.data.size() && file_.data[s].chunks > 0) return s;
        }
        return file_.streams.size();
    }

    // Whether every stream with data will be listed by an OpenDML index, which makes idx1 optional.
    bool odmlIndexComplete() const {
        if (!file_.isOpenDml()) return false;
        for (std::size_t s = 0; s < file_.streams.size(); ++s) {
            if (s >= file_.data.size() || file_.data[s].chunks == 0) continue;
            const avi::SuperIndex& index = file_.streams[s].superIndex;
            if (!index.present() || index.capacity == 0 || ownIndexes(s).empty()) return false;
        }
        return true;
    }

    struct Entry {
        std::uint64_t offset;
        std::uint32_t size;
        std::size_t stream;
        std::uint16_t flags;
    };

    // An idx1 that is missing, short or wrong, rebuilt from the chunks of the first RIFF:
    // in place of the old one, or after the last chunk of a file that ends there.
    bool rebuildIdx1() {
        if (file_.movis.empty() || !file_.movis.front().headerFound) return false;
        const avi::MoviList& movi = file_.movis.front();
        const std::uint64_t moviEnd = movi.offset + 8 + movi.realSize;
        std::vector<Entry> chunks;
        for (std::size_t s = 0; s < file_.data.size(); ++s) {
            const avi::ChunkList& list = file_.data[s].list;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::uint64_t at = list[i].offset();
                if (at > movi.offset && at < moviEnd) chunks.push_back({at, list[i].size, s, list[i].flags});
            }
        }
        const avi::Idx1Info& idx = file_.idx1;
        const bool cut = idx.present() && file_.truncation.present() && file_.truncation.offset == idx.offset;
        if (chunks.empty()) return false;
        if (idx.present() && !cut && idx.dataEntries >= chunks.size() && idx.mismatched == 0) return false;
        if (!idx.present() && odmlIndexComplete()) return false;
        if (file_.chunkListCapped) {
            note("The file has more chunks than the reader keeps: idx1 is left as it is.");
            return false;
        }
        std::sort(chunks.begin(), chunks.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });

        // In place of the old idx1 when it is the last chunk or the new one fits it; else at the end.
        std::uint64_t at = padded(moviEnd);
        std::uint64_t oldEnd = at;
        if (idx.present()) {
            at = idx.offset;
            oldEnd = idx.offset + 8 + padded(idx.size);
        }
        const std::uint64_t length = 8 + std::uint64_t{16} * chunks.size();
        // Past the end nothing is in the way; before it, what the new idx1 leaves of the
        // old one's room becomes JUNK, which needs 8 bytes.
        const bool last = oldEnd >= file_.fileSize;
        const std::uint64_t roomEnd = last ? std::max(file_.fileSize, at + length) : oldEnd;
        const std::uint64_t rest = roomEnd - std::min(roomEnd, at + length);
        if (length - 8 > kMaxU32 || at + length > roomEnd || (rest > 0 && rest < 8 && !last)) {
            note("idx1 would need " + decimal(length) + " bytes at offset " + decimal(at) +
                 ", where other chunks follow: idx1 is left as it is.");
            return false;
        }
        const std::uint64_t base = avi::idx1OffsetBase(idx.present() && idx.absoluteOffsets, movi.offset + 8);
        if (chunks.back().offset - base > kMaxU32) {
            note("The first RIFF's chunks lie too far apart for idx1's 32-bit offsets: idx1 is left as it is.");
            return false;
        }

        Bytes bytes;
        if (at > file_.fileSize) bytes.push_back(0);  // the pad byte of an odd last chunk
        putCode(bytes, "idx1");
        appendLe32(bytes, static_cast<std::uint32_t>(length - 8));
        Bytes old;
        if (idx.present()) {
            old.resize(static_cast<std::size_t>(std::min<std::uint64_t>(idx.entries, chunks.size()) * 16));
            if (!readPlanned(idx.offset + 8, old)) old.clear();
        }
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const Entry& chunk = chunks[i];
            const FourCC id = chunkId(chunk);
            const auto offset = static_cast<std::uint32_t>(chunk.offset - base);
            std::uint32_t flags = key(chunk) ? kAviifKeyFrame : 0;
            // An old entry for the same chunk keeps its own flags.
            if (old.size() >= (i + 1) * 16) {
                const std::uint8_t* e = old.data() + i * 16;
                if (std::equal(id.begin(), id.end(), e) && readLe32(e + 8) == offset && readLe32(e + 12) == chunk.size) {
                    flags = readLe32(e + 4);
                }
            }
            putCode(bytes, id);
            appendLe32(bytes, flags);
            appendLe32(bytes, offset);
            appendLe32(bytes, chunk.size);
        }
        const std::uint64_t writeAt = at > file_.fileSize ? file_.fileSize : at;
        const bool wrote =
            write(writeAt, bytes, "idx1",
                  idx.present() ? decimal(idx.entries) + " entries, " + decimal(idx.matched) + " of them right" : "none",
                  decimal(chunks.size()) + " entries" + (at > file_.fileSize ? ", after the last chunk's pad byte" : ""));
        if (rest > 0) {
            // At the end of the file a JUNK header may reach past it: the file grows by what is missing.
            Bytes junk;
            putCode(junk, "JUNK");
            appendLe32(junk, static_cast<std::uint32_t>(std::max<std::uint64_t>(rest, 8) - 8));
            write(at + length, junk, "JUNK header", "the old idx1's last " + decimal(rest) + " bytes",
                  "JUNK of " + decimal(std::max<std::uint64_t>(rest, 8) - 8) + " bytes");
        }
        Field32& flags = file_.mainHeader.flags;
        if (wrote && flags.present() && (flags.value & kAvifHasIndex) == 0) {
            setField(flags, flags.value | kAvifHasIndex, "avih dwFlags");
        }
        return wrote;
    }

    FourCC chunkId(const Entry& chunk) {
        const StreamData& data = file_.data[chunk.stream];
        const auto kinds = std::count_if(data.byKind.begin(), data.byKind.end(), [](std::uint64_t k) { return k > 0; });
        if (kinds <= 1) return dataId(chunk.stream, data);
        Bytes id(4);
        if (!readPlanned(chunk.offset, id)) return dataId(chunk.stream, data);
        return {id[0], id[1], id[2], id[3]};
    }

    // A stream's chunks inside a movi list (before `end`) that no OpenDML index lists yet.
    std::vector<Entry> unindexedChunks(std::size_t s, const StreamData& data, const avi::MoviList& movi,
                                       std::uint64_t end) const {
        std::vector<Entry> chunks;
        for (std::size_t i = 0; i < data.list.size(); ++i) {
            const DataChunk& chunk = data.list[i];
            if (chunk.offset() > movi.offset && chunk.offset() < end && (chunk.flags & DataChunk::kInOdmlIndex) == 0)
                chunks.push_back({chunk.offset(), chunk.size, s, chunk.flags});
        }
        return chunks;
    }

    // A standard index (ix##) of `chunks`, their offsets from `base`, appended to `bytes`.
    void appendStandardIndex(Bytes& bytes, const FourCC& id, std::uint64_t base, const std::vector<Entry>& chunks) {
        putCode(bytes, FourCC{'i', 'x', id[0], id[1]});
        appendLe32(bytes, static_cast<std::uint32_t>(24 + 8 * chunks.size()));
        appendLe16(bytes, 2);  // entries of two 32-bit words
        bytes.push_back(0);
        bytes.push_back(1);  // AVI_INDEX_OF_CHUNKS
        appendLe32(bytes, static_cast<std::uint32_t>(chunks.size()));
        putCode(bytes, id);
        appendLe64(bytes, base);
        appendLe32(bytes, 0);
        for (const Entry& chunk : chunks) {
            appendLe32(bytes, static_cast<std::uint32_t>(chunk.offset + 8 - base));
            appendLe32(bytes, chunk.size | (key(chunk) ? 0u : 0x80000000u));
        }
    }

    static FourCC codecOf(const StreamInfo& stream) {
        return stream.hasVideoFormat && stream.video.compression != FourCC{} ? stream.video.compression
                                                                             : stream.header.handler;
    }

    // The first video stream's frames told apart as its codec tells key frames, where it
    // needs their bytes to (else every frame stands alone and there is nothing to tell).
    KeyFrameTest keyFrameTest() {
        const std::size_t video = firstVideo();
        if (video == file_.streams.size() || !needsProbe(codecOf(file_.streams[video]))) return {};
        return [this, video](std::size_t frame) {
            const DataChunk& chunk = file_.data[video].list[frame];
            return key(Entry{chunk.offset(), chunk.size, video, chunk.flags});
        };
    }

    // Key frames as an index said; where none did, audio always, video as its codec tells.
    bool key(const Entry& chunk) {
        if ((chunk.flags & (DataChunk::kInIdx1 | DataChunk::kInOdmlIndex)) != 0) {
            return (chunk.flags & DataChunk::kKeyFrame) != 0;
        }
        if (chunk.stream >= file_.streams.size() || !avi::isVideo(file_.streams[chunk.stream])) return true;
        const FourCC codec = codecOf(file_.streams[chunk.stream]);
        Bytes start;
        if (needsProbe(codec) && chunk.size > 0) {
            start.resize(std::min(chunk.size, kKeyFrameProbe));
            if (!readPlanned(chunk.offset + 8, start)) start.clear();
        }
        return isKeyFrame(codec, start, chunk.size);
    }

    // --- The fields ----------------------------------------------------------------

    void riffSizes() {
        for (avi::RiffSegment& riff : file_.riffs) {
            setField(riff.claimedSize, riff.realSize, "RIFF " + avi::quotedFourCC(riff.formType) + " size");
        }
    }

    void moviSizes() {
        for (avi::MoviList& movi : file_.movis) {
            if (movi.headerFound) setField(movi.claimedSize, movi.realSize, "LIST 'movi' size");
        }
    }

    void streamFields() {
        for (std::size_t s = 0; s < file_.streams.size() && s < file_.data.size(); ++s) {
            StreamInfo& stream = file_.streams[s];
            const StreamData& data = file_.data[s];
            if (data.chunks == 0) continue;
            // '##db' frames count as video (WriterQuirk::VideoAsDb).
            const std::uint64_t video = avi::videoChunks(data.byKind), audio = data.byKind[2];
            // Data of another kind than the header says: which is right cannot be told.
            if ((avi::isVideo(stream) && audio > 0) || (avi::isAudio(stream) && video > 0)) continue;
            const bool lengthWrong =
                setField(stream.header.length, avi::dataLength(stream, data), streamName(s) + " strh dwLength");
            // The buffer hint is no problem of its own (readers take a larger chunk as it
            // comes): raised only in a stream header found wrong, as one from another
            // recording is, so that a clip the diagnosis calls healthy is left as it is.
            if (lengthWrong && stream.header.suggestedBufferSize.value < data.maxChunkSize) {
                setField(stream.header.suggestedBufferSize, data.maxChunkSize,
                         streamName(s) + " strh dwSuggestedBufferSize");
            }
        }
    }

    void frameTotals() {
        const std::size_t video = firstVideo();
        if (video == file_.streams.size()) return;
        const StreamData& data = file_.data[video];
        Field32& total = file_.mainHeader.totalFrames;
        // As some writer counts them (engine/avi/writer_quirks.h), or as OpenDML has it.
        if (!avi::totalFramesAgree(total.value, data.chunksInFirstRiff, data.chunks, file_.riffs.size()))
            setField(total, data.chunksInFirstRiff, "avih dwTotalFrames");
        setField(file_.odmlTotalFrames, data.chunks, "dmlh dwTotalFrames");
    }

    // Each indx lists the stream's own ix## chunks, as many as it has room for.
    void superIndexes() {
        for (std::size_t s = 0; s < file_.streams.size(); ++s) {
            avi::SuperIndex& index = file_.streams[s].superIndex;
            if (!index.present() || index.longsPerEntry != 4 || index.indexType != 0) continue;
            const std::vector<const StandardIndex*> own = ownIndexes(s);
            const std::size_t kept = std::min<std::size_t>(own.size(), index.capacity);
            if (kept < own.size()) {
                note(streamName(s) + "'s indx has room for " + decimal(index.capacity) + " entries, the file has " +
                     decimal(own.size()) + " ix## chunks of it" + (noRoom_.count(s) != 0 ? " (" + noRoom_.at(s) + ")" : "") +
                     ": the first " + decimal(kept) + " are listed.");
            }
            std::vector<avi::SuperIndexEntry> entries;
            for (std::size_t i = 0; i < kept; ++i) {
                const StandardIndex& ix = *own[i];
                const std::uint64_t at = index.offset + 8 + kSuperIndexHeader + std::uint64_t{i} * kSuperIndexEntry;
                const auto size =
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(8 + std::uint64_t{ix.size}, kMaxU32));
                const auto duration = static_cast<std::uint32_t>(std::min(ix.duration, kMaxU32));
                const bool inUse = i < index.entries.size();
                // Writers count the duration differently; where the entry finds its chunk, it stays.
                if (inUse && index.entries[i].offset == ix.offset && index.entries[i].size == size) {
                    entries.push_back(index.entries[i]);
                    continue;
                }
                Bytes entry;
                appendLe64(entry, ix.offset);
                appendLe32(entry, size);
                appendLe32(entry, duration);
                write(at, entry, streamName(s) + " indx entry " + decimal(i),
                      inUse ? "offset " + decimal(index.entries[i].offset) + ", " + decimal(index.entries[i].size) + " bytes"
                            : "unused",
                      "offset " + decimal(ix.offset) + ", " + decimal(size) + " bytes, duration " + decimal(ix.duration));
                entries.push_back({at, ix.offset, size, duration});
            }
            setField(index.entriesInUse, kept, streamName(s) + " indx nEntriesInUse");
            if (kept > 0 && s < file_.data.size()) {
                const FourCC id = dataId(s, file_.data[s]);
                if (index.chunkId != id) {
                    Bytes bytes(id.begin(), id.end());
                    write(index.offset + 16, bytes, streamName(s) + " indx dwChunkId", avi::quotedFourCC(index.chunkId),
                          avi::quotedFourCC(id));
                    index.chunkId = id;
                }
            }
            // As the reader would find them now: all the stream's own, none foreign.
            index.entries = std::move(entries);
            index.outside = index.foreign = 0;
            index.unlisted =
                static_cast<std::uint32_t>(file_.data.size() > s ? file_.data[s].standardIndexes.size() - kept : 0);
        }
    }

    avi::ByteSource& base_;
    const std::string& path_;
    RepairPlan& plan_;
    OverlaySource overlay_;
    std::uint64_t baseSize_;
    AviFile file_;
    std::unique_ptr<AviFile> first_;  // the first reading, once the file was read again
    std::map<std::size_t, std::string> noRoom_;
    std::vector<std::uint64_t> joinedRiffs_;  // RIFFs of joined recordings made continuations
    bool readFailed_ = false;  // why a stream's indx could not be given room
};

}  // namespace

RepairPlan planRepair(avi::ByteSource& source, const std::string& path, const avi::ReadOptions& options) {
    RepairPlan plan;
    Planner(source, path, plan).run(options);
    return plan;
}

}  // namespace quellor::repair
