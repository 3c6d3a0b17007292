#include "engine/avi/diagnosis.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/avi/writer_quirks.h"
#include "engine/files/system_error.h"
#include "platform/text/number_text.h"

namespace quellor::avi {

namespace {

using text::counted;
using text::decimal;

std::string streamName(std::size_t index, const AviFile& file) {
    std::string text = "Stream " + decimal(index);
    if (index < file.streams.size()) text += " (" + fourCCText(file.streams[index].header.type) + ")";
    return text;
}

class Problems {
public:
    explicit Problems(AviFile& file) : file_(file) {}

    void add(ProblemCode code, std::string message) {
        std::size_t& seen = counts_[static_cast<std::size_t>(code)];
        if (++seen <= kMaxProblemsPerCode) file_.problems.push_back({code, std::move(message)});
    }

    // The last listed problem of each overflowing code says how many went unlisted.
    void finish() {
        for (std::size_t i = 0; i < kProblemCodeCount; ++i) {
            if (counts_[i] <= kMaxProblemsPerCode) continue;
            const ProblemCode code = kProblemKinds[i].code;
            auto last = std::find_if(file_.problems.rbegin(), file_.problems.rend(),
                                     [code](const Problem& p) { return p.code == code; });
            last->message += " (" + decimal(counts_[i] - kMaxProblemsPerCode) + " more like this)";
        }
    }

private:
    AviFile& file_;
    std::array<std::size_t, kProblemCodeCount> counts_{};
};

std::uint64_t totalDataChunks(const AviFile& file) {
    std::uint64_t total = 0;
    for (const StreamData& data : file.data) total += data.chunks;
    return total;
}

const StreamData* dataOf(const AviFile& file, std::size_t stream) {
    return stream < file.data.size() ? &file.data[stream] : nullptr;
}

void checkHeader(const AviFile& file, Problems& problems) {
    if (!file.riffAtStart) problems.add(ProblemCode::HeaderDamaged, "The file does not start with a RIFF 'AVI ' header.");
    if (file.hdrlOffset == kNoOffset) {
        problems.add(ProblemCode::HeaderDamaged, "There is no LIST 'hdrl' header list.");
    } else {
        if (file.mainHeader.offset == kNoOffset) {
            problems.add(ProblemCode::HeaderDamaged, "The header holds no main header (avih).");
        }
        if (file.streams.empty()) problems.add(ProblemCode::HeaderDamaged, "The header holds no stream header list (strl).");
    }
    for (const DamagedRange& range : file.damaged) {
        if (range.where != DamagedRange::Where::Header) continue;
        problems.add(ProblemCode::HeaderDamaged,
                     decimal(range.length) + " bytes at offset " + decimal(range.offset) + " in the header are not chunks.");
    }
    if (file.hdrlOffset == kNoOffset) return;
    const std::uint64_t claimedEnd = file.hdrlOffset + 8 + file.hdrlSize.value + (file.hdrlSize.value & 1u);
    const std::string length = "header length " + std::to_string(file.headerLength);
    if (file.nextAfterHeader != kNoOffset && file.nextAfterHeader < claimedEnd && file.nextAfterHeader < file.fileSize) {
        problems.add(ProblemCode::HeaderLengthMismatch, "The header (" + length + ") claims to end at offset " + decimal(claimedEnd) +
                                                   ", but the next chunk starts at offset " +
                                                   decimal(file.nextAfterHeader) + ", inside it.");
    }
    if (!file.movis.empty() && !file.movis.front().headerFound && file.movis.front().offset == file.nextAfterHeader &&
        file.nextAfterHeader != claimedEnd) {
        // A header that ends before the data may have overrun it or not: a zeroed start
        // takes the list header too.
        problems.add(ProblemCode::HeaderLengthMismatch,
                     "The header (" + length + ") ends at offset " + decimal(claimedEnd) +
                         ", where no chunk starts, and the data that follows has lost its LIST 'movi' header: " +
                         (file.nextAfterHeader < claimedEnd
                              ? "the header overran the start of the data."
                              : "a longer header or damage took it; repair puts one back where room is left."));
    }
    if (file.strayHeaderChunk != kNoOffset) {
        problems.add(ProblemCode::HeaderLengthMismatch, "A chunk of a header stands at offset " + decimal(file.strayHeaderChunk) +
                                                   ", after the end of hdrl: the " + length +
                                                   " does not match the file's layout.");
    }
    for (const DamagedRange& range : file.damaged) {
        if (range.where != DamagedRange::Where::AfterHeader) continue;
        problems.add(ProblemCode::GapAfterHeader, decimal(range.length) + " bytes at offset " + decimal(range.offset) +
                                             ", between the end of the header and the next chunk, are not a chunk.");
    }
    const MainHeader& main = file.mainHeader;
    if (main.streams.present() && main.streams.value != file.streams.size() && !file.streamsCapped) {
        problems.add(ProblemCode::StreamCountMismatch, "The main header claims " + decimal(main.streams.value) +
                                                  " streams, the header describes " + decimal(file.streams.size()) + ".");
    }
}

void checkStreams(const AviFile& file, Problems& problems) {
    const bool anyData = totalDataChunks(file) > 0;
    for (std::size_t i = 0; i < file.streams.size(); ++i) {
        const StreamInfo& stream = file.streams[i];
        const StreamData empty;
        const StreamData& data = dataOf(file, i) != nullptr ? *dataOf(file, i) : empty;
        if (anyData && data.chunks == 0) {
            problems.add(ProblemCode::StreamWithoutData, streamName(i, file) + " has no data chunks.");
            continue;
        }
        const std::uint64_t video = videoChunks(data.byKind);  // WriterQuirk::VideoAsDb
        const std::uint64_t audio = data.byKind[2];
        if ((isVideo(stream) && audio > 0) || (isAudio(stream) && video > 0)) {
            problems.add(ProblemCode::StreamTypeMismatch, streamName(i, file) + " holds " + decimal(isVideo(stream) ? audio : video) +
                                                     (isVideo(stream) ? " audio" : " video") +
                                                     " chunks, of another kind than its header says.");
        }
        if (!stream.header.length.present() || data.chunks == 0) continue;
        const std::uint64_t held = dataLength(stream, data);
        if (held != stream.header.length.value) {
            const bool samples = isAudio(stream) && stream.header.sampleSize.value != 0;
            problems.add(ProblemCode::FrameCountMismatch, streamName(i, file) + " header claims " +
                                                     decimal(stream.header.length.value) +
                                                     (samples ? " samples" : isVideo(stream) ? " frames" : " chunks") +
                                                     " (strh dwLength), the data holds " + decimal(held) + ".");
        }
    }
    for (std::size_t i = file.streams.size(); i < file.data.size(); ++i) {
        const StreamData& data = file.data[i];
        if (data.chunks == 0 || file.hdrlOffset == kNoOffset || file.streamsCapped) continue;
        problems.add(ProblemCode::DataWithoutStream, "The data holds " + decimal(data.chunks) + " chunks of stream " + decimal(i) +
                                                ", which the header does not describe.");
    }

    const auto firstVideo = std::find_if(file.streams.begin(), file.streams.end(), isVideo);
    if (firstVideo == file.streams.end()) return;
    const StreamData* video = dataOf(file, static_cast<std::size_t>(firstVideo - file.streams.begin()));
    if (video == nullptr || video->chunks == 0) return;
    const Field32& total = file.mainHeader.totalFrames;
    if (total.present()) {
        const std::uint64_t first = video->chunksInFirstRiff;
        if (!totalFramesAgree(total.value, first, video->chunks, file.riffs.size())) {
            problems.add(ProblemCode::TotalFramesMismatch, "The main header claims " + decimal(total.value) +
                                                      " frames (avih dwTotalFrames), the first RIFF holds " + decimal(first) +
                                                      ".");
        }
    }
    if (file.odmlTotalFrames.present() && file.odmlTotalFrames.value != video->chunks) {
        problems.add(ProblemCode::OdmlFramesMismatch, "The OpenDML header claims " + decimal(file.odmlTotalFrames.value) +
                                                 " frames (dmlh dwTotalFrames), the data holds " + decimal(video->chunks) +
                                                 ".");
    }
}

void checkJoined(const AviFile& file, Problems& problems) {
    for (const JoinedRecording& joined : file.joined) {
        const std::string what = "A second recording (RIFF 'AVI ' with a header of its own: " + joined.streams +
                                 ") is joined after the first at offset " + decimal(joined.offset);
        if (joined.setAside) {
            problems.add(ProblemCode::SetAsideRecording,
                         "A second recording (" + joined.streams + ") stands at offset " + decimal(joined.offset) +
                             ", set aside in a JUNK chunk so that readers end with the first. Its " +
                             decimal(joined.length) + " bytes are no part of the clip and are left as they are.");
        } else if (joined.sameStreams) {
            problems.add(ProblemCode::JoinedRecording,
                         what + ", of the same streams: readers disagree on where the clip ends until it is made a "
                                "continuation of the first (RIFF 'AVIX').");
        } else {
            problems.add(ProblemCode::JoinedOtherRecording,
                         what + "; its streams are others (" + joined.differs + "). Its " + decimal(joined.length) +
                             " bytes are no part of the clip: readers that stray into them are kept out when they "
                             "are set aside in a JUNK chunk.");
        }
    }
}

void checkRiffs(const AviFile& file, Problems& problems) {
    checkJoined(file, problems);
    for (std::size_t i = 0; i < file.riffs.size(); ++i) {
        const RiffSegment& riff = file.riffs[i];
        const std::uint64_t claimed = riff.claimedSize.value;
        const std::string what = "RIFF " + quotedFourCC(riff.formType) + " at offset " + decimal(riff.offset) + " claims " +
                                 decimal(claimed) + " bytes";
        if (claimed == riff.realSize) continue;
        if (riff.offset + 8 + claimed > file.fileSize) {
            problems.add(ProblemCode::RiffSizePastEnd, what + ", past the end of the file (" +
                                                   decimal(file.fileSize - riff.offset - 8) + " bytes follow its header).");
        } else if (claimed < riff.realSize) {
            problems.add(ProblemCode::RiffSizeShort, what + " and ends before its data, which runs for " + decimal(riff.realSize) +
                                                ".");
        } else {
            problems.add(ProblemCode::RiffSizeLong, what + ", running into the next RIFF; it holds " + decimal(riff.realSize) + ".");
        }
    }
}

void checkMovi(const AviFile& file, Problems& problems) {
    if (file.movis.empty()) {
        problems.add(ProblemCode::MoviMissing, "There is no LIST 'movi' and no data chunk.");
        return;
    }
    for (const MoviList& movi : file.movis) {
        if (!movi.headerFound) {
            problems.add(ProblemCode::MoviHeaderMissing,
                         "Data chunks start at offset " + decimal(movi.offset) + " without a LIST 'movi' header.");
        } else if (movi.claimedSize.value != movi.realSize) {
            problems.add(ProblemCode::MoviSizeWrong, "LIST 'movi' at offset " + decimal(movi.offset) + " claims " +
                                                decimal(movi.claimedSize.value) + " bytes, its chunks span " +
                                                decimal(movi.realSize) + ".");
        }
    }
}

void checkIndexes(const AviFile& file, Problems& problems) {
    std::uint64_t firstRiffChunks = 0;
    for (const StreamData& data : file.data) firstRiffChunks += data.chunksInFirstRiff;
    const Idx1Info& idx = file.idx1;
    bool odmlComplete = file.isOpenDml();
    for (std::size_t i = 0; i < file.streams.size(); ++i) {
        const StreamData* data = dataOf(file, i);
        if (data != nullptr && data->chunks > 0 &&
            (!file.streams[i].superIndex.present() || file.streams[i].superIndex.entries.empty())) {
            odmlComplete = false;
        }
    }
    if (!idx.present()) {
        if (firstRiffChunks > 0 && !odmlComplete) {
            problems.add(ProblemCode::Idx1Missing, "There is no idx1 index for the " + decimal(firstRiffChunks) +
                                             " data chunks of the first RIFF.");
        }
    } else {
        if (idx.dataEntries < firstRiffChunks) {
            problems.add(ProblemCode::Idx1Short, "idx1 lists " + decimal(idx.dataEntries) + " data chunks, the first RIFF holds " +
                                           decimal(firstRiffChunks) + ".");
        }
        if (idx.foundSize > idx.size) {
            problems.add(ProblemCode::Idx1SizeShort, "idx1 at offset " + decimal(idx.offset) + " claims " + decimal(idx.size) +
                                                      " bytes; its entries run for " + decimal(idx.foundSize) + ".");
        }
        if (idx.mismatched > 0) {
            problems.add(ProblemCode::Idx1Mismatch, decimal(idx.mismatched) + " of the " + counted(idx.dataEntries, "idx1 entry", "idx1 entries") +
                                              " point at no chunk of their stream (the first is entry " +
                                              decimal(idx.firstMismatch) + ").");
        }
    }

    for (std::size_t i = 0; i < file.streams.size(); ++i) {
        const SuperIndex& index = file.streams[i].superIndex;
        const StreamData* data = dataOf(file, i);
        const std::size_t own = data != nullptr ? data->standardIndexes.size() : 0;
        if (index.outside > 0) {
            problems.add(ProblemCode::OdmlIndexOutside, streamName(i, file) + "'s indx has " +
                                                   counted(index.outside, "entry", "entries") +
                                                   " pointing outside the file (the first at offset " +
                                                   decimal(index.firstOutside) + ").");
        }
        if (index.foreign > 0) {
            problems.add(ProblemCode::OdmlIndexForeign, streamName(i, file) + "'s indx has " +
                                                   counted(index.foreign, "entry", "entries") + " pointing where no ix## chunk of the stream stands "
                                                   "(the first at offset " +
                                                   decimal(index.firstForeign) + ").");
        }
        if (own > 0 && file.riffs.size() > 1 && !index.present()) {
            problems.add(ProblemCode::OdmlIndexIncomplete,
                         streamName(i, file) + " has " + decimal(own) + " ix## chunks but no indx super index.");
        } else if (index.unlisted > 0 && file.riffs.size() > 1) {
            problems.add(ProblemCode::OdmlIndexIncomplete, streamName(i, file) + "'s indx lists " + decimal(own - index.unlisted) +
                                                      " of its " + decimal(own) + " ix## chunks.");
        }
    }
    if (file.riffs.size() > 1 && !file.chunkListCapped) {
        // Chunks after the first RIFF are reached through ix## chunks only.
        std::vector<std::uint64_t> unindexed(file.riffs.size(), 0);
        for (const StreamData& data : file.data) {
            std::size_t segment = 0;
            for (std::size_t c = 0; c < data.list.size(); ++c) {
                const DataChunk& chunk = data.list[c];
                while (segment + 1 < file.riffs.size() && chunk.offset() > file.riffs[segment + 1].offset) ++segment;
                if (segment > 0 && (chunk.flags & (DataChunk::kInOdmlIndex | DataChunk::kInIdx1)) == 0) {
                    ++unindexed[segment];
                }
            }
        }
        for (std::size_t i = 1; i < file.riffs.size(); ++i) {
            if (unindexed[i] == 0) continue;
            problems.add(ProblemCode::OdmlSegmentUnindexed,
                         counted(unindexed[i], "data chunk", "data chunks") + " of RIFF " +
                             quotedFourCC(file.riffs[i].formType) + " at offset " + decimal(file.riffs[i].offset) +
                             (unindexed[i] == 1 ? " is" : " are") +
                             " listed by no index: readers that follow the OpenDML index do not reach them.");
        }
    }
    for (std::size_t s = 0; s < file.data.size(); ++s) {
        for (const StandardIndex& ix : file.data[s].standardIndexes) {
            if (ix.mismatched == 0) continue;
            problems.add(ProblemCode::OdmlIndexForeign, "The ix## chunk at offset " + decimal(ix.offset) + " has " +
                                                   decimal(ix.mismatched) + " of its " + decimal(ix.entries) +
                                                   " entries pointing at no chunk of its stream.");
        }
    }
}

// The chunks an index places inside a damaged range: what the damage took, by kind.
std::string lostInside(const AviFile& file, const DamagedRange& range) {
    std::uint64_t frames = 0, audio = 0, other = 0;
    for (const LostChunk& chunk : file.lostChunks) {
        if (chunk.offset < range.offset || chunk.offset - range.offset >= range.length) continue;
        const char kind = static_cast<char>(chunk.id[2]);
        (kind == 'd' ? frames : kind == 'w' ? audio : other) += 1;
    }
    if (frames + audio + other == 0) return "";
    std::string what;
    const auto add = [&](std::uint64_t count, const char* one, const char* many) {
        if (count == 0) return;
        what += (what.empty() ? "" : ", ") + counted(count, one, many);
    };
    add(frames, "video frame", "video frames");
    add(audio, "audio chunk", "audio chunks");
    add(other, "other chunk", "other chunks");
    return " (idx1 places lost chunks there: " + what + ")";
}

// Where reading went on after a damaged range, keeping every chunk from there.
std::string resumed(const AviFile& file, const DamagedRange& range) {
    if (range.offset + range.length >= file.fileSize) return "; nothing follows them";
    return "; reading went on at offset " + decimal(range.offset + range.length) + ", every chunk after kept";
}

void checkDamage(const AviFile& file, Problems& problems) {
    for (const RestoredId& restored : file.restoredIds) {
        problems.add(ProblemCode::ChunkIdDamaged,
                     "The chunk at offset " + decimal(restored.offset) + " has the id bytes " + fourCCBytes(restored.found) +
                         " where idx1 lists " + quotedFourCC(restored.id) + " of its very size (" +
                         decimal(restored.size) +
                         " bytes), the next chunk header stands where it ends and its first bytes begin a frame; it "
                         "is kept as that frame.");
    }
    for (const PinnedSize& pinned : file.pinnedSizes) {
        problems.add(ProblemCode::ChunkSizeDamaged,
                     "The chunk " + quotedFourCC(pinned.id) + " at offset " + decimal(pinned.offset) + " claims " +
                         decimal(pinned.claimed) + " bytes; " +
                         kindOf(pinned.by).said + " gives " +
                         decimal(pinned.size) + ", and the next chunk header stands there.");
    }
    for (const DamagedRange& range : file.damaged) {
        if (range.where != DamagedRange::Where::Data && range.where != DamagedRange::Where::TopLevel) continue;
        problems.add(ProblemCode::DamagedData, decimal(range.length) + " bytes at offset " + decimal(range.offset) +
                                         " are not chunks" + lostInside(file, range) + resumed(file, range) + ".");
    }
    const std::uint64_t unlisted = file.damagedCount - file.damaged.size();
    if (unlisted > 0) {
        problems.add(ProblemCode::DamagedData, counted(unlisted, "more damaged range was", "more damaged ranges were") +
                                         " found further on.");
    }
    const bool setAside = std::any_of(file.joined.begin(), file.joined.end(),
                                      [&](const JoinedRecording& j) { return j.offset == file.trailing.offset; });
    const TrailingData& tail = file.trailing;
    if (tail.present() && !setAside && tail.setAside) {
        problems.add(ProblemCode::SetAsideTail, decimal(tail.length) + " bytes after the end of the clip at offset " +
                                                    decimal(tail.offset) +
                                                    " are no part of it, set aside in JUNK chunks; left as they are.");
    } else if (tail.present() && !setAside) {
        problems.add(ProblemCode::TrailingData, decimal(tail.length) + " bytes after the end of the clip at offset " +
                                                    decimal(tail.offset) +
                                                    " are no part of it (an older recording's, on reused media?); "
                                                    "readers take chunks of it for the clip's own.");
    }
    const Truncation& cut = file.truncation;
    if (cut.present() && cut.headerBytes < 8) {
        problems.add(ProblemCode::LastChunkTruncated, "The file ends " + decimal(cut.headerBytes) +
                                                 " bytes into the header of a chunk at offset " + decimal(cut.offset) + ".");
    } else if (cut.present()) {
        problems.add(ProblemCode::LastChunkTruncated, "The last chunk (" + quotedFourCC(cut.id) + " at offset " + decimal(cut.offset) +
                                                 ") claims " + decimal(cut.claimedSize) + " bytes; the file ends after " +
                                                 decimal(cut.available) + " of them.");
    }
}

// A file's verdict is the gravest its problems imply.
int gravity(Verdict verdict) {
    switch (verdict) {
    case Verdict::Healthy: return 0;
    case Verdict::Repair: return 1;
    case Verdict::Transplant: return 2;
    case Verdict::Unreadable: return 3;
    }
    return 3;
}

}  // namespace

bool leavesClipWhole(ProblemCode code) { return kindOf(code).verdict == Verdict::Healthy; }

void diagnose(AviFile& file) {
    file.problems.clear();
    Problems problems(file);
    if (file.openFailed) {
        problems.add(ProblemCode::CannotOpen, "The file cannot be opened for reading: " + systemErrorText(file.readError) + ".");
        file.verdict = Verdict::Unreadable;
        return;
    }
    if (file.readFailed) {
        problems.add(ProblemCode::ReadFailed, "Reading the file failed: " + systemErrorText(file.readError) +
                                        "; what follows the place it failed is unknown.");
    }
    const bool anyData = totalDataChunks(file) > 0;
    if (!file.riffAtStart && file.hdrlOffset == kNoOffset && !anyData) {
        problems.add(ProblemCode::NotAvi, "No RIFF 'AVI ' header, no header list and no data chunks were found.");
        file.verdict = Verdict::Unreadable;
        return;
    }
    checkHeader(file, problems);
    checkStreams(file, problems);
    checkRiffs(file, problems);
    checkMovi(file, problems);
    checkIndexes(file, problems);
    checkDamage(file, problems);
    problems.finish();

    file.verdict = Verdict::Healthy;
    for (const Problem& problem : file.problems) {
        const Verdict implied = kindOf(problem.code).verdict;
        if (gravity(implied) > gravity(file.verdict)) file.verdict = implied;
    }
    if (!file.problems.empty() && !anyData) file.verdict = Verdict::Unreadable;
}

const char* verdictCode(Verdict verdict) {
    switch (verdict) {
    case Verdict::Healthy: return "healthy";
    case Verdict::Transplant: return "transplant";
    case Verdict::Repair: return "repair";
    case Verdict::Unreadable: return "unreadable";
    }
    return "unreadable";
}

std::string verdictMessage(Verdict verdict, const std::string& file) {
    switch (verdict) {
    case Verdict::Healthy: return "Healthy: the header agrees with the data.";
    case Verdict::Transplant:
        return "The header is damaged: give " + file + " the header of a good clip from the same camera and settings "
               "with quellor-cli rescue " + file + " --donors GOOD.avi, or quellor-cli copy --repair GOOD.avi " + file + ".";
    case Verdict::Repair: return "Run quellor-cli repair " + file + ": it makes the header agree with the data.";
    case Verdict::Unreadable: return "Nothing here can be repaired: the file cannot be read or holds no AVI data.";
    }
    return "";
}

}  // namespace quellor::avi
