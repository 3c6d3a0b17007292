#include "engine/frames/frame_scan.h"

#include <algorithm>
#include <array>

#include "engine/donor/frame_probe.h"

namespace quellor::frames {

namespace {

using avi::AviFile;
using avi::DataChunk;

// Reads go to the system a window at a time, as blocks in flight together: large
// enough that a read costs what the bytes cost, small enough that the check meets them
// while the processor's cache still holds them.
constexpr std::uint32_t kReadBlock = 1u << 20;
constexpr std::size_t kBlocksInFlight = 4;
constexpr std::size_t kCodingProbes = 8;

Coding videoCoding(avi::ByteSource& source, const avi::AviFile& file, std::size_t s) {
    const avi::StreamData& data = file.data[s];
    std::array<std::size_t, 5> votes{};  // by donor::VideoCoding
    std::size_t probed = 0;
    for (std::size_t i = 0; i < data.list.size() && probed < kCodingProbes; ++i) {
        const DataChunk& chunk = data.list[i];
        if (chunk.size == 0) continue;
        ++probed;
        const donor::VideoFrameFacts facts = donor::probeVideoFrame(source, chunk.offset() + 8, chunk.size);
        ++votes[static_cast<std::size_t>(facts.coding)];
    }
    // The coding most of the first frames show: a damaged first frame does not decide it.
    const auto best = std::max_element(votes.begin() + 1, votes.end());
    if (*best == 0 || *best * 2 < probed) return Coding::Unchecked;
    switch (static_cast<donor::VideoCoding>(best - votes.begin())) {
    case donor::VideoCoding::Jpeg: return Coding::Jpeg;
    case donor::VideoCoding::Mpeg4Visual: return Coding::Mpeg4;
    case donor::VideoCoding::H264: return Coding::H264;
    case donor::VideoCoding::Dv: return Coding::Dv;
    case donor::VideoCoding::Unknown: break;
    }
    return Coding::Unchecked;
}

// The chunks of the checked streams in file order, one stream's list after another's.
class ChunkMerge {
public:
    ChunkMerge(const AviFile& file, const std::vector<Coding>& codings) : file_(file) {
        for (std::size_t s = 0; s < codings.size(); ++s) {
            if (codings[s] != Coding::Unchecked) streams_.push_back(s);
        }
        next_.assign(file.data.size(), 0);
    }

    // The next chunk: its stream and its place in that stream's list; false at the end.
    bool next(std::size_t& stream, std::size_t& index) {
        std::uint64_t lowest = avi::kNoOffset;
        for (const std::size_t s : streams_) {
            const avi::ChunkList& list = file_.data[s].list;
            if (next_[s] >= list.size()) continue;
            const std::uint64_t at = list[next_[s]].offset();
            if (at < lowest) {
                lowest = at;
                stream = s;
            }
        }
        if (lowest == avi::kNoOffset) return false;
        index = next_[stream]++;
        return true;
    }

private:
    const AviFile& file_;
    std::vector<std::size_t> streams_;
    std::vector<std::size_t> next_;
};

// The file's bytes a window at a time, each window read as blocks in flight together.
class Window {
public:
    explicit Window(avi::ByteSource& source) : source_(source), size_(source.size()) {}

    // The count bytes at offset, reading a new window from offset when the one at hand
    // does not hold them; nullptr when a read fails or the file ends first.
    const std::uint8_t* at(std::uint64_t offset, std::uint32_t count) {
        if (offset >= start_ && offset + count <= start_ + filled_) return bytes_.data() + (offset - start_);
        if (offset > size_ || size_ - offset < count) return nullptr;
        const std::uint64_t length =
            std::min<std::uint64_t>(size_ - offset, std::max<std::uint64_t>(count, std::uint64_t{kReadBlock} * kBlocksInFlight));
        if (bytes_.size() < length) bytes_.resize(static_cast<std::size_t>(length));
        requests_.clear();
        for (std::uint64_t done = 0; done < length; done += kReadBlock) {
            avi::ReadRequest request;
            request.offset = offset + done;
            request.buffer = bytes_.data() + done;
            request.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kReadBlock, length - done));
            requests_.push_back(request);
        }
        start_ = offset;
        filled_ = 0;
        const bool ok = source_.readMany(requests_);
        for (const avi::ReadRequest& request : requests_) {
            if (request.error != 0 || request.got != request.count) break;
            filled_ += request.got;
        }
        read_ += filled_;
        if (!ok) error_ = source_.error() != 0 ? source_.error() : ERROR_GEN_FAILURE;
        if (offset + count > start_ + filled_) return nullptr;
        return bytes_.data();
    }

    DWORD error() const { return error_; }
    std::uint64_t bytesRead() const { return read_; }

private:
    avi::ByteSource& source_;
    std::uint64_t size_;
    std::vector<std::uint8_t> bytes_;
    std::vector<avi::ReadRequest> requests_;
    std::uint64_t start_ = 0, filled_ = 0, read_ = 0;
    DWORD error_ = 0;
};

// count * scale / rate seconds in microseconds. Every factor comes from the file, so the
// product may pass 64 bits; the 32-bit build has no 128-bit integer, hence long double,
// and a time past what an int64 holds is no time (-1).
std::int64_t microsecondsOf(std::uint64_t count, std::uint64_t scale, std::uint64_t rate) {
    const long double micros = static_cast<long double>(count) * scale * 1000000.0L / rate;
    if (!(micros < 9.2e18L)) return -1;
    return static_cast<std::int64_t>(micros);
}

}  // namespace

std::vector<Coding> streamCodings(avi::ByteSource& source, const AviFile& file) {
    std::vector<Coding> codings(file.data.size(), Coding::Unchecked);
    for (std::size_t s = 0; s < file.data.size() && s < file.streams.size(); ++s) {
        const avi::StreamInfo& stream = file.streams[s];
        if (avi::isVideo(stream)) {
            codings[s] = videoCoding(source, file, s);
        } else if (avi::isAudio(stream) && stream.hasAudioFormat && stream.audio.formatTag == 1 &&
                   stream.audio.blockAlign != 0) {
            codings[s] = Coding::Pcm;
        }
    }
    return codings;
}

std::int64_t frameMicroseconds(const AviFile& file, std::size_t stream, std::uint64_t frame, std::uint64_t bytesBefore) {
    if (stream >= file.streams.size()) return -1;
    const avi::StreamInfo& info = file.streams[stream];
    if (avi::isAudio(info) && info.hasAudioFormat && info.audio.formatTag == 1) {
        const std::uint64_t perSecond = std::uint64_t{info.audio.blockAlign} * info.audio.samplesPerSec;
        if (perSecond == 0) return -1;
        return microsecondsOf(bytesBefore, 1, perSecond);
    }
    const std::uint64_t rate = info.header.rate.value, scale = info.header.scale.value;
    if (rate == 0 || scale == 0) return -1;
    return microsecondsOf(frame, scale, rate);
}

FrameReport checkFrames(avi::ByteSource& source, const AviFile& file, const avi::ReadOptions& options) {
    FrameReport report;
    report.checked = true;
    report.incomplete = file.chunkListCapped;
    const std::vector<Coding> codings = streamCodings(source, file);
    std::vector<std::size_t> row(codings.size(), 0);
    for (std::size_t s = 0; s < codings.size(); ++s) {
        if (codings[s] == Coding::Unchecked) continue;
        row[s] = report.streams.size();
        report.streams.push_back({s, codings[s], 0, 0});
    }
    std::vector<std::uint64_t> bytesBefore(codings.size(), 0);
    ChunkMerge merge(file, codings);
    Window window(source);
    std::uint64_t lastProgress = 0;
    std::size_t s = 0, i = 0;
    while (merge.next(s, i)) {
        const DataChunk& chunk = file.data[s].list[i];
        const std::uint64_t payload = chunk.offset() + 8;
        const std::uint64_t before = bytesBefore[s];
        bytesBefore[s] += chunk.size;
        if (chunk.size == 0) continue;
        const std::uint8_t* bytes = window.at(payload, chunk.size);
        if (bytes == nullptr) {
            if (window.error() != 0) {
                report.readFailed = true;
                report.readError = window.error();
                break;
            }
            continue;  // cut short by the end of the file: the structure's report says so
        }
        StreamFrames& counts = report.streams[row[s]];
        ++counts.checked;
        FrameFinding finding = checkFrame(codings[s], {bytes, chunk.size}, payload);
        if (finding.damaged) {
            ++counts.damaged;
            ++report.damagedCount;
            if (report.damaged.size() < kMaxDamagedFrames) {
                report.damaged.push_back(
                    {s, i, chunk.offset(), chunk.size, frameMicroseconds(file, s, i, before), std::move(finding)});
            }
        }
        if (options.progress && payload - lastProgress >= (std::uint64_t{64} << 20)) {
            lastProgress = payload;
            options.progress(payload, source.size());
        }
    }
    report.bytesRead = window.bytesRead();
    return report;
}

std::vector<DamagedPlace> FrameReport::places() const {
    // Damaged bytes that meet or lie within a chunk header of each other are one place:
    // one sector of the medium across two chunks.
    constexpr std::uint64_t kNear = 16;
    std::vector<std::size_t> order(damaged.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return damaged[a].at() < damaged[b].at(); });
    std::vector<DamagedPlace> out;
    for (const std::size_t k : order) {
        const DamagedFrame& frame = damaged[k];
        const std::uint64_t begin = frame.at(), end = begin + frame.finding.length;
        if (!out.empty() && begin <= out.back().offset + out.back().length + kNear) {
            DamagedPlace& place = out.back();
            place.length = std::max(place.offset + place.length, end) - place.offset;
            place.frames.push_back(k);
            continue;
        }
        out.push_back({begin, end - begin, {k}});
    }
    return out;
}

InspectedFrames inspectFrames(const std::string& path, const avi::ReadOptions& options) {
    avi::FileSource source(path);
    if (!source.isOpen()) return {avi::inspectFile(path, options), {}};
    InspectedFrames result;
    result.file = avi::readAvi(source, path, options);
    if (!result.file.openFailed) result.frames = checkFrames(source, result.file, options);
    source.close();
    return result;
}

}  // namespace quellor::frames
