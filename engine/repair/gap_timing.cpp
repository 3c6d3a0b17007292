#include "engine/repair/gap_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quellor::repair {

namespace {

using avi::AviFile;
using avi::ChunkList;
using avi::StreamInfo;

// Each stream's chunks about the gap, for their sizes and the lead: up to kNear before and after.
constexpr std::size_t kNear = 64;
// The first frames of a file, whose lead a writer's start (an encoder's delay, audio
// written ahead) leaves apart from the rest.
constexpr std::size_t kSettling = 8;
// Frames a side of the gap must show of the lead for it to count.
constexpr std::size_t kMinLeadFrames = 1;
// The lead as a time-interleaving writer's timestamps give it is exact; this is the
// least doubt left to it (rounding, a writer's own rounding of its times).
constexpr double kLeadFloor = 0.00025;
// The counts tried about the one the bytes alone give, in their doubts.
constexpr double kTriedDoubts = 4.0;
constexpr std::uint64_t kMaxTried = 4096;
constexpr double kBrokenRhythm = 16;

std::uint64_t padded(std::uint64_t size) { return size + (size & 1u); }

// The first chunk at or after offset.
std::size_t lowerChunk(const ChunkList& list, std::uint64_t offset) {
    std::size_t lo = 0, hi = list.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (list[mid].offset() < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// How readers time a stream's chunks: by their bytes where the header gives a sample
// size (PCM, audio of a constant bit rate), else each chunk one tick of scale / rate (a
// video frame; an MP3 or AC-3 frame of audio written one to a chunk).
struct Clock {
    bool byBytes = false;
    double bytesPerSecond = 0;
    double chunkSeconds = 0;
    std::uint32_t block = 1;
    double seconds(std::uint32_t size) const { return byBytes ? double(size) / bytesPerSecond : chunkSeconds; }
};

bool clockOf(const StreamInfo& stream, Clock& clock) {
    const avi::StreamHeader& header = stream.header;
    if (avi::isAudio(stream) && header.sampleSize.value != 0) {
        clock.byBytes = true;
        clock.bytesPerSecond = stream.hasAudioFormat ? double(stream.audio.avgBytesPerSec) : 0.0;
        if (clock.bytesPerSecond <= 0 && header.scale.value != 0)
            clock.bytesPerSecond = double(header.rate.value) * header.sampleSize.value / header.scale.value;
        const std::uint32_t align = stream.hasAudioFormat ? stream.audio.blockAlign : 0;
        clock.block = std::max<std::uint32_t>(1, align != 0 ? align : header.sampleSize.value);
        return clock.bytesPerSecond > 0;
    }
    if (header.rate.value == 0 || header.scale.value == 0) return false;
    clock.chunkSeconds = double(header.scale.value) / header.rate.value;
    return true;
}

// One stream about the gap.
struct Near {
    Clock clock;
    double meanSize = 0;
    double sizeDoubt = 0;  // the spread of its chunks' sizes
    // Whether each chunk holds one time, so that only a whole number can be lost: a
    // chunk a tick, or chunks timed by bytes that all hold the same bytes (a writer's
    // fixed chunk of PCM) or a block more or less (an MP3 frame's padding byte).
    bool whole = false;
    double wholeSeconds = 0;
    std::uint32_t smallest = 0, largest = 0;  // what a lost chunk may hold, where whole
    // The time the stream lost less the video's: its lead before the gap less after it.
    double shift = 0;
    double shiftDoubt = 0;
};

Near nearOf(const ChunkList& list, const Clock& clock, const avi::DamagedRange& range) {
    Near near;
    near.clock = clock;
    const std::size_t at = lowerChunk(list, range.offset);
    const std::size_t from = at > kNear ? at - kNear : 0, to = std::min(list.size(), at + kNear);
    double sum = 0, squares = 0;
    std::uint32_t smallest = std::numeric_limits<std::uint32_t>::max(), largest = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += list[i].size;
        squares += double(list[i].size) * list[i].size;
        // A writer's last chunk holds what was left over.
        if (i + 1 == list.size() && i > from) continue;
        smallest = std::min(smallest, list[i].size);
        largest = std::max(largest, list[i].size);
    }
    const double count = double(to - from);
    if (count > 0) {
        near.meanSize = sum / count;
        near.sizeDoubt = std::sqrt(std::max(0.0, squares / count - near.meanSize * near.meanSize));
    }
    if (!clock.byBytes) {
        near.whole = true;
        near.wholeSeconds = clock.chunkSeconds;
        near.smallest = near.largest = static_cast<std::uint32_t>(near.meanSize);
    } else if (to - from >= 4 && smallest > 0 && largest - smallest <= clock.block && smallest % clock.block == 0 &&
               largest % clock.block == 0) {
        near.whole = true;
        near.wholeSeconds = near.meanSize / clock.bytesPerSecond;
        near.smallest = smallest;
        near.largest = largest;
    }
    return near;
}

// The lead of a stream over the video at each frame of [from, to) that both streams
// flow past (the stream's own first and last chunks bound it, and the file's first
// frames are passed over), from the time the frame at `base` has as 0.
struct Leads {
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    double sum = 0;
    std::size_t count = 0;
    double mean() const { return sum / double(count); }
};

Leads leadsOver(const ChunkList& frames, double frameSeconds, const ChunkList& list, const Clock& clock,
                std::size_t base, std::size_t from, std::size_t to) {
    Leads leads;
    if (list.size() < 2) return leads;
    const std::uint64_t firstChunk = list[0].offset(), lastChunk = list[list.size() - 1].offset();
    std::size_t at = lowerChunk(list, frames[base].offset());
    double held = 0;
    for (std::size_t k = base; k < to; ++k) {
        const std::uint64_t offset = frames[k].offset();
        for (; at < list.size() && list[at].offset() < offset; ++at) held += clock.seconds(list[at].size);
        if (k < from || k < kSettling || offset <= firstChunk || offset >= lastChunk) continue;
        const double lead = held - double(k - base) * frameSeconds;
        leads.low = std::min(leads.low, lead);
        leads.high = std::max(leads.high, lead);
        leads.sum += lead;
        ++leads.count;
    }
    return leads;
}

// The stream's shift and its doubt, from its leads on both sides of the gap. A writer
// that interleaves by its timestamps keeps the lead inside one band: where the band's
// edges on the two sides agree, they give the shift all but exactly; where they do not,
// the means do, with the edges' disagreement as the doubt. Without leads on both sides,
// the stream lost the video's time, in doubt by a chunk.
void measureShift(Near& near, const ChunkList& frames, double frameSeconds, const ChunkList& list,
                  const avi::DamagedRange& range) {
    const std::size_t first = lowerChunk(frames, range.offset), next = lowerChunk(frames, range.offset + range.length);
    near.shift = 0;
    near.shiftDoubt = std::max(kLeadFloor, near.whole ? near.wholeSeconds : frameSeconds);
    if (first == 0 || next >= frames.size()) return;
    const std::size_t base = first > kNear ? first - kNear : 0;
    const Leads before = leadsOver(frames, frameSeconds, list, near.clock, base, base, first);
    const Leads after = leadsOver(frames, frameSeconds, list, near.clock, base, next,
                                  std::min(frames.size(), next + kNear));
    if (before.count < kMinLeadFrames || after.count < kMinLeadFrames) return;
    const double low = before.low - after.low, high = before.high - after.high;
    const double disagree = std::fabs(high - low);
    near.shift = disagree <= kLeadFloor ? (low + high) / 2 : before.mean() - after.mean();
    near.shiftDoubt = std::max(kLeadFloor, disagree);
}

// What one stream lost, for a count of lost frames: its chunks, each but the last
// `each` bytes where not whole; where whole, `bytes` split as evenly as blocks allow.
struct Loss {
    std::uint64_t chunks = 0;
    std::uint64_t bytes = 0;
    std::uint64_t each = 0;
    std::uint64_t laid = 0;  // bytes its chunks take, headers and padding included
    double miss = 0;         // its time against the shift, in its doubts

    std::uint32_t sizeOf(std::uint64_t i, std::uint32_t block, bool whole) const {
        if (!whole) return static_cast<std::uint32_t>(i + 1 < chunks ? each : bytes - each * (chunks - 1));
        const std::uint64_t base = bytes / chunks / block * block, larger = (bytes - base * chunks) / block;
        return static_cast<std::uint32_t>(i < larger ? base + block : base);
    }
};

// More chunks, or bytes, than any range a repair rewrites can hold.
constexpr std::uint64_t kMostChunks = std::uint64_t{1} << 32;
Loss impossible() {
    Loss loss;
    loss.laid = std::numeric_limits<std::uint64_t>::max();
    return loss;
}

// `count` whole chunks of a stream lost, against the time it lost. Timed by bytes, they
// hold as near that time's bytes as chunks of their sizes can.
Loss wholeLoss(const Near& near, double seconds, std::uint64_t count) {
    Loss loss;
    if (count > kMostChunks) return impossible();
    loss.chunks = count;
    loss.miss = (double(count) * near.wholeSeconds - seconds) / near.shiftDoubt;
    if (!near.clock.byBytes || count == 0) {
        loss.bytes = count * near.smallest;
        loss.laid = count * (8 + padded(near.smallest));
        return loss;
    }
    const std::uint32_t block = near.clock.block;
    const double wanted = std::round(std::max(0.0, seconds) * near.clock.bytesPerSecond / block) * block;
    loss.bytes = static_cast<std::uint64_t>(
        std::clamp(wanted, double(count) * near.smallest, double(count) * near.largest));
    // The chunks fall into two sizes: the first `larger` of them a block more.
    const std::uint64_t base = loss.bytes / count / block * block, larger = (loss.bytes - base * count) / block;
    loss.laid = larger * (8 + padded(base + block)) + (count - larger) * (8 + padded(base));
    return loss;
}

// What a stream lost in `seconds`: the nearest whole number of chunks, or its bytes.
Loss lossFor(const Near& near, double seconds) {
    if (near.whole) {
        const double count = std::max(0.0, std::round(seconds / near.wholeSeconds));
        return count > double(kMostChunks) ? impossible() : wholeLoss(near, seconds, static_cast<std::uint64_t>(count));
    }
    Loss loss;
    const std::uint32_t block = near.clock.block;
    if (seconds * near.clock.bytesPerSecond > double(kMostChunks)) return impossible();
    loss.bytes = static_cast<std::uint64_t>(std::round(std::max(0.0, seconds) * near.clock.bytesPerSecond / block)) * block;
    loss.each = std::max<std::uint64_t>(block, static_cast<std::uint64_t>(near.meanSize) / block * block);
    loss.chunks = (loss.bytes + loss.each - 1) / loss.each;
    if (loss.chunks > 0) {
        const std::uint64_t last = loss.bytes - (loss.chunks - 1) * loss.each;
        loss.laid = (loss.chunks - 1) * (8 + padded(loss.each)) + 8 + padded(last);
    }
    loss.miss = seconds < 0 ? -seconds / near.shiftDoubt : 0.0;
    return loss;
}

// The video's key frames about the gap, where its codec tells them. A writer that
// starts a key frame every `period` frames keeps that rhythm across the gap: the lost
// frames' count must carry it on, and the key frames among them are the large ones.
struct KeyRhythm {
    bool regular = false;
    std::uint64_t period = 0;
    std::size_t lastBefore = 0;  // the last key frame before the gap
    std::size_t firstAfter = 0;  // the first after it, as the file now numbers it
    double keySize = 0, keyDoubt = 0, otherSize = 0, otherDoubt = 0;

    // The lost frames' bytes (with their headers) and the spread of that, for `frames` lost from `first`.
    void videoBytes(std::size_t first, std::uint64_t frames, double& bytes, double& doubt) const {
        const std::uint64_t fromKey = first - lastBefore;
        // Key frames at lastBefore + k * period inside [first, first + frames).
        const std::uint64_t before = (fromKey - 1) / period, through = (fromKey + frames - 1) / period;
        const std::uint64_t keys = frames == 0 ? 0 : through - before;
        bytes = double(keys) * (8 + keySize) + double(frames - keys) * (8 + otherSize);
        doubt = keyDoubt * std::sqrt(double(keys)) + otherDoubt * std::sqrt(double(frames - keys));
    }
    // Whether `frames` lost carry the rhythm on to the first key frame after the gap.
    bool keeps(std::uint64_t frames) const { return (firstAfter + frames - lastBefore) % period == 0; }
};

struct SizeSum {
    double sum = 0, squares = 0, count = 0;
    void add(double size) {
        sum += size;
        squares += size * size;
        ++count;
    }
    double mean() const { return count > 0 ? sum / count : 0.0; }
    double spread() const { return count > 0 ? std::sqrt(std::max(0.0, squares / count - mean() * mean())) : 0.0; }
};

KeyRhythm keyRhythm(const ChunkList& frames, const avi::DamagedRange& range, const KeyFrameTest& isKey) {
    KeyRhythm rhythm;
    if (!isKey) return rhythm;
    const std::size_t first = lowerChunk(frames, range.offset), next = lowerChunk(frames, range.offset + range.length);
    const std::size_t reach = 2 * kNear;
    std::vector<std::size_t> before, after;
    SizeSum keys, others;
    for (std::size_t k = first > reach ? first - reach : 0; k < first; ++k) {
        const bool key = frames[k].size > 0 && isKey(k);
        if (key) before.push_back(k);
        (key ? keys : others).add(frames[k].size);
    }
    for (std::size_t k = next; k < frames.size() && k < next + reach; ++k) {
        const bool key = frames[k].size > 0 && isKey(k);
        if (key) after.push_back(k);
        (key ? keys : others).add(frames[k].size);
    }
    // The intervals nearest the gap on both sides must all be one period (a writer's
    // first key frames may stand apart: those of the file's first frames are passed over).
    if (before.empty() || after.empty() || others.count == 0) return rhythm;
    const std::size_t near = 4;
    std::vector<std::uint64_t> intervals;
    for (std::size_t i = before.size() > near ? before.size() - near : 1; i < before.size(); ++i) {
        if (before[i - 1] >= kSettling) intervals.push_back(before[i] - before[i - 1]);
    }
    for (std::size_t i = 1; i < after.size() && i <= near; ++i) intervals.push_back(after[i] - after[i - 1]);
    if (intervals.size() < 2) return rhythm;
    const std::uint64_t period = intervals.front();
    if (period < 2 || std::any_of(intervals.begin(), intervals.end(), [&](std::uint64_t i) { return i != period; }))
        return rhythm;
    rhythm.regular = true;
    rhythm.period = period;
    rhythm.lastBefore = before.back();
    rhythm.firstAfter = after.front();
    rhythm.keySize = keys.mean();
    rhythm.keyDoubt = keys.spread();
    rhythm.otherSize = others.mean();
    rhythm.otherDoubt = others.spread();
    return rhythm;
}

std::size_t firstVideo(const AviFile& file) {
    for (std::size_t s = 0; s < file.streams.size() && s < file.data.size(); ++s) {
        if (avi::isVideo(file.streams[s]) && file.data[s].chunks > 0) return s;
    }
    return file.streams.size();
}

// The chunks of each count laid in time order from the range's start.
std::vector<Slot> layOut(const AviFile& file, const avi::DamagedRange& range, std::size_t video,
                         std::uint64_t frames, double frameSeconds, const std::vector<Near>& nears,
                         const std::vector<Loss>& losses) {
    struct Timed {
        double at;
        Slot slot;
    };
    std::vector<Timed> timed;
    for (std::uint64_t i = 0; i < frames; ++i) timed.push_back({double(i) * frameSeconds, {0, 0, video}});
    for (std::size_t s = 0; s < nears.size(); ++s) {
        const Loss& loss = losses[s];
        if (s == video || loss.chunks == 0) continue;
        const Near& near = nears[s];
        std::uint64_t done = 0;
        for (std::uint64_t i = 0; i < loss.chunks; ++i) {
            const std::uint32_t size = loss.sizeOf(i, near.clock.block, near.whole);
            const double at = near.whole ? double(i) * near.wholeSeconds : double(done) / near.clock.bytesPerSecond;
            timed.push_back({at, {0, size, s}});
            done += size;
        }
    }
    if (timed.empty()) return {};
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    std::vector<Slot> slots;
    std::uint64_t at = range.offset;
    for (Timed& t : timed) {
        t.slot.offset = at;
        at += 8 + padded(t.slot.size);
        slots.push_back(t.slot);
    }
    const std::uint64_t end = range.offset + range.length;
    if (at > end) return {};
    // A rest too small for a JUNK header goes to an audio chunk: best one timed by its
    // count, whose time a few bytes more leave as it is; else PCM, as a few samples more.
    const std::uint64_t rest = end - at;
    if (rest > 0 && rest < 8) {
        const auto takes = [&](bool byCount) {
            return std::find_if(slots.rbegin(), slots.rend(), [&](const Slot& slot) {
                const Near& near = nears[slot.stream];
                return slot.stream != video && near.clock.byBytes != byCount && (slot.size & 1u) == 0 &&
                       (byCount || isPcm(file.streams[slot.stream]));
            });
        };
        auto last = takes(true);
        if (last == slots.rend()) last = takes(false);
        if (last == slots.rend() || (rest & 1u) != 0) return {};
        for (auto after = last.base(); after != slots.end(); ++after) after->offset += rest;
        last->size += static_cast<std::uint32_t>(rest);
    }
    return slots;
}

}  // namespace

bool isPcm(const StreamInfo& stream) {
    return avi::isAudio(stream) && stream.hasAudioFormat &&
           (stream.audio.formatTag == 1 || stream.audio.formatTag == 0xFFFE) && stream.header.sampleSize.value != 0;
}

namespace {

// The lost counts weighed against each other: each by how well its bytes fill the range,
// how well each stream's whole chunks meet its shift, and whether the key frames keep
// their rhythm.
class Weighing {
public:
    Weighing(const avi::DamagedRange& range, const Near& video, const KeyRhythm& rhythm, std::size_t firstLost,
             double frameSeconds, const std::vector<Near>& nears, const std::vector<bool>& counted)
        : length_(double(range.length)), video_(video), rhythm_(rhythm), firstLost_(firstLost),
          frameSeconds_(frameSeconds), nears_(nears), counted_(counted) {
        // Each frame with its share of every stream's bytes a second.
        perFrame_ = 8 + video_.meanSize;
        for (std::size_t s = 0; s < nears_.size(); ++s) {
            if (!counted_[s]) continue;
            const Near& near = nears_[s];
            bytesDoubt_ += near.sizeDoubt;
            const double seconds = near.clock.seconds(static_cast<std::uint32_t>(near.meanSize));
            if (seconds <= 0) {
                timed_ = false;
                continue;
            }
            const double bytesPerSecond = (8 + near.meanSize) / seconds;
            perFrame_ += frameSeconds_ * bytesPerSecond;
            fixed_ += near.shift * bytesPerSecond;
        }
    }

    // The frames lost as the bytes alone give them; a negative number where they give none.
    double fromBytes() const {
        if (!timed_) return -1;
        const double estimate = (length_ - fixed_) / perFrame_;
        // Every chunk takes 8 bytes at least: more than the range holds is no estimate.
        return estimate * 8 <= length_ ? std::max(0.0, estimate) : -1;
    }

    // Of the counts about the estimate, the one that fits best: its frames, and each
    // stream's loss in `losses`. False where none fits.
    bool best(double estimate, std::uint64_t& frames, std::vector<Loss>& losses) const {
        const double frameDoubt = (video_.sizeDoubt * std::sqrt(std::max(1.0, estimate)) + bytesDoubt_) / perFrame_;
        const double reach = std::ceil(kTriedDoubts * frameDoubt) + 2;
        const auto low = static_cast<std::uint64_t>(std::max(0.0, std::floor(estimate - reach)));
        const auto high = std::min(static_cast<std::uint64_t>(std::ceil(estimate + reach)), low + kMaxTried);
        double best = kNoFit;
        for (std::uint64_t f = low; f <= high; ++f) {
            std::vector<Loss> tried;
            const double score = bestFor(f, tried);
            const bool nearer = std::fabs(double(f) - estimate) < std::fabs(double(frames) - estimate);
            if (score < best || (score == best && score != kNoFit && nearer)) {
                best = score;
                frames = f;
                losses = std::move(tried);
            }
        }
        return best != kNoFit;
    }

private:
    static constexpr double kNoFit = std::numeric_limits<double>::max();

    // The streams' losses beside `frames` lost frames: each stream's nearest whole count,
    // or a few more or fewer where that fills the range better (the shift in doubt).
    double bestFor(std::uint64_t frames, std::vector<Loss>& losses) const {
        losses.assign(nears_.size(), Loss{});
        for (std::size_t s = 0; s < nears_.size(); ++s) {
            if (counted_[s]) losses[s] = lossFor(nears_[s], secondsLost(s, frames));
        }
        double score = scoreOf(frames, losses);
        for (std::size_t s = 0; s < nears_.size(); ++s) {
            if (!counted_[s] || !nears_[s].whole) continue;
            const Near& near = nears_[s];
            const auto strays = static_cast<std::uint64_t>(std::min(64.0, std::ceil(3 * near.shiftDoubt / near.wholeSeconds)));
            const std::uint64_t nearest = losses[s].chunks;
            for (std::uint64_t count = nearest > strays ? nearest - strays : 0; count <= nearest + strays; ++count) {
                if (count == nearest) continue;
                const Loss kept = losses[s];
                losses[s] = wholeLoss(near, secondsLost(s, frames), count);
                const double tried = scoreOf(frames, losses);
                if (tried < score)
                    score = tried;
                else
                    losses[s] = kept;
            }
        }
        return score;
    }

    double secondsLost(std::size_t s, std::uint64_t frames) const { return double(frames) * frameSeconds_ + nears_[s].shift; }

    double scoreOf(std::uint64_t frames, const std::vector<Loss>& losses) const {
        double predicted = double(frames) * (8 + video_.meanSize), laid = double(frames) * 8, score = 0;
        double doubt = bytesDoubt_ + video_.sizeDoubt * std::sqrt(double(std::max<std::uint64_t>(frames, 1)));
        if (rhythm_.regular) {
            double videoDoubt = 0;
            rhythm_.videoBytes(firstLost_, frames, predicted, videoDoubt);
            doubt = bytesDoubt_ + videoDoubt;
            if (!rhythm_.keeps(frames)) score += kBrokenRhythm;
        }
        for (std::size_t s = 0; s < nears_.size(); ++s) {
            if (!counted_[s]) continue;
            predicted += double(losses[s].bytes + 8 * losses[s].chunks);
            laid += double(losses[s].laid);
            score += losses[s].miss * losses[s].miss;
        }
        if (laid > length_) return kNoFit;
        const double bytesMiss = (length_ - predicted) / doubt;
        return score + bytesMiss * bytesMiss;
    }

    double length_;
    const Near& video_;
    const KeyRhythm& rhythm_;
    std::size_t firstLost_;
    double frameSeconds_;
    const std::vector<Near>& nears_;
    const std::vector<bool>& counted_;
    double bytesDoubt_ = 16;  // what the chunks' headers and padding leave in doubt
    double perFrame_ = 1;     // bytes a lost frame takes with its share of the audio
    double fixed_ = 0;        // bytes the audio's shifts take beside that
    bool timed_ = true;       // every stream's chunks hold some time
};

}  // namespace

std::vector<Slot> lostFromInterleave(const AviFile& file, const avi::DamagedRange& range, const KeyFrameTest& isKey) {
    const std::size_t video = firstVideo(file);
    if (video == file.streams.size()) return {};
    const std::size_t streams = std::min(file.streams.size(), file.data.size());
    Clock videoClock;
    if (!clockOf(file.streams[video], videoClock)) return {};
    const double frameSeconds = videoClock.chunkSeconds;
    const ChunkList& frames = file.data[video].list;
    const Near videoNear = nearOf(frames, videoClock, range);
    const KeyRhythm rhythm = keyRhythm(frames, range, isKey);

    // The audio streams that play beside the video, and what each lost in time beside it.
    std::vector<Near> nears(streams);
    std::vector<bool> counted(streams, false);
    for (std::size_t s = 0; s < streams; ++s) {
        if (s == video || file.data[s].list.size() == 0 || !avi::isAudio(file.streams[s])) continue;
        Clock clock;
        if (!clockOf(file.streams[s], clock)) return {};
        nears[s] = nearOf(file.data[s].list, clock, range);
        measureShift(nears[s], frames, frameSeconds, file.data[s].list, range);
        counted[s] = true;
    }

    const Weighing weighing(range, videoNear, rhythm, lowerChunk(frames, range.offset), frameSeconds, nears, counted);
    const double estimate = weighing.fromBytes();
    std::uint64_t lost = 0;
    std::vector<Loss> losses;
    if (estimate < 0 || !weighing.best(estimate, lost, losses)) return {};
    return layOut(file, range, video, lost, frameSeconds, nears, losses);
}

}  // namespace quellor::repair
