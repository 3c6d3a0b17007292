#include "engine/donor/fit_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <tuple>

#include "engine/avi/avi_reader.h"
#include "engine/avi/kept_reads.h"
#include "engine/avi/writer_quirks.h"
#include "engine/files/system_error.h"
#include "engine/header_commands.h"
#include "platform/bytes/little_endian.h"
#include "platform/text/number_text.h"

namespace quellor::donor {

namespace {

using Kind = StreamEvidence::Kind;


using text::decimal;

std::string upper(const FourCC& code) {
    std::string text = avi::fourCCText(code);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What a compression code says the frames are.
enum class Family { Jpeg, Mpeg4Visual, H264, Dv, Uncompressed, Other, Unknown };

Family familyOf(const FourCC& compression) {
    const std::string name = upper(compression);
    const auto any = [&name](std::initializer_list<const char*> list) {
        return std::any_of(list.begin(), list.end(), [&name](const char* c) { return name == c; });
    };
    if (name == std::string(4, '\0') || any({"DIB ", "RGB ", "RAW "})) return Family::Uncompressed;
    if (any({"MJPG", "AVRN", "AVDJ", "JPEG", "JPGL", "DMB1", "MJPA", "MJPB"})) return Family::Jpeg;
    if (any({"FMP4", "XVID", "DIVX", "DX50", "MP4V", "M4S2", "MP4S", "3IV2", "XVIX", "RMP4", "SEDG", "UMP4"}))
        return Family::Mpeg4Visual;
    if (any({"H264", "X264", "AVC1", "DAVC", "VSSH", "AVC "})) return Family::H264;
    if (any({"DVSD", "DV25", "DVCP", "DVPP", "CDVC"})) return Family::Dv;
    if (any({"DIV3", "DIV4", "MP43", "MP42", "MP41", "WMV1", "WMV2", "WMV3", "HFYU", "FFVH", "FFV1", "CVID",
             "MSVC", "IV50", "IV41", "MJ2C", "VP80", "VP90", "THEO", "HEVC", "H265", "HVC1", "MPG2"}))
        return Family::Other;
    return Family::Unknown;
}

const char* codingName(VideoCoding coding) {
    switch (coding) {
    case VideoCoding::Jpeg: return "JPEG images";
    case VideoCoding::Mpeg4Visual: return "MPEG-4 video";
    case VideoCoding::H264: return "H.264 video";
    case VideoCoding::Dv: return "DV video";
    case VideoCoding::Unknown: break;
    }
    return "of an unknown coding";
}

bool familyIs(Family family, VideoCoding coding) {
    return (family == Family::Jpeg && coding == VideoCoding::Jpeg) ||
           (family == Family::Mpeg4Visual && coding == VideoCoding::Mpeg4Visual) ||
           (family == Family::H264 && coding == VideoCoding::H264) || (family == Family::Dv && coding == VideoCoding::Dv);
}

const char* audioName(AudioCoding coding) {
    switch (coding) {
    case AudioCoding::MpegAudio: return "MPEG audio frames";
    case AudioCoding::Aac: return "AAC frames";
    case AudioCoding::Ac3: return "AC-3 frames";
    case AudioCoding::Unknown: break;
    }
    return "of an unknown coding";
}

bool tagFits(AudioCoding coding, std::uint16_t tag) {
    switch (coding) {
    case AudioCoding::MpegAudio: return tag == 0x50 || tag == 0x55;
    case AudioCoding::Aac: return tag == 0xFF || tag == 0x1600 || tag == 0x1601 || tag == 0x706D || tag == 0x4143 ||
                                  tag == 0xA106;
    case AudioCoding::Ac3: return tag == 0x2000;
    case AudioCoding::Unknown: break;
    }
    return true;
}

std::string tagText(std::uint16_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", tag);
    std::string name = text;
    switch (tag) {
    case 0x0001: return name + " (PCM)";
    case 0x0003: return name + " (float PCM)";
    case 0x0006: return name + " (A-law)";
    case 0x0007: return name + " (mu-law)";
    case 0x0050: return name + " (MPEG audio)";
    case 0x0055: return name + " (MP3)";
    case 0x00FF: return name + " (AAC)";
    case 0x2000: return name + " (AC-3)";
    default: return name;
    }
}

// Formats whose every block holds the same number of samples, and whose bytes per second are exact.
bool fixedSizeAudio(const avi::StreamInfo& stream) {
    const std::uint16_t tag = stream.audio.formatTag;
    return tag == 0x0001 || tag == 0x0003 || tag == 0x0006 || tag == 0x0007 ||
           (tag == 0xFFFE && stream.header.sampleSize.value != 0);
}

// "25", "29.97", "12.5".
std::string rateText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Video: return "video";
    case Kind::Audio: return "audio";
    case Kind::Text: return "text";
    case Kind::Mixed: return "mixed";
    case Kind::None: break;
    }
    return "no";
}

Kind headerKind(const avi::StreamInfo& stream) {
    if (avi::isVideo(stream)) return Kind::Video;
    if (avi::isAudio(stream)) return Kind::Audio;
    if (stream.header.type == avi::makeFourCC("txts")) return Kind::Text;
    return Kind::None;
}

// The donor's stream that stands for the target's stream s: the same number unless the
// check matched them in another order.
std::size_t donorIndex(std::span<const std::size_t> order, std::size_t s) { return s < order.size() ? order[s] : s; }

class Checker {
public:
    Checker(const avi::AviFile& donor, const TargetProfile& target) : donor_(donor), target_(target) {}

    FitResult run() {
        if (!target_.recognised) {
            result_.fit = Fit::Undecided;
            result_.findings.push_back({target_.code, target_.message});
            return result_;
        }
        if (donorUsable()) {
            checkLayout();
            checkStreams();
            checkKeepsOwnFormats();
            checkOpenDml();
            checkLength();
        }
        std::stable_partition(result_.findings.begin(), result_.findings.end(),
                              [](const Finding& f) { return f.severity() == Severity::Misfit; });
        if (result_.findings.empty()) result_.fit = Fit::Fits;
        else if (result_.findings.front().severity() == Severity::Misfit) result_.fit = Fit::DoesNotFit;
        else result_.fit = Fit::FitsWithWarnings;
        return result_;
    }

    // Which of the target's streams its own header describes rightly: of the data's
    // kind, with the coding, picture size, blocks and rates the data shows.
    std::vector<bool> streamsDescribed() {
        std::vector<bool> described(target_.streams.size(), false);
        for (std::size_t s = 0; s < target_.streams.size() && s < donor_.streams.size(); ++s) {
            const avi::StreamInfo& header = donor_.streams[s];
            const Kind kind = headerKind(header);
            if (kind != target_.streams[s].kind || (kind != Kind::Video && kind != Kind::Audio)) continue;
            if (kind == Kind::Video ? !header.hasVideoFormat : !header.hasAudioFormat) continue;
            const std::size_t before = result_.findings.size();
            if (kind == Kind::Video) checkVideo(s, header, target_.streams[s]);
            else checkAudio(s, header, target_.streams[s]);
            described[s] = std::none_of(result_.findings.begin() + static_cast<std::ptrdiff_t>(before),
                                        result_.findings.end(), [](const Finding& f) { return f.severity() == Severity::Misfit; });
        }
        return described;
    }

private:
    // A stream the target's own header describes rightly keeps its format: a donor that
    // would make PCM 44.1 kHz into 48 kHz of another coding is no donor for it.
    void checkKeepsOwnFormats() {
        const avi::AviFile& own = target_.file;
        if (own.hdrlOffset != 12 || own.streams.empty() || &own == &donor_) return;
        const std::vector<bool> described = Checker(own, target_).streamsDescribed();
        for (std::size_t s = 0; s < described.size(); ++s) {
            const avi::StreamInfo* header = donorStream(s);
            const bool alreadyFound = std::find(judged_.begin(), judged_.end(), s) != judged_.end();
            if (!described[s] || header == nullptr || alreadyFound) continue;
            const avi::StreamInfo& mine = own.streams[s];
            std::string was, would;
            // Codes of one coding (XVID, FMP4, DIVX) name the same format to a decoder.
            const Family family = familyOf(mine.video.compression);
            const bool otherCoding = family == Family::Unknown || family == Family::Other
                                         ? upper(mine.video.compression) != upper(header->video.compression)
                                         : family != familyOf(header->video.compression);
            if (avi::isVideo(mine) && header->hasVideoFormat &&
                (otherCoding || mine.video.width != header->video.width ||
                 std::abs(mine.video.height) != std::abs(header->video.height))) {
                was = avi::quotedFourCC(mine.video.compression) + " " + std::to_string(mine.video.width) + "x" +
                      std::to_string(std::abs(mine.video.height));
                would = avi::quotedFourCC(header->video.compression) + " " + std::to_string(header->video.width) + "x" +
                        std::to_string(std::abs(header->video.height));
            }
            const auto audioText = [](const avi::AudioFormat& a) {
                return "format " + tagText(a.formatTag) + ", " + decimal(a.samplesPerSec) + " Hz, " + decimal(a.channels) +
                       " channels of " + decimal(a.bitsPerSample) + " bits";
            };
            if (avi::isAudio(mine) && header->hasAudioFormat &&
                (mine.audio.formatTag != header->audio.formatTag || mine.audio.channels != header->audio.channels ||
                 mine.audio.samplesPerSec != header->audio.samplesPerSec ||
                 mine.audio.bitsPerSample != header->audio.bitsPerSample)) {
                was = audioText(mine.audio);
                would = audioText(header->audio);
            }
            if (was.empty()) continue;
            find(FindingCode::ChangesFormat, "The target's own header describes stream " + decimal(s) + " rightly (" + was +
                                         "); the donor's would make it " + would + ".");
        }
    }

    void find(FindingCode code, std::string message) { result_.findings.push_back({code, std::move(message)}); }

    // Whether the donor has a header a copy can transplant and the rest can be compared with.
    bool donorUsable() {
        if (donor_.openFailed || donor_.readFailed) {
            find(FindingCode::DonorUnreadable, "The donor cannot be " + std::string(donor_.openFailed ? "opened" : "read") +
                                           ": " + systemErrorText(donor_.readError) + ".");
            return false;
        }
        const char* damage = nullptr;
        std::string at;
        if (!donor_.riffAtStart) damage = "The donor does not start with a RIFF 'AVI ' header.";
        else if (donor_.hdrlOffset != 12) damage = "The donor's first chunk is not LIST 'hdrl'.";
        else if (20 + std::uint64_t{donor_.hdrlSize.value} > donor_.fileSize)
            damage = "The donor's header list runs past the end of the file.";
        else if (!donor_.damaged.empty()) at = "The donor's header is damaged at offset " + decimal(donor_.damaged.front().offset) + ".";
        else if (donor_.mainHeader.offset == avi::kNoOffset) damage = "The donor's header has no main header ('avih').";
        else if (donor_.streams.empty()) damage = "The donor's header describes no stream.";
        for (std::size_t s = 0; damage == nullptr && at.empty() && s < donor_.streams.size(); ++s) {
            if (donor_.streams[s].header.offset == avi::kNoOffset) {
                at = "Stream " + decimal(s) + " of the donor's header has no stream header ('strh').";
            }
        }
        if (damage != nullptr || !at.empty()) {
            find(FindingCode::DonorHeaderDamaged, damage != nullptr ? damage : at);
            return false;
        }
        if (donor_.headerLength < 0 || donor_.headerLength > kMaxHeaderLength) {
            find(FindingCode::HeaderOutOfRange, "The donor's header is " + std::to_string(donor_.headerLength) +
                                              " bytes long, more than the " + decimal(kMaxHeaderLength) +
                                              " bytes a copy transplants.");
            return false;
        }
        return true;
    }

    // Where the donor's header would end in the target, against the target's chunks.
    void checkLayout() {
        const auto written = static_cast<std::uint64_t>(donor_.headerLength);
        const std::uint64_t end = 20 + std::uint64_t{donor_.hdrlSize.value} + (donor_.hdrlSize.value & 1u);
        const std::uint64_t data = target_.dataStart;
        if (written > data) {
            find(FindingCode::OverwritesData, "The donor's header is " + decimal(written) + " bytes long and would overwrite " +
                                          decimal(written - data) + " bytes of the target's data from offset " + decimal(data) + ".");
            return;
        }
        if (end > data) {
            find(FindingCode::OverwritesData, "The donor's header list would end at offset " + decimal(end) +
                                          ", past the start of the target's data at offset " + decimal(data) + ".");
            return;
        }
        std::uint64_t next = data;
        for (const avi::TreeNode& node : target_.file.tree) {
            if (node.depth != 1 || node.offset >= data) continue;
            if (node.offset >= end) next = std::min(next, node.offset);
            const bool header = node.id == avi::makeFourCC("JUNK") ||
                                (node.isList && (node.listType == avi::makeFourCC("hdrl") ||
                                                 node.listType == avi::makeFourCC("strl") ||
                                                 node.listType == avi::makeFourCC("odml")));
            if (node.offset > 12 && node.offset < end && !header) {
                std::string name = avi::fourCCText(node.id);
                if (node.isList) name += " " + avi::quotedFourCC(node.listType);
                find(FindingCode::OverwritesChunk, "The donor's header would overwrite the target's " + name +
                                             " chunk at offset " + decimal(node.offset) + ".");
            }
        }
        const std::uint64_t gap = next - end;
        // The donor's data starts where the target's does, after a header of the same
        // size: a clip of the same writer and settings.
        const avi::AviFile& own = target_.file;
        result_.sameLayout = donor_.headerDataList == data &&
                             (own.hdrlOffset != 12 || own.hdrlSize.value == donor_.hdrlSize.value);
        if (gap == 0) return;
        if (gap < 8) {
            find(FindingCode::GapTooSmall, "The donor's header would end at offset " + decimal(end) + ", " + decimal(gap) +
                                        " bytes before the target's next chunk: too few for a JUNK chunk to cover.");
        } else {
            find(FindingCode::LeavesGap, "The donor's header would end at offset " + decimal(end) + ", " + decimal(gap) +
                                   " bytes before the target's next chunk; `quellor-cli repair` covers them with a "
                                   "JUNK chunk.");
        }
    }

    // The donor's stream that describes each of the target's: the same number, or, where
    // the kinds stand in another order (writers number streams as they start), the
    // donor's streams of each kind in their own order.
    void matchStreams() {
        const std::size_t count = std::max(donor_.streams.size(), target_.streams.size());
        order_.resize(count);
        for (std::size_t s = 0; s < count; ++s) order_[s] = s;
        if (donor_.streams.size() != target_.streams.size() || donor_.streams.size() < 2) return;
        std::vector<std::size_t> order;
        std::vector<bool> used(donor_.streams.size(), false);
        for (const StreamEvidence& data : target_.streams) {
            if (data.kind == Kind::None || data.kind == Kind::Mixed) return;
            std::size_t pick = donor_.streams.size();
            for (std::size_t d = 0; d < donor_.streams.size() && pick == donor_.streams.size(); ++d) {
                if (!used[d] && headerKind(donor_.streams[d]) == data.kind) pick = d;
            }
            if (pick == donor_.streams.size()) return;
            used[pick] = true;
            order.push_back(pick);
        }
        if (order == order_) return;
        order_ = order;
        result_.streamOrder = order;
        std::string kinds;
        for (std::size_t s = 0; s < order.size(); ++s) {
            kinds += (s == 0 ? "" : s + 1 == order.size() ? " and " : ", ") + std::string("stream ") + decimal(s) +
                     " is the donor's " + decimal(order[s]);
        }
        find(FindingCode::StreamsReordered, "The donor's header describes the target's streams in another order (" + kinds +
                                      "): a rescue or `copy --repair` writes them in the data's order.");
    }

    const avi::StreamInfo* donorStream(std::size_t s) const {
        const std::size_t d = donorIndex(order_, s);
        return d < donor_.streams.size() ? &donor_.streams[d] : nullptr;
    }

    void checkStreams() {
        matchStreams();
        const std::size_t count = std::max(donor_.streams.size(), target_.streams.size());
        for (std::size_t s = 0; s < count; ++s) {
            const StreamEvidence* data = s < target_.streams.size() && target_.streams[s].kind != Kind::None
                                             ? &target_.streams[s]
                                             : nullptr;
            const avi::StreamInfo* header = donorStream(s);
            if (header == nullptr) {
                if (data != nullptr) {
                    find(FindingCode::StreamMissing, "The target's data holds " + std::string(kindName(data->kind)) +
                                                 " chunks of stream " + decimal(s) + " ('" + data->chunkId +
                                                 "'), a stream the donor's header lacks.");
                }
                continue;
            }
            const Kind kind = headerKind(*header);
            if (data == nullptr) {
                find(FindingCode::StreamExtra, "The donor's header describes stream " + decimal(s) + " (" +
                                           avi::quotedFourCC(header->header.type) +
                                           "), of which the target's data holds no chunks.");
                continue;
            }
            if (data->kind == Kind::Mixed) continue;
            if (kind != data->kind) {
                find(FindingCode::StreamKind, "Stream " + decimal(s) + " of the target's data is " + kindName(data->kind) + " ('" +
                                          data->chunkId + "'); the donor's header says " +
                                          avi::quotedFourCC(header->header.type) + ".");
                continue;
            }
            const std::size_t before = result_.findings.size();
            if (kind == Kind::Video) checkVideo(s, *header, *data);
            if (kind == Kind::Audio) checkAudio(s, *header, *data);
            if (result_.findings.size() > before) judged_.push_back(s);
        }
    }

    void checkVideo(std::size_t s, const avi::StreamInfo& header, const StreamEvidence& data) {
        const FourCC compression = header.hasVideoFormat ? header.video.compression : header.header.handler;
        const std::string code = avi::quotedFourCC(compression);
        const Family family = familyOf(compression);
        const VideoCoding coding = data.video.coding;
        const std::string frames = s == 0 ? "The target's frames" : "The target's frames of stream " + decimal(s);
        if (coding != VideoCoding::Unknown) {
            if (family == Family::Unknown) {
                find(FindingCode::VideoCodingUnknown, frames + " are " + codingName(coding) + "; the donor's header says " +
                                                 code + ", a compression this check does not know.");
                return;
            }
            if (!familyIs(family, coding)) {
                find(FindingCode::VideoCoding, frames + " are " + codingName(coding) + "; the donor's header says " + code + ".");
                return;
            }
            const std::int32_t width = header.video.width, height = std::abs(header.video.height);
            if (header.hasVideoFormat && data.video.width > 0 && data.video.height > 0 &&
                (data.video.width != width || data.video.height != height)) {
                find(FindingCode::FrameSize, frames + " are " + std::to_string(data.video.width) + "x" +
                                         std::to_string(data.video.height) + "; the donor's header says " +
                                         std::to_string(width) + "x" + std::to_string(height) + ".");
            }
            return;
        }
        if (data.framesProbed == 0) return;
        if (family == Family::Uncompressed && header.hasVideoFormat) {
            checkUncompressed(frames, header, data);
        } else if (family == Family::Jpeg || family == Family::Mpeg4Visual || family == Family::Dv) {
            // Every frame of these codings starts with what the probe recognises.
            const char* kind = family == Family::Jpeg ? "JPEG images" : family == Family::Dv ? "DV frames" : "MPEG-4 video frames";
            find(FindingCode::VideoCoding, frames + " do not start as " + std::string(kind) +
                                       " do, which the donor's header (" + code + ") says they are.");
        }
    }

    // Uncompressed frames are exactly as large as the picture.
    void checkUncompressed(const std::string& frames, const avi::StreamInfo& header, const StreamEvidence& data) {
        const std::int64_t width = header.video.width, height = std::abs(std::int64_t{header.video.height});
        const std::int64_t stride = (width * header.video.bitCount + 31) / 32 * 4;
        const std::int64_t expected = stride * height;
        for (std::uint32_t size : data.sizes) {
            if (size == expected) continue;
            find(FindingCode::FrameSize, frames + " hold " + decimal(size) + " bytes; the donor's header describes uncompressed " +
                                     std::to_string(width) + "x" + std::to_string(height) + " frames of " +
                                     decimal(header.video.bitCount) + " bits, " + std::to_string(expected) + " bytes each.");
            return;
        }
    }

    void checkAudio(std::size_t s, const avi::StreamInfo& header, const StreamEvidence& data) {
        if (!header.hasAudioFormat) return;
        const std::string chunks = "The target's audio chunks of stream " + decimal(s);
        const std::uint16_t tag = header.audio.formatTag;
        if (data.audio != AudioCoding::Unknown && tag != 0xFFFE && !tagFits(data.audio, tag)) {
            find(FindingCode::AudioCoding, chunks + " are " + audioName(data.audio) + "; the donor's header says format " +
                                       tagText(tag) + ".");
            return;
        }
        const bool fixed = fixedSizeAudio(header);
        const std::uint32_t block = header.audio.blockAlign;
        if (fixed && block == 0) {
            find(FindingCode::AudioBlock, "The donor's header gives audio stream " + decimal(s) + " a block size of 0 bytes.");
            return;
        }
        if (fixed && data.sizeGcd % block != 0) {
            std::uint32_t odd = data.sizeGcd;
            for (std::uint32_t size : data.sizes) {
                if (size % block != 0) {
                    odd = size;
                    break;
                }
            }
            find(FindingCode::AudioBlock, chunks + " are not whole blocks of the donor's " + decimal(block) + " bytes (" +
                                      decimal(header.audio.channels) + " channels of " + decimal(header.audio.bitsPerSample) +
                                      " bits): one holds " + decimal(odd) + " bytes.");
            return;
        }
        checkAudioRate(s, header, fixed);
    }

    // Audio bytes per video frame in the target's data against the donor's two rates:
    // one of them is wrong when they disagree by more than the interleave explains.
    // Judged over the body of the data, where both streams run: a live capture starts
    // with audio alone, a zeroed start may have taken only audio, and a recording cut
    // short ends with one stream ahead.
    void checkAudioRate(std::size_t s, const avi::StreamInfo& header, bool fixed) {
        const std::size_t v = firstVideo();
        if (v == kNone || header.audio.avgBytesPerSec == 0) return;
        const avi::StreamInfo& video = *donorStream(v);
        const avi::StreamData& frames = target_.file.data[v];
        const avi::StreamData& audio = target_.file.data[s];
        if (video.header.rate.value == 0 || video.header.scale.value == 0 || frames.chunks == 0 || audio.bytes == 0) return;
        const RateBody body = rateBody(frames, audio);
        const double fps = double(video.header.rate.value) / video.header.scale.value;
        const double observed = double(body.audioBytes) / double(body.frames);
        const double expected = header.audio.avgBytesPerSec / fps;
        const double difference = std::fabs(observed / expected - 1.0);
        // Another frame rate or sample rate is 4% off at the least (24 against 25 frames
        // a second); less than that, beyond what the interleave explains, is a capture's
        // clocks drifting apart or a stream that dropped a few chunks.
        constexpr double kSkew = 0.035;
        double slack = 0.5;  // compressed audio's rate is nominal
        if (fixed) slack = 0.02 + double(audio.maxChunkSize) / double(body.audioBytes) + 1.0 / double(body.frames);
        if (difference <= slack) return;
        const std::string text = "The target's data holds " + rateText(observed) + " bytes of audio stream " + decimal(s) +
                                 " per video frame; the donor's header (" + rateText(fps) + " frames a second, " +
                                 decimal(header.audio.avgBytesPerSec) + " audio bytes a second) gives " + rateText(expected);
        if (fixed && difference <= std::max(slack, kSkew)) {
            find(FindingCode::AudioRateSkewed, text + ", within what a live capture's drift explains.");
            return;
        }
        find(FindingCode::AudioRate, text + ": its frame rate or audio rate does not fit.");
    }

    void checkOpenDml() {
        const bool indexed = std::any_of(donor_.streams.begin(), donor_.streams.end(),
                                         [](const avi::StreamInfo& s) { return s.superIndex.present(); });
        const std::size_t riffs = target_.file.riffs.size();
        if (!indexed) {
            if (riffs > 1) {
                find(FindingCode::OdmlIndexMissing, "The target's data spans " + decimal(riffs) +
                                               " RIFF segments; the donor's header has no OpenDML index, so readers "
                                               "that follow the index stop after the first.");
            }
            return;
        }
        for (std::size_t s = 0; s < donor_.streams.size() && s < target_.file.data.size(); ++s) {
            const avi::SuperIndex& index = donorStream(s)->superIndex;
            const std::size_t segments = target_.file.data[s].standardIndexes.size();
            if (index.present() && index.capacity < segments) {
                find(FindingCode::OdmlIndexSmall, "The donor's OpenDML index of stream " + decimal(s) + " has room for " +
                                             decimal(index.capacity) + " segments; the target's data has " + decimal(segments) + ".");
            }
        }
    }

    void checkLength() {
        const std::vector<std::optional<std::uint64_t>> agreeing = agreeingLengths(donor_, target_, order_);
        std::size_t differing = kNone, count = 0;
        for (std::size_t s = 0; s < donor_.streams.size() && s < target_.file.data.size(); ++s) {
            const avi::StreamInfo& stream = *donorStream(s);
            if (stream.header.length.value == agreeing[donorIndex(order_, s)]) continue;
            ++count;
            if (differing == kNone || (avi::isVideo(stream) && !avi::isVideo(*donorStream(differing)))) differing = s;
        }
        if (differing == kNone) return;
        const avi::StreamInfo& stream = *donorStream(differing);
        const char* unit = avi::isVideo(stream) ? "frames"
                           : avi::isAudio(stream) && stream.header.sampleSize.value != 0 ? "samples"
                                                                                          : "chunks";
        std::string more;
        if (count > 1) more = " (and " + decimal(count - 1) + (count == 2 ? " more stream)" : " more streams)");
        find(FindingCode::LengthDiffers, "The donor's header claims " + decimal(stream.header.length.value) + " " + unit +
                                   " for stream " + decimal(differing) + "; the target's data holds " +
                                   decimal(avi::dataLength(stream, target_.file.data[differing])) + more +
                                   ": `quellor-cli repair` makes the header agree.");
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The first stream that is video in both the donor's header and the target's data.
    std::size_t firstVideo() const {
        for (std::size_t s = 0; s < donor_.streams.size() && s < target_.streams.size(); ++s) {
            if (avi::isVideo(*donorStream(s)) && target_.streams[s].kind == Kind::Video) return s;
        }
        return kNone;
    }

    const avi::AviFile& donor_;
    const TargetProfile& target_;
    FitResult result_;
    std::vector<std::size_t> order_;  // the donor's stream for each of the target's
    std::vector<std::size_t> judged_;  // streams whose checks found something already
};

// Positions of up to three non-empty chunks: the first, one from the middle, the last.
std::vector<std::size_t> probePositions(const avi::ChunkList& list) {
    std::vector<std::size_t> at;
    const auto firstFrom = [&list](std::size_t i) {
        while (i < list.size() && list[i].size == 0) ++i;
        return i;
    };
    for (std::size_t start : {std::size_t{0}, list.size() / 2}) {
        const std::size_t i = firstFrom(start);
        if (i < list.size() && std::find(at.begin(), at.end(), i) == at.end()) at.push_back(i);
    }
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i].size == 0) continue;
        if (std::find(at.begin(), at.end(), i) == at.end()) at.push_back(i);
        break;
    }
    return at;
}

// The frames most likely to carry the picture size, not among those probed already:
// those an index marks as key frames, the first few of them, then the largest frames,
// which in a stream of predicted frames are its key frames. A few at most.
std::vector<std::size_t> sizeCarriers(const avi::ChunkList& list, const std::vector<std::size_t>& probed) {
    constexpr std::size_t kKeyFrames = 4, kLargest = 4;
    std::vector<std::size_t> at;
    const auto fresh = [&](std::size_t i) {
        return list[i].size > 0 && std::find(probed.begin(), probed.end(), i) == probed.end() &&
               std::find(at.begin(), at.end(), i) == at.end();
    };
    for (std::size_t i = 0; i < list.size() && at.size() < kKeyFrames; ++i) {
        if ((list[i].flags & avi::DataChunk::kKeyFrame) != 0 && fresh(i)) at.push_back(i);
    }
    std::array<std::size_t, kLargest> largest{};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!fresh(i)) continue;
        std::size_t pos = kept;
        while (pos > 0 && list[largest[pos - 1]].size < list[i].size) --pos;
        if (pos >= kLargest) continue;
        for (std::size_t k = std::min(kept, kLargest - 1); k > pos; --k) largest[k] = largest[k - 1];
        largest[pos] = i;
        kept = std::min(kept + 1, kLargest);
    }
    at.insert(at.end(), largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(kept));
    return at;
}

// The first three non-empty chunks: a compressed audio stream's frames start each one.
std::vector<std::size_t> firstChunks(const avi::ChunkList& list) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < list.size() && at.size() < 3; ++i) {
        if (list[i].size > 0) at.push_back(i);
    }
    return at;
}

constexpr std::size_t kKeptSizes = 8;

Kind dataKind(const avi::StreamData& data) {
    const std::uint64_t video = avi::videoChunks(data.byKind), audio = data.byKind[2], text = data.byKind[3];
    const int kinds = (video > 0) + (audio > 0) + (text > 0);
    return kinds > 1 ? Kind::Mixed : video > 0 ? Kind::Video : audio > 0 ? Kind::Audio : text > 0 ? Kind::Text : Kind::None;
}

// The first reads examineStream makes of each stream's frames, to be made together;
// with each chunk's header (withHeaders), to see that it stands where its index says.
std::vector<avi::ByteRange> firstProbeReads(const avi::AviFile& file, bool withHeaders = false) {
    std::vector<avi::ByteRange> reads;
    for (const avi::StreamData& data : file.data) {
        const Kind kind = dataKind(data);
        if (kind != Kind::Video && kind != Kind::Audio) continue;
        const std::uint32_t head = kind == Kind::Video ? kVideoProbeBytes : kAudioProbeBytes;
        for (std::size_t i : kind == Kind::Video ? probePositions(data.list) : firstChunks(data.list)) {
            const std::uint32_t header = withHeaders ? 8 : 0;
            reads.push_back({data.list[i].offset() + 8 - header, std::min(head, data.list[i].size) + header});
        }
    }
    return reads;
}

// Whether each probed chunk's header stands where its index put it, with its stream's
// number and the size the index gave: the data taken from an index is looked at there.
bool probedHeadersStand(avi::ByteSource& source, const avi::AviFile& file) {
    for (std::size_t s = 0; s < file.data.size(); ++s) {
        const avi::StreamData& data = file.data[s];
        const Kind kind = dataKind(data);
        if (kind != Kind::Video && kind != Kind::Audio) continue;
        for (std::size_t i : kind == Kind::Video ? probePositions(data.list) : firstChunks(data.list)) {
            std::uint8_t h[8] = {};
            std::uint32_t got = 0;
            if (!source.read(data.list[i].offset(), h, sizeof h, got) || got < sizeof h) return false;
            const bool number = h[0] == '0' + s / 10 && h[1] == '0' + s % 10;
            if (!number || bytes::readLe32(h + 4) != data.list[i].size) return false;
        }
    }
    return true;
}

StreamEvidence examineStream(avi::ByteSource& source, std::size_t number, const avi::StreamData& data) {
    StreamEvidence e;
    const std::uint64_t video = avi::videoChunks(data.byKind), audio = data.byKind[2];
    e.kind = dataKind(data);
    const char* suffix = video > 0 ? (data.byKind[0] >= data.byKind[1] ? "dc" : "db") : audio > 0 ? "wb" : "tx";
    e.chunkId = std::string(1, static_cast<char>('0' + number / 10)) + static_cast<char>('0' + number % 10) + suffix;

    for (std::size_t i = 0; i < data.list.size(); ++i) {
        const std::uint32_t size = data.list[i].size;
        if (size == 0) continue;
        e.sizeGcd = std::gcd(e.sizeGcd, size);
        if (std::find(e.sizes.begin(), e.sizes.end(), size) != e.sizes.end()) continue;
        if (e.sizes.size() < kKeptSizes) e.sizes.push_back(size);
        else e.manySizes = true;
    }

    if (e.kind == Kind::Video) {
        bool disagree = false;
        const auto probe = [&](std::size_t i) {
            const VideoFrameFacts facts = probeVideoFrame(source, data.list[i].offset() + 8, data.list[i].size);
            ++e.framesProbed;
            if (facts.coding == VideoCoding::Unknown) return;
            if (e.video.coding == VideoCoding::Unknown) e.video.coding = facts.coding;
            else if (e.video.coding != facts.coding) disagree = true;
            if (e.video.width == 0 && facts.width > 0) {
                e.video.width = facts.width;
                e.video.height = facts.height;
            }
        };
        std::vector<std::size_t> probed = probePositions(data.list);
        for (std::size_t i : probed) probe(i);
        // MPEG-4 and H.264 give the picture size in key frames only, and the three frames
        // above may all be others (a zeroed start takes the first key frame with it): the
        // frames' own word outweighs any donor's, so key frames are sought until one says.
        for (std::size_t i : sizeCarriers(data.list, probed)) {
            if (disagree || e.video.width > 0) break;
            probe(i);
        }
        if (disagree) e.video = {};
    } else if (e.kind == Kind::Audio) {
        bool first = true, agree = true;
        for (std::size_t i : firstChunks(data.list)) {
            std::uint8_t head[kAudioProbeBytes] = {};
            std::uint32_t got = 0;
            const std::uint32_t want = std::min(kAudioProbeBytes, data.list[i].size);
            if (!source.read(data.list[i].offset() + 8, head, want, got)) break;
            const AudioCoding coding = probeAudioFrame(std::span<const std::uint8_t>(head, got));
            if (first) e.audio = coding;
            else if (coding != e.audio) agree = false;
            first = false;
        }
        if (!agree) e.audio = AudioCoding::Unknown;
    }
    return e;
}

}  // namespace

RateBody rateBody(const avi::StreamData& video, const avi::StreamData& audio) {
    const RateBody whole{video.chunks, audio.bytes, audio.chunks};
    if (video.list.size() != video.chunks || audio.list.size() != audio.chunks) return whole;
    if (video.firstOffset == avi::kNoOffset || audio.firstOffset == avi::kNoOffset) return whole;
    const std::uint64_t from = std::max(video.firstOffset, audio.firstOffset);
    const std::uint64_t to = std::min(video.lastOffset, audio.lastOffset);
    if (to <= from) return whole;
    RateBody body;
    for (std::size_t i = 0; i < video.list.size(); ++i) {
        const std::uint64_t at = video.list[i].offset();
        body.frames += at > from && at <= to;
    }
    for (std::size_t i = 0; i < audio.list.size(); ++i) {
        const std::uint64_t at = audio.list[i].offset();
        if (at < from || at >= to) continue;
        body.audioBytes += audio.list[i].size;
        ++body.audioChunks;
    }
    // Too short a body says less than the whole.
    if (body.frames < 8 || body.audioBytes == 0 || body.frames * 2 < video.chunks) return whole;
    return body;
}

TargetProfile examineTarget(avi::ByteSource& source, const std::string& path, const avi::ReadOptions& options) {
    TargetProfile profile;
    profile.file = avi::readAvi(source, path, options);
    const avi::AviFile& file = profile.file;
    if (file.readFailed) {
        profile.code = FindingCode::TargetUnreadable;
        profile.message = "The target cannot be read: " + systemErrorText(file.readError) + ".";
        return profile;
    }
    std::uint64_t chunks = 0;
    for (const avi::StreamData& data : file.data) chunks += data.chunks;
    if (chunks == 0 || file.movis.empty()) {
        profile.code = FindingCode::TargetUnrecognised;
        profile.message = "The target's data cannot be recognised: it holds no data chunks.";
        return profile;
    }
    for (const avi::MoviList& movi : file.movis) profile.dataStart = std::min(profile.dataStart, movi.offset);
    avi::KeptReads probes(source);
    probes.keep(firstProbeReads(file, options.dataFromIndex));
    if (options.dataFromIndex && !probedHeadersStand(probes, file)) {
        // An index that says a chunk stands where it does not: the data is walked.
        avi::ReadOptions walked = options;
        walked.dataFromIndex = false;
        return examineTarget(source, path, walked);
    }
    for (std::size_t s = 0; s < file.data.size(); ++s) profile.streams.push_back(examineStream(probes, s, file.data[s]));
    if (source.error() != 0 && !file.readFailed) {
        profile.streams.clear();
        profile.code = FindingCode::TargetUnreadable;
        profile.message = "The target cannot be read: " + systemErrorText(source.error()) + ".";
        return profile;
    }
    profile.recognised = true;
    return profile;
}

TargetProfile examineTarget(const std::string& path, const avi::ReadOptions& options, FileApi& files) {
    avi::FileSource source(path, files);
    if (!source.isOpen()) {
        TargetProfile profile;
        profile.file.path = path;
        profile.file.openFailed = true;
        profile.code = FindingCode::TargetUnreadable;
        profile.message = "The target cannot be opened: " + systemErrorText(source.error()) + ".";
        return profile;
    }
    TargetProfile profile = examineTarget(source, path, options);
    source.close();
    return profile;
}

namespace {

// The donor as the check sees it: without what differs between clips of one writer and
// settings and says nothing of a fit (their sizes, totals, buffer sizes, index entries;
// the file's size past its header list). The check is shown only this, so that what
// donorShapeKey leaves out cannot change a finding: a check that comes to need one of
// these fields takes it off this list and into the key.
avi::AviFile checkedPart(const avi::AviFile& donor) {
    avi::AviFile part;
    part.fileSize = std::min<std::uint64_t>(donor.fileSize, 21 + std::uint64_t{donor.hdrlSize.value});
    part.openFailed = donor.openFailed;
    part.readFailed = donor.readFailed;
    part.readError = donor.readError;
    part.headerLength = donor.headerLength;
    part.hasLeadingFields = donor.hasLeadingFields;
    part.riffAtStart = donor.riffAtStart;
    part.hdrlOffset = donor.hdrlOffset;
    part.hdrlSize = donor.hdrlSize;
    part.nextAfterHeader = donor.nextAfterHeader;
    part.strayHeaderChunk = donor.strayHeaderChunk;
    part.headerDataList = donor.headerDataList;
    part.mainHeader = donor.mainHeader;
    part.mainHeader.totalFrames.value = 0;
    part.mainHeader.maxBytesPerSec.value = 0;
    part.mainHeader.suggestedBufferSize.value = 0;
    part.streams = donor.streams;
    part.streamsCapped = donor.streamsCapped;
    for (avi::StreamInfo& stream : part.streams) {
        stream.header.suggestedBufferSize.value = 0;
        const avi::SuperIndex& index = stream.superIndex;
        avi::SuperIndex kept;
        kept.offset = index.offset;
        kept.chunkSize = index.chunkSize;
        kept.longsPerEntry = index.longsPerEntry;
        kept.indexSubType = index.indexSubType;
        kept.indexType = index.indexType;
        kept.chunkId = index.chunkId;
        kept.capacity = index.capacity;
        stream.superIndex = kept;
    }
    part.damaged = donor.damaged;
    part.damagedCount = donor.damagedCount;
    return part;
}

class KeyWriter {
public:
    void put(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) key_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    void put(const FourCC& code) { key_.append(code.begin(), code.end()); }
    void put(const avi::Field32& field) {
        put(field.at);
        put(std::uint64_t{field.value});
    }
    void put(const std::string& text) {
        put(text.size());
        key_ += text;
    }
    std::string take() { return std::move(key_); }

private:
    std::string key_;
};

}  // namespace

std::string donorShapeKey(const avi::AviFile& donor) {
    const avi::AviFile part = checkedPart(donor);
    KeyWriter k;
    for (std::uint64_t value : {part.fileSize, std::uint64_t{part.openFailed}, std::uint64_t{part.readFailed},
                                std::uint64_t{part.readError}, static_cast<std::uint64_t>(part.headerLength),
                                std::uint64_t{part.hasLeadingFields}, std::uint64_t{part.riffAtStart}, part.hdrlOffset,
                                part.nextAfterHeader, part.strayHeaderChunk, part.headerDataList,
                                std::uint64_t{part.streamsCapped}, part.damagedCount, part.mainHeader.offset}) {
        k.put(value);
    }
    k.put(part.hdrlSize);
    const avi::MainHeader& m = part.mainHeader;
    for (const avi::Field32* f : {&m.microSecPerFrame, &m.maxBytesPerSec, &m.paddingGranularity, &m.flags,
                                  &m.totalFrames, &m.initialFrames, &m.streams, &m.suggestedBufferSize, &m.width,
                                  &m.height}) {
        k.put(*f);
    }
    k.put(part.damaged.size());
    for (const avi::DamagedRange& range : part.damaged) {
        k.put(range.offset);
        k.put(range.length);
        k.put(static_cast<std::uint64_t>(range.where));
    }
    k.put(part.streams.size());
    for (const avi::StreamInfo& stream : part.streams) {
        const avi::StreamHeader& h = stream.header;
        k.put(stream.strlOffset);
        k.put(h.offset);
        k.put(h.type);
        k.put(h.handler);
        // The length is not part of the shape: agreeingLengths says which lengths agree.
        k.put(h.length.at);
        for (const avi::Field32* f : {&h.flags, &h.initialFrames, &h.scale, &h.rate, &h.start,
                                      &h.suggestedBufferSize, &h.quality, &h.sampleSize}) {
            k.put(*f);
        }
        k.put((std::uint64_t{stream.hasVideoFormat} << 2) | (std::uint64_t{stream.hasAudioFormat} << 1) |
              std::uint64_t{stream.hasVideoProperties});
        const avi::VideoFormat& v = stream.video;
        for (std::uint64_t value : {std::uint64_t{v.headerSize}, static_cast<std::uint64_t>(v.width),
                                    static_cast<std::uint64_t>(v.height), std::uint64_t{v.planes},
                                    std::uint64_t{v.bitCount}, std::uint64_t{v.sizeImage}}) {
            k.put(value);
        }
        k.put(v.compression);
        const avi::AudioFormat& a = stream.audio;
        for (std::uint64_t value : {std::uint64_t{a.formatTag}, std::uint64_t{a.channels}, std::uint64_t{a.samplesPerSec},
                                    std::uint64_t{a.avgBytesPerSec}, std::uint64_t{a.blockAlign},
                                    std::uint64_t{a.bitsPerSample}}) {
            k.put(value);
        }
        k.put(stream.formatOffset);
        const avi::SuperIndex& x = stream.superIndex;
        for (std::uint64_t value : {x.offset, std::uint64_t{x.chunkSize}, std::uint64_t{x.longsPerEntry},
                                    std::uint64_t{x.indexSubType}, std::uint64_t{x.indexType}, std::uint64_t{x.capacity}}) {
            k.put(value);
        }
        k.put(x.chunkId);
        k.put(stream.name);
    }
    return k.take();
}

std::vector<std::optional<std::uint64_t>> agreeingLengths(const avi::AviFile& donor, const TargetProfile& target,
                                                          std::span<const std::size_t> streamOrder) {
    std::vector<std::optional<std::uint64_t>> agreeing(donor.streams.size());
    for (std::size_t s = 0; s < donor.streams.size() && s < target.file.data.size(); ++s) {
        const std::size_t d = donorIndex(streamOrder, s);
        if (d < donor.streams.size()) agreeing[d] = avi::dataLength(donor.streams[d], target.file.data[s]);
    }
    return agreeing;
}

FitResult checkFit(const avi::AviFile& donor, const TargetProfile& target) {
    const avi::AviFile shown = checkedPart(donor);
    return Checker(shown, target).run();
}

const char* fitCode(Fit fit) {
    switch (fit) {
    case Fit::Fits: return "fits";
    case Fit::FitsWithWarnings: return "fits_with_warnings";
    case Fit::DoesNotFit: return "does_not_fit";
    case Fit::Undecided: break;
    }
    return "undecided";
}

const char* fitText(Fit fit) {
    switch (fit) {
    case Fit::Fits: return "fits";
    case Fit::FitsWithWarnings: return "fits with warnings";
    case Fit::DoesNotFit: return "does not fit";
    case Fit::Undecided: break;
    }
    return "undecided";
}

RankKey rankKey(const FitResult& result) {
    // Warnings by weight; misfits by their reasons, a donor without a usable header last.
    int score = 0;
    for (const Finding& f : result.findings) {
        const Severity severity = f.severity();
        const bool counts = severity == Severity::Misfit || (severity == Severity::Warning && result.fit != Fit::DoesNotFit);
        if (counts) score += kindOf(f.code).weight;
    }
    const bool layoutCounts = fits(result.fit);
    return RankKey(static_cast<int>(result.fit), layoutCounts && !result.sameLayout, score);
}

std::vector<std::size_t> rankCandidates(std::span<const FitResult> results) {
    std::vector<RankKey> keys;
    keys.reserve(results.size());
    for (const FitResult& result : results) keys.push_back(rankKey(result));
    std::vector<std::size_t> order(results.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

}  // namespace quellor::donor
