#include "engine/avi/diagnosis.h"

#include <algorithm>
#include <map>
#include <vector>

namespace quellor::avi {

namespace {

constexpr ProblemKind kKinds[] = {
    {"cannot_open", "the file cannot be opened for reading"},
    {"read_failed", "a read of the file failed part way"},
    {"not_avi", "nothing in the file is AVI: no RIFF header, no movi, no data chunks"},
    {"header_damaged", "no RIFF 'AVI ' at the start, no hdrl, no avih or no stream header, or damage inside hdrl"},
    {"header_length_mismatch", "the header's length does not fit the file's layout: hdrl runs over the next chunk, "
                               "or header chunks stand after it"},
    {"gap_after_header", "bytes between the end of hdrl and the next chunk that are not a chunk"},
    {"stream_count_mismatch", "avih dwStreams differs from the number of stream headers"},
    {"frame_count_mismatch", "a stream's strh dwLength differs from what its data holds"},
    {"total_frames_mismatch", "avih dwTotalFrames differs from the video frames in the first RIFF"},
    {"odml_frames_mismatch", "dmlh dwTotalFrames differs from all the video frames"},
    {"stream_type_mismatch", "a stream's data chunks are of another kind than its header says (video, audio)"},
    {"stream_without_data", "a stream of the header has no data chunks"},
    {"data_without_stream", "data chunks of a stream the header does not describe"},
    {"riff_size_past_end", "a RIFF size runs past the end of the file"},
    {"riff_size_short", "a RIFF size ends before the data it holds"},
    {"riff_size_long", "a RIFF size runs into the next RIFF"},
    {"movi_missing", "no LIST movi and no data chunks"},
    {"movi_header_missing", "data chunks stand without a LIST movi header"},
    {"movi_size_wrong", "a LIST movi size differs from the extent of its chunks"},
    {"idx1_missing", "no idx1 index (and no complete OpenDML index)"},
    {"idx1_short", "idx1 lists fewer data chunks than the first RIFF holds"},
    {"idx1_mismatch", "idx1 entries that point at no chunk of their stream"},
    {"odml_index_outside", "an OpenDML indx entry points outside the file"},
    {"odml_index_foreign", "an OpenDML index points at something other than its stream's chunks"},
    {"odml_index_incomplete", "a stream's ix## chunks are not all listed by its indx"},
    {"odml_segment_unindexed", "data chunks of a RIFF after the first that no index lists (a recording stopped "
                               "before it wrote that segment's ix## chunks)"},
    {"damaged_data", "bytes among the data that are not chunks"},
    {"last_chunk_truncated", "the last chunk is cut short by the end of the file"},
    {"trailing_data", "bytes after the end of a cleanly closed clip, no part of it (an older recording's, on reused "
                      "media); left as they are"},
};

std::string n(std::uint64_t value) { return std::to_string(value); }
// "1 entry", "2 entries": a count with its noun in the right number.
std::string count(std::uint64_t value, const char* one, const char* many) {
    return n(value) + " " + (value == 1 ? one : many);
}

std::string streamName(std::size_t index, const AviFile& file) {
    std::string text = "Stream " + n(index);
    if (index < file.streams.size()) text += " (" + fourCCText(file.streams[index].header.type) + ")";
    return text;
}

class Problems {
public:
    explicit Problems(AviFile& file) : file_(file) {}

    void add(const char* code, std::string message) {
        std::size_t& seen = counts_[code];
        if (++seen <= kMaxProblemsPerCode) file_.problems.push_back({code, std::move(message)});
    }

    // The last listed problem of each overflowing code says how many went unlisted.
    void finish() {
        for (const auto& entry : counts_) {
            const std::string& code = entry.first;
            if (entry.second <= kMaxProblemsPerCode) continue;
            auto last = std::find_if(file_.problems.rbegin(), file_.problems.rend(),
                                     [&code](const Problem& p) { return p.code == code; });
            last->message += " (" + n(entry.second - kMaxProblemsPerCode) + " more like this)";
        }
    }

private:
    AviFile& file_;
    std::map<std::string, std::size_t> counts_;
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
    if (!file.riffAtStart) problems.add("header_damaged", "The file does not start with a RIFF 'AVI ' header.");
    if (file.hdrlOffset == kNoOffset) {
        problems.add("header_damaged", "There is no LIST 'hdrl' header list.");
    } else {
        if (file.mainHeader.offset == kNoOffset) {
            problems.add("header_damaged", "The header holds no main header (avih).");
        }
        if (file.streams.empty()) problems.add("header_damaged", "The header holds no stream header list (strl).");
    }
    for (const DamagedRange& range : file.damaged) {
        if (range.where != DamagedRange::Where::Header) continue;
        problems.add("header_damaged",
                     n(range.length) + " bytes at offset " + n(range.offset) + " in the header are not chunks.");
    }
    if (file.hdrlOffset == kNoOffset) return;
    const std::uint64_t claimedEnd = file.hdrlOffset + 8 + file.hdrlSize.value + (file.hdrlSize.value & 1u);
    const std::string length = "header length " + std::to_string(file.headerLength);
    if (file.nextAfterHeader != kNoOffset && file.nextAfterHeader < claimedEnd && file.nextAfterHeader < file.fileSize) {
        problems.add("header_length_mismatch", "The header (" + length + ") claims to end at offset " + n(claimedEnd) +
                                                   ", but the next chunk starts at offset " +
                                                   n(file.nextAfterHeader) + ", inside it.");
    }
    if (!file.movis.empty() && !file.movis.front().headerFound && file.movis.front().offset == file.nextAfterHeader &&
        file.nextAfterHeader != claimedEnd) {
        // A header that ends before the data may have overrun it or not: a zeroed start
        // takes the list header too.
        problems.add("header_length_mismatch",
                     "The header (" + length + ") ends at offset " + n(claimedEnd) +
                         ", where no chunk starts, and the data that follows has lost its LIST 'movi' header: " +
                         (file.nextAfterHeader < claimedEnd
                              ? "the header overran the start of the data."
                              : "a longer header or damage took it; repair puts one back where room is left."));
    }
    if (file.strayHeaderChunk != kNoOffset) {
        problems.add("header_length_mismatch", "A chunk of a header stands at offset " + n(file.strayHeaderChunk) +
                                                   ", after the end of hdrl: the " + length +
                                                   " does not match the file's layout.");
    }
    for (const DamagedRange& range : file.damaged) {
        if (range.where != DamagedRange::Where::AfterHeader) continue;
        problems.add("gap_after_header", n(range.length) + " bytes at offset " + n(range.offset) +
                                             ", between the end of the header and the next chunk, are not a chunk.");
    }
    const MainHeader& main = file.mainHeader;
    if (main.streams.present() && main.streams.value != file.streams.size() && !file.streamsCapped) {
        problems.add("stream_count_mismatch", "The main header claims " + n(main.streams.value) +
                                                  " streams, the header describes " + n(file.streams.size()) + ".");
    }
}

void checkStreams(const AviFile& file, Problems& problems) {
    const bool anyData = totalDataChunks(file) > 0;
    for (std::size_t i = 0; i < file.streams.size(); ++i) {
        const StreamInfo& stream = file.streams[i];
        const StreamData empty;
        const StreamData& data = dataOf(file, i) != nullptr ? *dataOf(file, i) : empty;
        if (anyData && data.chunks == 0) {
            problems.add("stream_without_data", streamName(i, file) + " has no data chunks.");
            continue;
        }
        const std::uint64_t video = data.byKind[0] + data.byKind[1];
        const std::uint64_t audio = data.byKind[2];
        if ((isVideo(stream) && audio > 0) || (isAudio(stream) && video > 0)) {
            problems.add("stream_type_mismatch", streamName(i, file) + " holds " + n(isVideo(stream) ? audio : video) +
                                                     (isVideo(stream) ? " audio" : " video") +
                                                     " chunks, of another kind than its header says.");
        }
        if (!stream.header.length.present() || data.chunks == 0) continue;
        const std::uint64_t held = dataLength(stream, data);
        if (held != stream.header.length.value) {
            const bool samples = isAudio(stream) && stream.header.sampleSize.value != 0;
            problems.add("frame_count_mismatch", streamName(i, file) + " header claims " +
                                                     n(stream.header.length.value) +
                                                     (samples ? " samples" : isVideo(stream) ? " frames" : " chunks") +
                                                     " (strh dwLength), the data holds " + n(held) + ".");
        }
    }
    for (std::size_t i = file.streams.size(); i < file.data.size(); ++i) {
        const StreamData& data = file.data[i];
        if (data.chunks == 0 || file.hdrlOffset == kNoOffset || file.streamsCapped) continue;
        problems.add("data_without_stream", "The data holds " + n(data.chunks) + " chunks of stream " + n(i) +
                                                ", which the header does not describe.");
    }

    const auto firstVideo = std::find_if(file.streams.begin(), file.streams.end(), isVideo);
    if (firstVideo == file.streams.end()) return;
    const StreamData* video = dataOf(file, static_cast<std::size_t>(firstVideo - file.streams.begin()));
    if (video == nullptr || video->chunks == 0) return;
    const Field32& total = file.mainHeader.totalFrames;
    if (total.present()) {
        // Writers differ: frames in the first RIFF (one more at its end for some) or all.
        const std::uint64_t first = video->chunksInFirstRiff;
        const bool agrees = total.value == first || total.value == video->chunks ||
                            (file.riffs.size() > 1 && total.value == first + 1);
        if (!agrees) {
            problems.add("total_frames_mismatch", "The main header claims " + n(total.value) +
                                                      " frames (avih dwTotalFrames), the first RIFF holds " + n(first) +
                                                      ".");
        }
    }
    if (file.odmlTotalFrames.present() && file.odmlTotalFrames.value != video->chunks) {
        problems.add("odml_frames_mismatch", "The OpenDML header claims " + n(file.odmlTotalFrames.value) +
                                                 " frames (dmlh dwTotalFrames), the data holds " + n(video->chunks) +
                                                 ".");
    }
}

void checkRiffs(const AviFile& file, Problems& problems) {
    for (std::size_t i = 0; i < file.riffs.size(); ++i) {
        const RiffSegment& riff = file.riffs[i];
        const std::uint64_t claimed = riff.claimedSize.value;
        const std::string what = "RIFF " + quotedFourCC(riff.formType) + " at offset " + n(riff.offset) + " claims " +
                                 n(claimed) + " bytes";
        if (claimed == riff.realSize) continue;
        if (riff.offset + 8 + claimed > file.fileSize) {
            problems.add("riff_size_past_end", what + ", past the end of the file (" +
                                                   n(file.fileSize - riff.offset - 8) + " bytes follow its header).");
        } else if (claimed < riff.realSize) {
            problems.add("riff_size_short", what + " and ends before its data, which runs for " + n(riff.realSize) +
                                                ".");
        } else {
            problems.add("riff_size_long", what + ", running into the next RIFF; it holds " + n(riff.realSize) + ".");
        }
    }
}

void checkMovi(const AviFile& file, Problems& problems) {
    if (file.movis.empty()) {
        problems.add("movi_missing", "There is no LIST 'movi' and no data chunk.");
        return;
    }
    for (const MoviList& movi : file.movis) {
        if (!movi.headerFound) {
            problems.add("movi_header_missing",
                         "Data chunks start at offset " + n(movi.offset) + " without a LIST 'movi' header.");
        } else if (movi.claimedSize.value != movi.realSize) {
            problems.add("movi_size_wrong", "LIST 'movi' at offset " + n(movi.offset) + " claims " +
                                                n(movi.claimedSize.value) + " bytes, its chunks span " +
                                                n(movi.realSize) + ".");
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
            problems.add("idx1_missing", "There is no idx1 index for the " + n(firstRiffChunks) +
                                             " data chunks of the first RIFF.");
        }
    } else {
        if (idx.dataEntries < firstRiffChunks) {
            problems.add("idx1_short", "idx1 lists " + n(idx.dataEntries) + " data chunks, the first RIFF holds " +
                                           n(firstRiffChunks) + ".");
        }
        if (idx.mismatched > 0) {
            problems.add("idx1_mismatch", n(idx.mismatched) + " of the " + count(idx.dataEntries, "idx1 entry", "idx1 entries") +
                                              " point at no chunk of their stream (the first is entry " +
                                              n(idx.firstMismatch) + ").");
        }
    }

    for (std::size_t i = 0; i < file.streams.size(); ++i) {
        const SuperIndex& index = file.streams[i].superIndex;
        const StreamData* data = dataOf(file, i);
        const std::size_t own = data != nullptr ? data->standardIndexes.size() : 0;
        if (index.outside > 0) {
            problems.add("odml_index_outside", streamName(i, file) + "'s indx has " +
                                                   count(index.outside, "entry", "entries") +
                                                   " pointing outside the file (the first at offset " +
                                                   n(index.firstOutside) + ").");
        }
        if (index.foreign > 0) {
            problems.add("odml_index_foreign", streamName(i, file) + "'s indx has " +
                                                   count(index.foreign, "entry", "entries") + " pointing where no ix## chunk of the stream stands "
                                                   "(the first at offset " +
                                                   n(index.firstForeign) + ").");
        }
        if (own > 0 && file.riffs.size() > 1 && !index.present()) {
            problems.add("odml_index_incomplete",
                         streamName(i, file) + " has " + n(own) + " ix## chunks but no indx super index.");
        } else if (index.unlisted > 0 && file.riffs.size() > 1) {
            problems.add("odml_index_incomplete", streamName(i, file) + "'s indx lists " + n(own - index.unlisted) +
                                                      " of its " + n(own) + " ix## chunks.");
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
            problems.add("odml_segment_unindexed",
                         count(unindexed[i], "data chunk", "data chunks") + " of RIFF " +
                             quotedFourCC(file.riffs[i].formType) + " at offset " + n(file.riffs[i].offset) +
                             (unindexed[i] == 1 ? " is" : " are") +
                             " listed by no index: readers that follow the OpenDML index do not reach them.");
        }
    }
    for (std::size_t s = 0; s < file.data.size(); ++s) {
        for (const StandardIndex& ix : file.data[s].standardIndexes) {
            if (ix.mismatched == 0) continue;
            problems.add("odml_index_foreign", "The ix## chunk at offset " + n(ix.offset) + " has " +
                                                   n(ix.mismatched) + " of its " + n(ix.entries) +
                                                   " entries pointing at no chunk of its stream.");
        }
    }
}

void checkDamage(const AviFile& file, Problems& problems) {
    for (const DamagedRange& range : file.damaged) {
        if (range.where != DamagedRange::Where::Data && range.where != DamagedRange::Where::TopLevel) continue;
        problems.add("damaged_data", n(range.length) + " bytes at offset " + n(range.offset) +
                                         " are not chunks; reading went on after them.");
    }
    const std::uint64_t unlisted = file.damagedCount - file.damaged.size();
    if (unlisted > 0) {
        problems.add("damaged_data", count(unlisted, "more damaged range was", "more damaged ranges were") +
                                         " found further on.");
    }
    if (file.trailing.present()) {
        problems.add("trailing_data", n(file.trailing.length) + " bytes after the end of the clip at offset " +
                                          n(file.trailing.offset) +
                                          " are no part of it; they are left as they are and counted as nothing.");
    }
    const Truncation& cut = file.truncation;
    if (cut.present() && cut.headerBytes < 8) {
        problems.add("last_chunk_truncated", "The file ends " + n(cut.headerBytes) +
                                                 " bytes into the header of a chunk at offset " + n(cut.offset) + ".");
    } else if (cut.present()) {
        problems.add("last_chunk_truncated", "The last chunk (" + quotedFourCC(cut.id) + " at offset " + n(cut.offset) +
                                                 ") claims " + n(cut.claimedSize) + " bytes; the file ends after " +
                                                 n(cut.available) + " of them.");
    }
}

}  // namespace

std::span<const ProblemKind> problemKinds() { return kKinds; }

bool leavesClipWhole(const std::string& code) { return code == "trailing_data"; }

void diagnose(AviFile& file) {
    file.problems.clear();
    Problems problems(file);
    if (file.openFailed) {
        problems.add("cannot_open",
                     "The file cannot be opened for reading (system error code " + n(file.readError) + ").");
        file.verdict = Verdict::Unreadable;
        return;
    }
    if (file.readFailed) {
        problems.add("read_failed", "Reading the file failed (system error code " + n(file.readError) +
                                        "); what follows the place it failed is unknown.");
    }
    const bool anyData = totalDataChunks(file) > 0;
    if (!file.riffAtStart && file.hdrlOffset == kNoOffset && !anyData) {
        problems.add("not_avi", "No RIFF 'AVI ' header, no header list and no data chunks were found.");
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

    const bool headerGone = std::any_of(file.problems.begin(), file.problems.end(),
                                        [](const Problem& p) { return p.code == "header_damaged"; });
    if (file.healthy()) file.verdict = Verdict::Healthy;
    else if (!anyData || file.readFailed) file.verdict = Verdict::Unreadable;
    else if (headerGone) file.verdict = Verdict::Transplant;
    else file.verdict = Verdict::Repair;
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

std::string verdictMessage(Verdict verdict) {
    switch (verdict) {
    case Verdict::Healthy: return "Healthy: the header agrees with the data.";
    case Verdict::Transplant:
        return "The header is damaged: copy the header of a good clip from the same camera and settings "
               "(quellor-cli copy GOOD.avi FILE), then run quellor-cli repair FILE.";
    case Verdict::Repair: return "Run quellor-cli repair FILE: it makes the header agree with the data.";
    case Verdict::Unreadable: return "Nothing here can be repaired: the file cannot be read or holds no AVI data.";
    }
    return "";
}

}  // namespace quellor::avi
