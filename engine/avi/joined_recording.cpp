#include "engine/avi/joined_recording.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "platform/bytes/little_endian.h"
#include "platform/text/number_text.h"

namespace quellor::avi {

namespace {

using text::decimal;

// The file from offset on, as if it started there: the joined recording's header is
// read as a file of its own is (with its "RIFF" back where it was set aside).
class WindowSource final : public ByteSource {
public:
    WindowSource(ByteSource& base, std::uint64_t start, bool riffRenamed)
        : base_(base), start_(start), riffRenamed_(riffRenamed) {}
    std::uint64_t size() const override { return base_.size() > start_ ? base_.size() - start_ : 0; }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
        if (!base_.read(start_ + offset, buffer, count, got)) return false;
        for (std::uint64_t i = offset; riffRenamed_ && i < 4 && i < offset + got; ++i) buffer[i - offset] = "RIFF"[i];
        return true;
    }
    DWORD error() const override { return base_.error(); }

private:
    ByteSource& base_;
    std::uint64_t start_;
    bool riffRenamed_;
};

// A format chunk's bytes after its header; a few KiB at most (a codec's configuration).
std::vector<std::uint8_t> formatBytes(ByteSource& source, std::uint64_t chunk) {
    constexpr std::uint32_t kMaxFormat = 4096;
    std::uint8_t header[8] = {};
    std::uint32_t got = 0;
    if (chunk == kNoOffset || !source.read(chunk, header, 8, got) || got != 8) return {};
    std::vector<std::uint8_t> bytes(std::min(bytes::readLe32(header + 4), kMaxFormat));
    if (!source.read(chunk + 8, bytes.data(), static_cast<std::uint32_t>(bytes.size()), got)) got = 0;
    bytes.resize(got);
    return bytes;
}

std::string upperCode(const FourCC& code) {
    std::string text = fourCCText(code);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string describe(const StreamInfo& stream) {
    const StreamHeader& h = stream.header;
    std::string rate;
    if (h.scale.value != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", double(h.rate.value) / h.scale.value);
        rate = text;
    }
    if (isVideo(stream) && stream.hasVideoFormat) {
        return quotedFourCC(stream.video.compression) + " " + std::to_string(stream.video.width) + "x" +
               std::to_string(std::abs(stream.video.height)) + (rate.empty() ? "" : " at " + rate + " frames a second");
    }
    if (isAudio(stream) && stream.hasAudioFormat) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "0x%04X", stream.audio.formatTag);
        return "audio " + std::string(tag) + " " + decimal(stream.audio.samplesPerSec) + " Hz " +
               decimal(stream.audio.channels) + (stream.audio.channels == 1 ? " channel" : " channels");
    }
    return quotedFourCC(h.type);
}

// Whether the stream headers and formats give the same coding, picture, rate and
// configuration: what a decoder opened by the first's header needs to go on. Lengths,
// buffer sizes and a frame's byte count (biSizeImage) differ between clips of one camera.
bool sameStream(const StreamInfo& a, const std::vector<std::uint8_t>& formatA, const StreamInfo& b,
                const std::vector<std::uint8_t>& formatB) {
    const StreamHeader &x = a.header, &y = b.header;
    if (x.type != y.type || upperCode(x.handler) != upperCode(y.handler) || x.sampleSize.value != y.sampleSize.value)
        return false;
    if (std::uint64_t{x.rate.value} * y.scale.value != std::uint64_t{y.rate.value} * x.scale.value) return false;
    if (a.hasVideoFormat != b.hasVideoFormat || a.hasAudioFormat != b.hasAudioFormat) return false;
    std::vector<std::uint8_t> p = formatA, q = formatB;
    if (a.hasVideoFormat) {
        for (std::vector<std::uint8_t>* f : {&p, &q}) {
            if (f->size() >= 24) std::fill(f->begin() + 20, f->begin() + 24, 0);
        }
    }
    return p == q;
}

}  // namespace

bool holdsSetAsideRecording(const std::uint8_t* b) {
    return std::equal(b, b + 4, "JUNK") && std::equal(b + 8, b + 12, "AVI ") && std::equal(b + 12, b + 16, "LIST");
}

std::optional<JoinedRecording> examineJoinedRecording(ByteSource& source, const AviFile& first, std::uint64_t offset,
                                                      bool setAside) {
    WindowSource window(source, offset, setAside);
    const AviFile second = readAviHeader(window, first.path);
    if (second.readFailed || second.hdrlOffset != 12 || second.mainHeader.offset == kNoOffset || second.streams.empty())
        return std::nullopt;
    JoinedRecording joined;
    joined.offset = offset;
    joined.setAside = setAside;
    joined.length = source.size() - offset;
    std::uint8_t header[8] = {};
    std::uint32_t got = 0;
    // Set aside, it is the JUNK chunk, whatever the file holds after it.
    if (setAside && source.read(offset, header, 8, got) && got == 8)
        joined.length = std::min(joined.length, 8 + std::uint64_t{bytes::readLe32(header + 4)});
    for (std::size_t s = 0; s < second.streams.size(); ++s) {
        joined.streams += (s == 0 ? "" : ", ") + describe(second.streams[s]);
    }
    if (first.streams.size() != second.streams.size()) {
        joined.differs = decimal(second.streams.size()) + (second.streams.size() == 1 ? " stream" : " streams") +
                         " against the first's " + decimal(first.streams.size());
        return joined;
    }
    for (std::size_t s = 0; s < first.streams.size() && joined.differs.empty(); ++s) {
        const StreamInfo &a = first.streams[s], &b = second.streams[s];
        if (sameStream(a, formatBytes(source, a.formatOffset), b, formatBytes(window, b.formatOffset))) continue;
        const std::string mine = describe(a), theirs = describe(b);
        joined.differs = "stream " + decimal(s) + " is " + theirs + " against the first's " + mine +
                         (mine == theirs ? " of another configuration" : "");
    }
    joined.sameStreams = joined.differs.empty();
    return joined;
}

}  // namespace quellor::avi
