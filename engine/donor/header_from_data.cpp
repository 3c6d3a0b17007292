#include "engine/donor/header_from_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/avi/junk_chunks.h"
#include "platform/bytes/little_endian.h"
#include "platform/text/number_text.h"

namespace quellor::donor {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = StreamEvidence::Kind;
using bytes::appendLe16;
using bytes::appendLe32;
using text::decimal;

// The most of a header built from the data that is written whole, its JUNK included:
// what it writes is held in memory and in the undo record, and a 32-bit build indexes it
// by size_t. Where the data starts further in, only the headers of the JUNK chunks (and
// of LIST movi) past it are written, and the bytes they cover stay as they are.
constexpr std::uint64_t kMaxBuiltHeader = std::uint64_t{1} << 20;

std::string channels(std::uint64_t count) { return text::counted(count, "channel", "channels"); }

void putCode(Bytes& b, const char (&text)[5]) { b.insert(b.end(), text, text + 4); }
// A chunk: its id, its size, its bytes and a pad byte when odd.
void putChunk(Bytes& b, const char (&id)[5], const Bytes& data) {
    putCode(b, id);
    appendLe32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1u) b.push_back(0);
}

// A frame rate as the header's two numbers: the rates cameras and writers use exactly.
struct Rate {
    std::uint32_t scale = 1, rate = 25;
    double value() const { return double(rate) / scale; }
};

Rate asRate(double fps) {
    const Rate common[] = {{1001, 24000}, {1001, 30000}, {1001, 60000}, {2, 25}};
    for (const Rate& r : common) {
        if (std::fabs(fps / r.value() - 1.0) < 0.0005) return r;
    }
    if (std::fabs(fps - std::round(fps)) < 0.0005 * fps) return {1, static_cast<std::uint32_t>(std::lround(fps))};
    return {1000, static_cast<std::uint32_t>(std::lround(fps * 1000))};
}

// What the frame rate snaps to when it comes from the audio: the nearest rate in use
// within what the measure can tell (half a percent at the finest), or the measure itself.
double snapped(double fps, double precision) {
    const double common[] = {10, 12, 12.5, 15, 20, 23.976, 24, 25, 29.97, 30, 48, 50, 59.94, 60};
    double best = fps, nearest = std::max(0.005, precision);
    for (double c : common) {
        const double off = std::fabs(fps / c - 1.0);
        if (off < nearest) {
            best = c;
            nearest = off;
        }
    }
    return best;
}

const char* compressionOf(VideoCoding coding) {
    switch (coding) {
    case VideoCoding::Jpeg: return "MJPG";
    case VideoCoding::Mpeg4Visual: return "FMP4";
    case VideoCoding::H264: return "H264";
    case VideoCoding::Dv: return "dvsd";
    case VideoCoding::Unknown: break;
    }
    return nullptr;
}

struct AudioPlan {
    std::uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t sampleRate = 0, byteRate = 0;  // byteRate 0: varies (AAC)
    std::uint32_t scale = 1, rate = 0, sampleSize = 0;
    Bytes extra;  // after cbSize
    std::string text;
};

struct StreamPlan {
    bool video = false;
    char compression[5] = {};
    std::int32_t width = 0, height = 0;
    AudioPlan audio;
};

class Builder {
public:
    Builder(avi::ByteSource& source, const TargetProfile& target, const DataHeaderOptions& options)
        : source_(source), target_(target), options_(options) {}

    DataHeader run() {
        if (!target_.recognised) {
            result_.reasons.push_back(target_.message);
            return result_;
        }
        for (std::size_t s = 0; s < target_.streams.size(); ++s) planStream(s);
        if (!result_.reasons.empty()) return result_;
        if (!frameRate()) return result_;
        layOut();
        return result_;
    }

private:
    void refuse(std::string reason) { result_.reasons.push_back(std::move(reason)); }

    void planStream(std::size_t s) {
        const StreamEvidence& e = target_.streams[s];
        StreamPlan plan;
        if (e.kind == Kind::Video) {
            const char* code = compressionOf(e.video.coding);
            if (code == nullptr || e.video.width <= 0 || e.video.height <= 0) {
                refuse("The frames of stream " + decimal(s) +
                       " are not JPEG images, MPEG-4 or H.264 video whose picture size they give: the data does "
                       "not say how to decode them.");
                return;
            }
            plan.video = true;
            std::copy(code, code + 4, plan.compression);
            plan.width = e.video.width;
            plan.height = e.video.height;
            result_.facts.push_back("Stream " + decimal(s) + ": video, " + code + " " + std::to_string(plan.width) + "x" +
                                    std::to_string(plan.height) + ", from its frames.");
        } else if (e.kind == Kind::Audio) {
            if (!planAudio(s, e, plan.audio)) return;
            result_.facts.push_back("Stream " + decimal(s) + ": audio, " + plan.audio.text + ".");
        } else {
            refuse("Stream " + decimal(s) + (e.kind == Kind::None ? " holds no chunks" : " holds chunks of several kinds or text") +
                   ": a header cannot be built for it from the data.");
            return;
        }
        plans_.push_back(plan);
    }

    bool planAudio(std::size_t s, const StreamEvidence& e, AudioPlan& a) {
        const avi::ChunkList& list = target_.file.data[s].list;
        std::size_t first = 0;
        while (first < list.size() && list[first].size < kAudioProbeBytes) ++first;
        AudioFrameFacts facts;
        if (first < list.size()) {
            std::uint8_t head[kAudioProbeBytes] = {};
            std::uint32_t got = 0;
            if (source_.read(list[first].offset() + 8, head, kAudioProbeBytes, got) && got == kAudioProbeBytes)
                facts = describeAudioFrame(std::span<const std::uint8_t>(head, got));
        }
        if (facts.coding != AudioCoding::Unknown && facts.coding == e.audio && facts.sampleRate != 0) {
            a.sampleRate = facts.sampleRate;
            a.channels = facts.channels;
            const std::string rates = decimal(facts.sampleRate) + " Hz, " + channels(facts.channels);
            if (facts.coding == AudioCoding::Aac) {
                a.tag = 0x00FF;
                a.scale = facts.samplesPerFrame;
                a.rate = facts.sampleRate;
                a.blockAlign = static_cast<std::uint16_t>(std::min<std::uint32_t>(facts.samplesPerFrame, 0xFFFF));
                // The decoder's configuration: object type, rate index, channels.
                const unsigned config = (unsigned{facts.aacObjectType} << 11) | (unsigned{facts.aacRateIndex} << 7) |
                                        (unsigned{facts.aacChannelConfig} << 3);
                a.extra = {static_cast<std::uint8_t>(config >> 8), static_cast<std::uint8_t>(config)};
                a.text = "AAC, " + rates + ", from its frames";
                return true;
            }
            a.tag = facts.coding == AudioCoding::Ac3 ? 0x2000 : facts.layer == 3 ? 0x0055 : 0x0050;
            a.byteRate = facts.bitRate / 8;
            a.blockAlign = 1;
            a.scale = 1;
            a.rate = a.byteRate;
            a.sampleSize = 1;
            // A chunk a frame (as ffmpeg writes MPEG audio): counted in frames, each of its samples.
            const std::uint64_t frameBytes = std::uint64_t{facts.samplesPerFrame} / 8 * facts.bitRate / facts.sampleRate;
            const bool framePerChunk =
                facts.coding == AudioCoding::MpegAudio && !e.manySizes && !e.sizes.empty() &&
                std::all_of(e.sizes.begin(), e.sizes.end(),
                            [frameBytes](std::uint32_t size) { return size == frameBytes || size == frameBytes + 1; });
            if (framePerChunk) {
                a.blockAlign = static_cast<std::uint16_t>(facts.samplesPerFrame);
                a.scale = facts.samplesPerFrame;
                a.rate = facts.sampleRate;
                a.sampleSize = 0;
            }
            a.text = std::string(facts.coding == AudioCoding::Ac3 ? "AC-3" : "MPEG audio") + ", " + rates + ", " +
                     decimal(facts.bitRate / 1000) + " kbit/s, from its frames";
            return true;
        }
        if (!options_.pcm) {
            refuse("The audio of stream " + decimal(s) +
                   " does not describe itself (PCM, or a coding the check does not know): give it with --audio "
                   "RATE:CHANNELS:BITS.");
            return false;
        }
        const PcmFormat& pcm = *options_.pcm;
        a.tag = 0x0001;
        a.sampleRate = pcm.sampleRate;
        a.channels = pcm.channels;
        a.bits = pcm.bits;
        a.blockAlign = static_cast<std::uint16_t>(pcm.channels * pcm.bits / 8);
        a.byteRate = pcm.sampleRate * a.blockAlign;
        a.scale = a.blockAlign;
        a.rate = a.byteRate;
        a.sampleSize = a.blockAlign;
        if (e.sizeGcd % a.blockAlign != 0) {
            refuse("The audio chunks of stream " + decimal(s) + " are not whole blocks of " + decimal(a.blockAlign) +
                   " bytes, which --audio " + decimal(pcm.sampleRate) + ":" + decimal(pcm.channels) + ":" + decimal(pcm.bits) +
                   " gives.");
            return false;
        }
        a.text = "PCM, " + decimal(pcm.sampleRate) + " Hz, " + channels(pcm.channels) + " of " + decimal(pcm.bits) +
                 " bits, from --audio";
        return true;
    }

    // --fps, else audio whose rate is known against its bytes (or frames) per video frame.
    bool frameRate() {
        std::size_t video = plans_.size();
        for (std::size_t s = 0; s < plans_.size() && video == plans_.size(); ++s) {
            if (plans_[s].video) video = s;
        }
        if (video == plans_.size()) {
            refuse("The data holds no video stream to build a header around.");
            return false;
        }
        if (options_.fps) {
            rate_ = asRate(*options_.fps);
            result_.facts.push_back("Frame rate: " + rateText(rate_.value()) + " a second, from --fps.");
            return true;
        }
        for (std::size_t s = 0; s < plans_.size(); ++s) {
            const AudioPlan& a = plans_[s].audio;
            if (plans_[s].video || (a.byteRate == 0 && a.tag != 0x00FF)) continue;
            const RateBody body = rateBody(target_.file.data[video], target_.file.data[s]);
            if (body.frames == 0 || body.audioBytes == 0) continue;
            // Frames a chunk count their samples; other audio, its bytes.
            const double seconds = a.sampleSize == 0 ? double(body.audioChunks) * a.scale / a.rate
                                                     : double(body.audioBytes) / a.byteRate;
            // The measure is as fine as a frame and an audio chunk in the body.
            const double precision =
                1.0 / double(body.frames) + double(target_.file.data[s].maxChunkSize) / double(body.audioBytes);
            const double fps = snapped(double(body.frames) / seconds, precision);
            if (fps < 1 || fps > 1000) continue;
            rate_ = asRate(fps);
            result_.facts.push_back("Frame rate: " + rateText(rate_.value()) + " a second, from the audio of stream " +
                                    decimal(s) + " against its bytes per video frame.");
            return true;
        }
        refuse("Nothing in the data gives the frame rate: give it with --fps.");
        return false;
    }

    static std::string rateText(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        return text;
    }

    Bytes streamList(const StreamPlan& p) {
        Bytes strh;
        if (p.video) {
            putCode(strh, "vids");
            strh.insert(strh.end(), p.compression, p.compression + 4);
        } else {
            putCode(strh, "auds");
            appendLe32(strh, 0);
        }
        appendLe32(strh, 0);  // flags
        appendLe32(strh, 0);  // priority, language
        appendLe32(strh, 0);  // initial frames
        appendLe32(strh, p.video ? rate_.scale : p.audio.scale);
        appendLe32(strh, p.video ? rate_.rate : p.audio.rate);
        appendLe32(strh, 0);  // start
        appendLe32(strh, 0);  // length: the repair counts it
        appendLe32(strh, 0);  // suggested buffer size: the repair raises it
        appendLe32(strh, 0xFFFFFFFFu);
        appendLe32(strh, p.video ? 0 : p.audio.sampleSize);
        appendLe16(strh, 0);
        appendLe16(strh, 0);
        appendLe16(strh, static_cast<std::uint16_t>(p.video ? p.width : 0));
        appendLe16(strh, static_cast<std::uint16_t>(p.video ? p.height : 0));
        Bytes strf;
        if (p.video) {
            appendLe32(strf, 40);
            appendLe32(strf, static_cast<std::uint32_t>(p.width));
            appendLe32(strf, static_cast<std::uint32_t>(p.height));
            appendLe16(strf, 1);
            appendLe16(strf, 24);
            strf.insert(strf.end(), p.compression, p.compression + 4);
            appendLe32(strf, static_cast<std::uint32_t>(p.width) * static_cast<std::uint32_t>(p.height) * 3);
            strf.resize(40, 0);
        } else {
            const AudioPlan& a = p.audio;
            appendLe16(strf, a.tag);
            appendLe16(strf, a.channels);
            appendLe32(strf, a.sampleRate);
            appendLe32(strf, a.byteRate);
            appendLe16(strf, a.blockAlign);
            appendLe16(strf, a.bits);
            // PCM's format ends there; other codings say how many bytes of their own follow.
            if (a.tag != 0x0001) {
                appendLe16(strf, static_cast<std::uint16_t>(a.extra.size()));
                strf.insert(strf.end(), a.extra.begin(), a.extra.end());
            }
        }
        Bytes list;
        putCode(list, "strl");
        putChunk(list, "strh", strh);
        putChunk(list, "strf", strf);
        return list;
    }

    void layOut() {
        const StreamPlan* video = nullptr;
        for (const StreamPlan& p : plans_) {
            if (p.video && video == nullptr) video = &p;
        }
        Bytes hdrl;
        putCode(hdrl, "hdrl");
        Bytes avih;
        appendLe32(avih, static_cast<std::uint32_t>(std::lround(1e6 / rate_.value())));
        appendLe32(avih, 0);
        appendLe32(avih, 0);
        appendLe32(avih, target_.file.idx1.present() ? 0x10u : 0u);  // AVIF_HASINDEX
        appendLe32(avih, 0);  // total frames: the repair counts them
        appendLe32(avih, 0);
        appendLe32(avih, static_cast<std::uint32_t>(plans_.size()));
        appendLe32(avih, 0);
        appendLe32(avih, static_cast<std::uint32_t>(video->width));
        appendLe32(avih, static_cast<std::uint32_t>(video->height));
        avih.resize(56, 0);
        putChunk(hdrl, "avih", avih);
        for (const StreamPlan& p : plans_) putChunk(hdrl, "LIST", streamList(p));

        Bytes bytes;
        putCode(bytes, "RIFF");
        appendLe32(bytes, 0);  // the repair sets it to what the file holds
        putCode(bytes, "AVI ");
        putChunk(bytes, "LIST", hdrl);

        const avi::MoviList& movi = target_.file.movis.front();
        // Where the header and its JUNK must end: at the list, or 12 bytes before the first
        // chunk where the list header is gone, to put it back.
        const std::uint64_t end = movi.headerFound ? movi.offset : movi.offset >= 12 ? movi.offset - 12 : 0;
        const std::uint64_t room = end > bytes.size() ? end - bytes.size() : 0;
        if (end < bytes.size() || (room > 0 && room < 8) || (room & 1u) != 0) {
            refuse("The data starts at offset " + decimal(movi.offset) + ", too early for a header of " + decimal(bytes.size()) +
                   " bytes " + (movi.headerFound ? "before its LIST 'movi'" : "and a LIST 'movi' header") + ".");
            return;
        }
        // Within the first MiB the JUNK is written whole; past it only each chunk's header,
        // over bytes left as they are.
        std::uint64_t at = bytes.size();
        const auto place = [&](const Bytes& head, std::uint64_t fill) {
            if (at == bytes.size() && at + head.size() <= kMaxBuiltHeader) {
                bytes.insert(bytes.end(), head.begin(), head.end());
                bytes.resize(static_cast<std::size_t>(std::min(at + head.size() + fill, kMaxBuiltHeader)), 0);
            } else {
                result_.later.push_back({at, head});
            }
            at += head.size() + fill;
        };
        if (room > 0) {
            for (const std::uint32_t size : avi::junkSizes(room)) {
                Bytes head;
                putCode(head, "JUNK");
                appendLe32(head, size);
                place(head, size);
            }
        }
        if (!movi.headerFound) {
            result_.facts.push_back("The data at offset " + decimal(movi.offset) +
                                    " has lost its LIST 'movi' header: the header puts one back before it.");
            Bytes head;
            putCode(head, "LIST");
            appendLe32(head, static_cast<std::uint32_t>(std::min<std::uint64_t>(4 + movi.realSize, 0xFFFFFFFFu)));
            putCode(head, "movi");
            place(head, 0);
        }
        const std::uint64_t riffSize = std::min<std::uint64_t>(target_.file.fileSize - 8, 0xFFFFFFFFu);
        bytes::writeLe32(bytes.data() + 4, static_cast<std::uint32_t>(riffSize));
        result_.bytes = std::move(bytes);
        result_.built = true;
    }

    avi::ByteSource& source_;
    const TargetProfile& target_;
    const DataHeaderOptions& options_;
    DataHeader result_;
    std::vector<StreamPlan> plans_;
    Rate rate_;
};

}  // namespace

std::optional<PcmFormat> parsePcmFormat(const std::string& text) {
    unsigned long rate = 0, channels = 0, bits = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%lu:%lu:%lu%c", &rate, &channels, &bits, &tail) != 3) return std::nullopt;
    if (rate == 0 || rate > 768000 || channels == 0 || channels > 64 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return std::nullopt;
    return PcmFormat{static_cast<std::uint32_t>(rate), static_cast<std::uint16_t>(channels),
                     static_cast<std::uint16_t>(bits)};
}

std::optional<double> parseFrameRate(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double a = std::strtod(start, &end);
    if (end == start) return std::nullopt;
    double b = 1;
    if (*end == '/') {
        const char* denominator = end + 1;
        b = std::strtod(denominator, &end);
        if (end == denominator) return std::nullopt;
    }
    if (*end != '\0' || !(b > 0) || !(a / b >= 1 && a / b <= 1000)) return std::nullopt;
    return a / b;
}

DataHeader headerFromData(avi::ByteSource& source, const TargetProfile& target, const DataHeaderOptions& options) {
    return Builder(source, target, options).run();
}

}  // namespace quellor::donor
