#include "engine/frames/frame_report.h"

#include <algorithm>

#include "engine/avi/structure_report.h"
#include "platform/text/number_text.h"

namespace quellor::frames {

namespace {

using text::decimal;

bool isAudioStream(const avi::AviFile& file, std::size_t stream) {
    return stream < file.streams.size() && avi::isAudio(file.streams[stream]);
}

std::string streamsLine(const FrameReport& frames) {
    if (frames.streams.empty()) {
        return "  frames: no stream of a coding the check knows (MJPEG, MPEG-4, H.264, DV, PCM)";
    }
    std::string line = "  frames:";
    for (std::size_t k = 0; k < frames.streams.size(); ++k) {
        const StreamFrames& s = frames.streams[k];
        line += (k == 0 ? " stream " : "; stream ") + decimal(s.stream) + " " + codingName(s.coding) + ": " +
                decimal(s.checked) + " checked, " + (s.damaged == 0 ? std::string("none") : decimal(s.damaged)) +
                " damaged";
    }
    return line;
}

// What repair --cut-damaged would do with the frame.
std::string cutText(const DamagedFrame& frame) {
    if (frame.keptReordered) return " (a cut keeps it: its stream is reordered, B-frames, and a cut inside it would show pictures late)";
    if (frame.keptByCut) return " (a cut keeps it: audio is timed by its bytes)";
    std::string text = frame.cutThrough > frame.frame
                           ? " (a cut drops it and frames " + decimal(frame.frame + 1) + " to " + decimal(frame.cutThrough) +
                                 ", which need it"
                           : " (a cut drops it";
    if (frame.cutAfterKey > 0) text += ", and " + decimal(frame.cutAfterKey) + " after the key frame that follow it";
    return text + ")";
}

std::string placeLine(const avi::AviFile& file, const FrameReport& frames, const DamagedPlace& place) {
    std::string line = "    at " + decimal(place.offset) + ", " + text::counted(place.length, "byte", "bytes");
    const std::int64_t first = frames.damaged[place.frames.front()].microseconds;
    const std::int64_t last = frames.damaged[place.frames.back()].microseconds;
    line += ", " + secondsText(first);
    if (last > first) line += " to " + secondsText(last);
    line += ":";
    for (std::size_t k = 0; k < place.frames.size(); ++k) {
        const DamagedFrame& frame = frames.damaged[place.frames[k]];
        line += (k == 0 ? " " : "; ") + frameName(file, frame) + ": " + codeText(frame.finding.code) + ": " +
                frame.finding.detail + cutText(frame);
    }
    return line;
}

std::string verdictLine(const FrameReport& frames, const std::string& named) {
    if (frames.readFailed) {
        return "  frames verdict: a read failed part way (code " + decimal(frames.readError) +
               "): the frames after it were not checked.";
    }
    if (frames.damagedCount == 0) {
        return frames.incomplete ? "  frames verdict: no damaged frame among those the reader kept; the file holds more."
                                 : "  frames verdict: no damaged frame.";
    }
    const std::string head = "  frames verdict: " + text::counted(frames.damagedCount, "damaged frame", "damaged frames");
    const auto kept = static_cast<std::uint64_t>(
        std::count_if(frames.damaged.begin(), frames.damaged.end(), [](const DamagedFrame& f) { return f.keptByCut; }));
    if (kept > 0 && kept == frames.damagedCount) {
        return head + ": quellor-cli repair --cut-damaged keeps " + (kept == 1 ? "it" : "them") + ", for the reason given.";
    }
    if (kept > 0) {
        return head + ": quellor-cli repair --cut-damaged " + named + " leaves " + decimal(frames.damagedCount - kept) +
               " of them out of what players show and keeps the rest, for the reason given.";
    }
    return head + ": quellor-cli repair --cut-damaged " + named + " leaves " + (frames.damagedCount == 1 ? "it" : "them") +
           " out of what players show.";
}

}  // namespace

std::string secondsText(std::int64_t microseconds) {
    if (microseconds < 0) return "unknown time";
    const std::int64_t millis = microseconds / 1000;
    std::string fraction = decimal(millis % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return decimal(millis / 1000) + "." + fraction + " s";
}

std::string frameName(const avi::AviFile& file, const DamagedFrame& frame) {
    return "stream " + decimal(frame.stream) + (isAudioStream(file, frame.stream) ? " chunk " : " frame ") +
           decimal(frame.frame);
}

std::vector<std::string> reportLines(const avi::AviFile& file, const FrameReport& frames, const std::string& named) {
    std::vector<std::string> lines = avi::reportLines(file, named);
    if (!frames.checked) return lines;
    if (!lines.empty() && lines.back() == avi::kFramesNotRead) lines.pop_back();
    lines.push_back(streamsLine(frames));
    const std::vector<DamagedPlace> places = frames.places();
    for (std::size_t k = 0; k < places.size() && k < kMaxPlaceLines; ++k) lines.push_back(placeLine(file, frames, places[k]));
    if (places.size() > kMaxPlaceLines) {
        lines.push_back("    (" + decimal(places.size() - kMaxPlaceLines) + " more places not shown)");
    }
    if (frames.damagedCount > frames.damaged.size()) {
        lines.push_back("    (" + decimal(frames.damagedCount - frames.damaged.size()) + " more damaged frames not kept)");
    }
    lines.push_back(verdictLine(frames, named));
    return lines;
}

void framesJson(json::JsonWriter& j, const avi::AviFile& file, const FrameReport& frames) {
    if (!frames.checked) {
        j.null();
        return;
    }
    j.beginObject();
    j.key("streams");
    j.beginArray();
    for (const StreamFrames& s : frames.streams) {
        j.beginObject(json::JsonWriter::Layout::OneLine);
        j.key("index");
        j.number(s.stream);
        j.key("coding");
        j.string(codingName(s.coding));
        j.key("checked");
        j.number(s.checked);
        j.key("damaged");
        j.number(s.damaged);
        j.endObject();
    }
    j.endArray();
    j.key("damaged_frames");
    j.number(frames.damagedCount);
    j.key("complete");
    j.boolean(!frames.readFailed && !frames.incomplete && frames.damagedCount == frames.damaged.size());
    j.key("read_error");
    if (frames.readFailed) j.number(frames.readError);
    else j.null();
    j.key("places");
    j.beginArray();
    for (const DamagedPlace& place : frames.places()) {
        j.beginObject();
        j.key("offset");
        j.number(place.offset);
        j.key("length");
        j.number(place.length);
        j.key("frames");
        j.beginArray();
        for (const std::size_t k : place.frames) {
            const DamagedFrame& frame = frames.damaged[k];
            j.beginObject(json::JsonWriter::Layout::OneLine);
            j.key("stream");
            j.number(frame.stream);
            j.key("kind");
            j.string(isAudioStream(file, frame.stream) ? "audio" : "video");
            j.key("frame");
            j.number(frame.frame);
            j.key("chunk_offset");
            j.number(frame.chunkOffset);
            j.key("size");
            j.number(frame.size);
            j.key("microseconds");
            if (frame.microseconds >= 0) j.number(frame.microseconds);
            else j.null();
            j.key("code");
            j.string(codeText(frame.finding.code));
            j.key("damaged_offset");
            j.number(frame.at());
            j.key("damaged_length");
            j.number(frame.finding.length);
            j.key("message");
            j.string(frame.finding.detail);
            j.key("cut");
            if (frame.keptByCut) {
                j.null();
            } else {
                j.beginObject(json::JsonWriter::Layout::OneLine);
                j.key("through");
                j.number(frame.cutThrough);
                j.key("after_key");
                j.number(frame.cutAfterKey);
                j.endObject();
            }
            j.endObject();
        }
        j.endArray();
        j.endObject();
    }
    j.endArray();
    j.endObject();
}

}  // namespace quellor::frames
