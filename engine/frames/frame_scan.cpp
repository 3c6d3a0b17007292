#include "engine/frames/frame_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/avi/stream_time.h"
#include "engine/donor/frame_probe.h"
#include "engine/frames/cut_damaged.h"
#include "engine/frames/dense_reads.h"

namespace quellor::frames {

namespace {

using avi::AviFile;
using avi::DataChunk;

// Reads go to the system a window at a time, as blocks in flight together: large
// enough that a read costs what the bytes cost, small enough that the check meets them
// while the processor's cache still holds them.
constexpr std::uint32_t kReadBlock = std::uint32_t{256} << 10;
constexpr std::size_t kBlocksInFlight = 4;
constexpr std::size_t kCodingProbes = 8;
// A worker for each this many bytes of the file, up to kMaxWorkers: a file of a few tens
// of MB (ten seconds of 720p MPEG-4) is copied out of the cache faster side by side too.
constexpr std::uint64_t kBytesPerWorker = std::uint64_t{8} << 20;
constexpr std::size_t kMaxWorkers = 4;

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
    ChunkMerge(const AviFile& file, const std::vector<Coding>& codings, std::vector<std::size_t> next = {})
        : file_(file), next_(std::move(next)) {
        for (std::size_t s = 0; s < codings.size(); ++s) {
            if (codings[s] != Coding::Unchecked) streams_.push_back(s);
        }
        if (next_.empty()) next_.assign(file.data.size(), 0);
    }

    // Each stream's next place, to start another merge where this one stands.
    const std::vector<std::size_t>& places() const { return next_; }
    // The offset of the chunk next() gives next (kNoOffset at the end).
    std::uint64_t peek() const {
        std::uint64_t lowest = avi::kNoOffset;
        for (const std::size_t s : streams_) {
            const avi::ChunkList& list = file_.data[s].list;
            if (next_[s] < list.size()) lowest = std::min(lowest, list[next_[s]].offset());
        }
        return lowest;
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
        // What the window holds of these bytes moves to its front, and only the rest is read.
        std::uint64_t kept = 0;
        if (offset >= start_ && offset < start_ + filled_) {
            kept = start_ + filled_ - offset;
            std::memmove(bytes_.data(), bytes_.data() + (offset - start_), static_cast<std::size_t>(kept));
        }
        const std::uint64_t length = std::min<std::uint64_t>(
            size_ - offset, std::max<std::uint64_t>(count, std::uint64_t{kReadBlock} * kBlocksInFlight));
        if (bytes_.size() < length) bytes_.resize(static_cast<std::size_t>(length));
        requests_.clear();
        for (std::uint64_t done = kept; done < length; done += kReadBlock) {
            avi::ReadRequest request;
            request.offset = offset + done;
            request.buffer = bytes_.data() + done;
            request.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kReadBlock, length - done));
            requests_.push_back(request);
        }
        start_ = offset;
        filled_ = kept;
        const bool ok = requests_.empty() || source_.readMany(requests_);
        for (const avi::ReadRequest& request : requests_) {
            if (request.error != 0 || request.got != request.count) break;
            filled_ += request.got;
        }
        read_ += filled_ - kept;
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

// count * scale / rate seconds in microseconds; a time past what an int64 holds is no
// time (-1).
std::int64_t microsecondsOf(std::uint64_t count, std::uint64_t scale, std::uint64_t rate) {
    const std::optional<std::uint64_t> micros = avi::streamMicroseconds(count, scale, rate);
    if (!micros || *micros > static_cast<std::uint64_t>(INT64_MAX)) return -1;
    return static_cast<std::int64_t>(*micros);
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

namespace {

// A part of the file's chunks, checked by one worker: where each stream's list stands
// at its start, and the offset of the first chunk past it.
struct Segment {
    std::vector<std::size_t> next;
    std::vector<std::uint64_t> bytesBefore;
    std::uint64_t end = avi::kNoOffset;
};

// Parts of about equal bytes, cut between chunks: one for each worker.
std::vector<Segment> segments(const AviFile& file, const std::vector<Coding>& codings, std::size_t parts) {
    std::uint64_t total = 0;
    {
        ChunkMerge merge(file, codings);
        for (std::size_t s = 0, i = 0; merge.next(s, i);) total += file.data[s].list[i].size;
    }
    std::vector<Segment> out(1);
    out[0].next.assign(file.data.size(), 0);
    out[0].bytesBefore.assign(file.data.size(), 0);
    ChunkMerge merge(file, codings);
    std::vector<std::uint64_t> bytesBefore(file.data.size(), 0);
    std::uint64_t done = 0;
    for (std::size_t s = 0, i = 0; out.size() < parts && merge.next(s, i);) {
        done += file.data[s].list[i].size;
        bytesBefore[s] += file.data[s].list[i].size;
        if (done * parts < total * out.size() || merge.peek() == avi::kNoOffset) continue;
        out.back().end = merge.peek();
        out.push_back({merge.places(), bytesBefore, avi::kNoOffset});
    }
    return out;
}

struct Checker {
    const AviFile& file;
    const std::vector<Coding>& codings;
    const std::vector<std::size_t>& row;
    std::atomic<std::uint64_t>& done;

    // Checks one part through its own source into `part` (its streams as the report's).
    void run(avi::ByteSource& source, const Segment& segment, FrameReport& part, const avi::ReadOptions* progress) const {
        std::vector<std::uint64_t> bytesBefore = segment.bytesBefore;
        ChunkMerge merge(file, codings, segment.next);
        Window window(source);
        std::uint64_t unreported = 0;
        for (std::size_t s = 0, i = 0; merge.peek() < segment.end && merge.next(s, i);) {
            const DataChunk& chunk = file.data[s].list[i];
            const std::uint64_t payload = chunk.offset() + 8;
            const std::uint64_t before = bytesBefore[s];
            bytesBefore[s] += chunk.size;
            if (chunk.size == 0) continue;
            const std::uint8_t* bytes = window.at(payload, chunk.size);
            if (bytes == nullptr) {
                if (window.error() != 0) {
                    part.readFailed = true;
                    part.readError = window.error();
                    break;
                }
                continue;  // cut short by the end of the file: the structure's report says so
            }
            StreamFrames& counts = part.streams[row[s]];
            ++counts.checked;
            FrameFinding finding = checkFrame(codings[s], {bytes, chunk.size}, payload);
            if (finding.damaged) {
                ++counts.damaged;
                ++part.damagedCount;
                if (part.damaged.size() < kMaxDamagedFrames) {
                    part.damaged.push_back(
                        {s, i, chunk.offset(), chunk.size, frameMicroseconds(file, s, i, before), std::move(finding)});
                }
            }
            unreported += chunk.size;
            if (unreported >= (std::uint64_t{64} << 20)) {
                done += unreported;
                unreported = 0;
                if (progress != nullptr && progress->progress) progress->progress(done.load(), source.size());
            }
        }
        done += unreported;
        part.bytesRead = window.bytesRead();
    }
};

}  // namespace

FrameReport checkFrames(avi::ByteSource& source, const AviFile& file, const avi::ReadOptions& options) {
    avi::ByteSource* one[] = {&source};
    return checkFrames(one, file, options);
}

FrameReport checkFrames(std::span<avi::ByteSource* const> sources, const AviFile& file,
                        const avi::ReadOptions& options) {
    FrameReport report;
    report.checked = true;
    report.incomplete = file.chunkListCapped;
    const std::vector<Coding> codings = streamCodings(*sources.front(), file);
    std::vector<std::size_t> row(codings.size(), 0);
    for (std::size_t s = 0; s < codings.size(); ++s) {
        if (codings[s] == Coding::Unchecked) continue;
        row[s] = report.streams.size();
        report.streams.push_back({s, codings[s], 0, 0});
    }
    const std::vector<Segment> parts = segments(file, codings, sources.size());
    std::vector<FrameReport> results(parts.size());
    for (FrameReport& part : results) part.streams = report.streams;
    std::atomic<std::uint64_t> done{0};
    const Checker checker{file, codings, row, done};
    // The first part on this thread (it alone tells the progress), the others beside it.
    std::vector<std::thread> workers;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        workers.emplace_back([&checker, &parts, &results, &sources, k] { checker.run(*sources[k], parts[k], results[k], nullptr); });
    }
    checker.run(*sources.front(), parts.front(), results.front(), &options);
    for (std::thread& worker : workers) worker.join();
    for (const FrameReport& part : results) {
        for (std::size_t k = 0; k < report.streams.size(); ++k) {
            report.streams[k].checked += part.streams[k].checked;
            report.streams[k].damaged += part.streams[k].damaged;
        }
        report.damagedCount += part.damagedCount;
        for (const DamagedFrame& frame : part.damaged) {
            if (report.damaged.size() < kMaxDamagedFrames) report.damaged.push_back(frame);
        }
        if (part.readFailed && !report.readFailed) {
            report.readFailed = true;
            report.readError = part.readError;
        }
        report.bytesRead += part.bytesRead;
    }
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
    InspectedFrames result;
    {
        avi::FileSource source(path);
        if (!source.isOpen()) return {avi::inspectFile(path, options), {}};
        // Every byte is read after the walk anyway: where its headers stand a few KiB
        // apart, the walk reads the file in blocks rather than a read for each header.
        DenseReads blocks(source);
        result.file = avi::readAvi(blocks, path, options);
        source.close();
    }
    // The frames are read in parts side by side, each through a handle of its own read
    // one large read after another: copying bytes out of the system's cache and looking
    // through them both take a processor, and reads in flight together would wait on
    // one another's turn. Each part is read from its start to its end, which the system
    // is told: the structure's walk has left a page of the cache at every chunk header,
    // and the cache is then better read anew in large pieces than filled around them.
    const std::size_t parts = std::clamp<std::size_t>(
        static_cast<std::size_t>(result.file.fileSize / kBytesPerWorker), 1,
        std::min<std::size_t>(kMaxWorkers, std::max(1u, std::thread::hardware_concurrency())));
    FileApi& files = systemFileApi();
    std::vector<FileHandle> handles;
    std::vector<std::unique_ptr<avi::FileSource>> sources;
    std::vector<avi::ByteSource*> readers;
    DWORD error = 0;
    while (readers.size() < parts) {
        const HANDLE handle =
            openDiskFile(path, GENERIC_READ, FILE_SHARE_READ, error, files, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
        if (handle == INVALID_HANDLE_VALUE) break;
        handles.emplace_back(files, handle);
        sources.push_back(std::make_unique<avi::FileSource>(files, handle));
        readers.push_back(sources.back().get());
    }
    if (readers.empty()) {
        result.frames.checked = true;
        result.frames.readFailed = true;
        result.frames.readError = error;
        return result;
    }
    result.frames = checkFrames(readers, result.file, options);
    markCuts(*readers.front(), result.file, result.frames);
    sources.clear();
    for (FileHandle& handle : handles) handle.close();
    return result;
}

}  // namespace quellor::frames
