#include "tests/support/avi_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/bytes/little_endian.h"

namespace quellor::test {

namespace {

constexpr std::uint32_t kAviifKeyFrame = 0x10;
constexpr std::uint32_t kDmlhSize = 248;

std::uint64_t padded(std::uint64_t size) { return size + (size & 1); }

std::string chunkId(std::size_t stream, const std::string& kind) {
    return std::string(1, static_cast<char>('0' + stream / 10)) + static_cast<char>('0' + stream % 10) + kind;
}

// Collects the file's bytes as pieces, merging writes that follow each other.
class Writer {
public:
    explicit Writer(SparseImage& image) : image_(image) {}

    void at(std::uint64_t offset) { pos_ = offset; }
    std::uint64_t pos() const { return pos_; }

    void bytes(const std::uint8_t* data, std::size_t count) {
        auto& pieces = image_.pieces;
        if (pieces.empty() || pieces.back().first + pieces.back().second.size() != pos_) {
            pieces.emplace_back(pos_, Bytes{});
        }
        pieces.back().second.insert(pieces.back().second.end(), data, data + count);
        pos_ += count;
        image_.size = std::max(image_.size, pos_);
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void u16(std::uint16_t v) {
        std::uint8_t b[2];
        bytes::writeLe16(b, v);
        bytes(b, 2);
    }
    void u32(std::uint32_t v) {
        std::uint8_t b[4];
        bytes::writeLe32(b, v);
        bytes(b, 4);
    }
    void u64(std::uint64_t v) {
        std::uint8_t b[8];
        bytes::writeLe64(b, v);
        bytes(b, 8);
    }
    void code(const std::string& text) { bytes(reinterpret_cast<const std::uint8_t*>(text.data()), 4); }
    void zeros(std::size_t count) {
        const std::uint8_t zero[64] = {};
        while (count > 0) {
            const std::size_t n = std::min<std::size_t>(count, sizeof zero);
            bytes(zero, n);
            count -= n;
        }
    }
    // A payload in a pattern that never repeats a byte, so it never reads as a chunk id.
    void pattern(std::uint32_t count, std::uint8_t seed) {
        std::uint8_t block[4096];
        std::uint32_t done = 0;
        while (done < count) {
            const std::uint32_t n = std::min<std::uint32_t>(count - done, sizeof block);
            for (std::uint32_t i = 0; i < n; ++i) block[i] = static_cast<std::uint8_t>((done + i) * 7 + seed);
            bytes(block, n);
            done += n;
        }
    }

private:
    SparseImage& image_;
    std::uint64_t pos_ = 0;
};

}  // namespace

Bytes SparseImage::bytes() const {
    Bytes out(static_cast<std::size_t>(size), 0);
    for (const auto& [offset, piece] : pieces) std::copy(piece.begin(), piece.end(), out.begin() + offset);
    return out;
}

void SparseImage::writeTo(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& [offset, piece] : pieces) {
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    }
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
    // The length, where the file ends in a hole.
    std::filesystem::resize_file(path, size);
}

AviBuilder& AviBuilder::video(std::uint32_t width, std::uint32_t height, std::uint32_t fps, const char* compression,
                              const char* dcKind) {
    Stream s;
    s.video = true;
    s.width = width;
    s.height = height;
    s.fps = fps;
    s.compression = compression;
    s.dcKind = dcKind;
    streams_.push_back(s);
    return *this;
}

AviBuilder& AviBuilder::audio(std::uint32_t sampleRate, std::uint16_t channels, std::uint16_t bits) {
    Stream s;
    s.video = false;
    s.sampleRate = sampleRate;
    s.channels = channels;
    s.bits = bits;
    s.dcKind = "wb";
    streams_.push_back(s);
    return *this;
}

AviBuilder& AviBuilder::chunks(std::size_t stream, std::size_t count, std::uint32_t size) {
    for (std::size_t i = 0; i < count; ++i) segments_.back().push_back({stream, size});
    return *this;
}

AviBuilder& AviBuilder::interleaved(std::size_t count, const std::vector<std::uint32_t>& sizes) {
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t s = 0; s < sizes.size(); ++s) segments_.back().push_back({s, sizes[s]});
    }
    return *this;
}

AviBuilder& AviBuilder::newRiff() {
    segments_.emplace_back();
    return *this;
}

AviBuilder& AviBuilder::openDml(std::uint32_t superIndexSlots) {
    openDml_ = true;
    superIndexSlots_ = superIndexSlots;
    return *this;
}

AviBuilder& AviBuilder::withoutIdx1() {
    idx1_ = false;
    return *this;
}

AviBuilder& AviBuilder::junkAfterHeader(std::uint32_t size) {
    junk_ = size;
    return *this;
}

AviBuilder& AviBuilder::sparsePayloads() {
    sparse_ = true;
    return *this;
}

AviBuilder& AviBuilder::jpegFrameStarts() {
    jpegStarts_ = true;
    return *this;
}

BuiltAvi AviBuilder::build() const {
    BuiltAvi built;
    AviLayout& layout = built.layout;
    const std::size_t streamCount = streams_.size();
    layout.chunkOffsets.resize(streamCount);
    layout.ixOffsets.resize(streamCount);

    // What the headers claim, from the chunks.
    std::vector<std::uint64_t> chunkCount(streamCount), byteCount(streamCount);
    std::vector<std::uint32_t> maxSize(streamCount);
    for (const auto& segment : segments_) {
        for (const Chunk& c : segment) {
            ++chunkCount[c.stream];
            byteCount[c.stream] += c.size;
            maxSize[c.stream] = std::max(maxSize[c.stream], c.size);
        }
    }
    const auto blockAlign = [](const Stream& s) { return static_cast<std::uint16_t>(s.channels * s.bits / 8); };
    const auto length = [&](std::size_t i) {
        const Stream& s = streams_[i];
        return s.video ? chunkCount[i] : byteCount[i] / std::max<std::uint16_t>(1, blockAlign(s));
    };
    std::size_t firstVideo = streamCount;
    for (std::size_t i = 0; i < streamCount; ++i) {
        if (streams_[i].video && firstVideo == streamCount) firstVideo = i;
    }
    std::uint64_t firstRiffFrames = 0;
    for (const Chunk& c : segments_.front()) firstRiffFrames += c.stream == firstVideo;

    // Sizes of the header's parts.
    const std::uint64_t indxSize = 24 + 16ull * superIndexSlots_;
    std::uint64_t hdrlData = 4 + 8 + 56;
    std::vector<std::uint64_t> strlData(streamCount);
    for (std::size_t i = 0; i < streamCount; ++i) {
        strlData[i] = 4 + (8 + 56) + (8 + (streams_[i].video ? 40 : 16)) + (openDml_ ? 8 + indxSize : 0);
        hdrlData += 8 + strlData[i];
    }
    if (openDml_) hdrlData += 8 + 4 + 8 + kDmlhSize;

    // Where every segment's chunks and indexes go.
    struct SegmentPlan {
        std::uint64_t riff = 0, movi = 0, end = 0;
        std::vector<std::uint64_t> chunkAt;
        std::vector<std::uint64_t> ixAt;  // per stream
        std::uint64_t idx1 = 0;
    };
    std::vector<SegmentPlan> plans(segments_.size());
    std::uint64_t pos = 0;
    for (std::size_t seg = 0; seg < segments_.size(); ++seg) {
        SegmentPlan& plan = plans[seg];
        plan.riff = pos;
        pos += 12;
        if (seg == 0) {
            layout.hdrlOffset = pos;
            pos += 8 + hdrlData;
            layout.hdrlEnd = pos;
            layout.headerLength = static_cast<std::int32_t>(hdrlData + 16);
            if (junk_ > 0) pos += 8 + padded(junk_);
        }
        plan.movi = pos;
        pos += 12;
        for (const Chunk& c : segments_[seg]) {
            plan.chunkAt.push_back(pos);
            pos += 8 + padded(c.size);
        }
        plan.ixAt.assign(streamCount, 0);
        if (openDml_) {
            for (std::size_t s = 0; s < streamCount; ++s) {
                const auto n = static_cast<std::uint64_t>(
                    std::count_if(segments_[seg].begin(), segments_[seg].end(), [&](const Chunk& c) { return c.stream == s; }));
                plan.ixAt[s] = pos;
                pos += 8 + 24 + 8 * n;
            }
        }
        if (seg == 0 && idx1_) {
            plan.idx1 = pos;
            pos += 8 + 16ull * segments_[seg].size();
        }
        plan.end = pos;
    }

    Writer w(built.image);
    for (std::size_t seg = 0; seg < segments_.size(); ++seg) {
        const SegmentPlan& plan = plans[seg];
        w.at(plan.riff);
        layout.riffOffsets.push_back(plan.riff);
        w.code("RIFF");
        w.u32(static_cast<std::uint32_t>(plan.end - plan.riff - 8));
        w.code(seg == 0 ? "AVI " : "AVIX");
        if (seg == 0) {
            w.code("LIST");
            w.u32(static_cast<std::uint32_t>(hdrlData));
            w.code("hdrl");
            const Stream* v = firstVideo < streamCount ? &streams_[firstVideo] : nullptr;
            w.code("avih");
            w.u32(56);
            w.u32(v != nullptr ? 1000000 / v->fps : 0);
            w.u32(0);
            w.u32(0);
            w.u32(idx1_ ? kAviifKeyFrame : 0);  // AVIF_HASINDEX
            w.u32(static_cast<std::uint32_t>(firstRiffFrames));
            w.u32(0);
            w.u32(static_cast<std::uint32_t>(streamCount));
            w.u32(*std::max_element(maxSize.begin(), maxSize.end()));
            w.u32(v != nullptr ? v->width : 0);
            w.u32(v != nullptr ? v->height : 0);
            w.zeros(16);
            for (std::size_t i = 0; i < streamCount; ++i) {
                const Stream& s = streams_[i];
                w.code("LIST");
                w.u32(static_cast<std::uint32_t>(strlData[i]));
                w.code("strl");
                layout.strhOffsets.push_back(w.pos());
                w.code("strh");
                w.u32(56);
                w.code(s.video ? "vids" : "auds");
                if (s.video) w.code(s.compression);
                else w.u32(1);
                w.u32(0);
                w.u32(0);
                w.u32(0);
                w.u32(1);                                        // scale
                w.u32(s.video ? s.fps : s.sampleRate);           // rate
                w.u32(0);
                w.u32(static_cast<std::uint32_t>(length(i)));    // length
                w.u32(maxSize[i]);
                w.u32(0xFFFFFFFFu);
                w.u32(s.video ? 0 : blockAlign(s));
                w.u16(0);
                w.u16(0);
                w.u16(static_cast<std::uint16_t>(s.width));
                w.u16(static_cast<std::uint16_t>(s.height));
                w.code("strf");
                if (s.video) {
                    w.u32(40);
                    w.u32(40);
                    w.u32(s.width);
                    w.u32(s.height);
                    w.u16(1);
                    w.u16(24);
                    w.code(s.compression);
                    w.u32(s.width * s.height * 3);
                    w.zeros(16);
                } else {
                    w.u32(16);
                    w.u16(1);
                    w.u16(s.channels);
                    w.u32(s.sampleRate);
                    w.u32(s.sampleRate * blockAlign(s));
                    w.u16(blockAlign(s));
                    w.u16(s.bits);
                }
                if (openDml_) {
                    layout.indxOffsets.push_back(w.pos());
                    w.code("indx");
                    w.u32(static_cast<std::uint32_t>(indxSize));
                    w.u16(4);
                    w.u8(0);
                    w.u8(0);  // AVI_INDEX_OF_INDEXES
                    const auto used = std::min<std::uint32_t>(superIndexSlots_, static_cast<std::uint32_t>(plans.size()));
                    w.u32(used);
                    w.code(chunkId(i, s.dcKind));
                    w.zeros(12);
                    for (std::uint32_t k = 0; k < superIndexSlots_; ++k) {
                        if (k >= used) {
                            w.zeros(16);
                            continue;
                        }
                        std::uint64_t n = 0, bytes = 0;
                        for (const Chunk& c : segments_[k]) {
                            if (c.stream != i) continue;
                            ++n;
                            bytes += c.size;
                        }
                        w.u64(plans[k].ixAt[i]);
                        w.u32(static_cast<std::uint32_t>(8 + 24 + 8 * n));
                        w.u32(static_cast<std::uint32_t>(s.video ? n : bytes / std::max<std::uint16_t>(1, blockAlign(s))));
                    }
                }
            }
            if (openDml_) {
                w.code("LIST");
                w.u32(4 + 8 + kDmlhSize);
                w.code("odml");
                w.code("dmlh");
                w.u32(kDmlhSize);
                w.u32(static_cast<std::uint32_t>(firstVideo < streamCount ? chunkCount[firstVideo] : 0));
                w.zeros(kDmlhSize - 4);
            }
            if (junk_ > 0) {
                w.code("JUNK");
                w.u32(junk_);
                w.zeros(padded(junk_));
            }
        }
        w.at(plan.movi);
        layout.moviOffsets.push_back(plan.movi);
        w.code("LIST");
        w.u32(static_cast<std::uint32_t>((plan.idx1 != 0 ? plan.idx1 : plan.end) - plan.movi - 8));
        w.code("movi");
        const auto& chunks = segments_[seg];
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            const Chunk& c = chunks[k];
            w.at(plan.chunkAt[k]);
            layout.chunkOffsets[c.stream].push_back(plan.chunkAt[k]);
            w.code(chunkId(c.stream, streams_[c.stream].dcKind));
            w.u32(c.size);
            std::uint32_t start = 0;
            const Stream& stream = streams_[c.stream];
            if (jpegStarts_ && stream.video && c.size >= 11) {
                // SOI, then SOF0: length 17, 8-bit samples, height, width (big-endian).
                const std::uint8_t head[11] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08,
                                               static_cast<std::uint8_t>(stream.height >> 8),
                                               static_cast<std::uint8_t>(stream.height),
                                               static_cast<std::uint8_t>(stream.width >> 8),
                                               static_cast<std::uint8_t>(stream.width)};
                w.bytes(head, sizeof head);
                start = sizeof head;
            }
            if (!sparse_) {
                w.pattern(c.size - start, static_cast<std::uint8_t>(c.stream + 1));
                if (c.size & 1) w.u8(0);
            }
        }
        if (openDml_) {
            for (std::size_t s = 0; s < streamCount; ++s) {
                std::vector<std::size_t> mine;
                for (std::size_t k = 0; k < chunks.size(); ++k) {
                    if (chunks[k].stream == s) mine.push_back(k);
                }
                w.at(plan.ixAt[s]);
                layout.ixOffsets[s].push_back(plan.ixAt[s]);
                w.code(std::string("ix") + chunkId(s, "").substr(0, 2));
                w.u32(static_cast<std::uint32_t>(24 + 8 * mine.size()));
                w.u16(2);
                w.u8(0);
                w.u8(1);  // AVI_INDEX_OF_CHUNKS
                w.u32(static_cast<std::uint32_t>(mine.size()));
                w.code(chunkId(s, streams_[s].dcKind));
                const std::uint64_t base = plan.movi + 8;
                w.u64(base);
                w.u32(0);
                for (std::size_t k : mine) {
                    w.u32(static_cast<std::uint32_t>(plan.chunkAt[k] + 8 - base));
                    w.u32(chunks[k].size);
                }
            }
        }
        if (plan.idx1 != 0) {
            w.at(plan.idx1);
            layout.idx1Offset = plan.idx1;
            w.code("idx1");
            w.u32(static_cast<std::uint32_t>(16 * chunks.size()));
            for (std::size_t k = 0; k < chunks.size(); ++k) {
                w.code(chunkId(chunks[k].stream, streams_[chunks[k].stream].dcKind));
                w.u32(kAviifKeyFrame);
                w.u32(static_cast<std::uint32_t>(plan.chunkAt[k] - (plan.movi + 8)));
                w.u32(chunks[k].size);
            }
        }
        built.image.size = std::max(built.image.size, plan.end);
    }
    return built;
}

namespace {

// A two-stream clip: video chunks of varying sizes, audio chunks of 640 bytes.
AviBuilder twoStreams(std::size_t frames, std::uint32_t junk = 300) {
    AviBuilder b;
    b.video().audio().junkAfterHeader(junk);
    for (std::size_t i = 0; i < frames; ++i) {
        b.chunks(0, 1, 1000 + 37 * static_cast<std::uint32_t>(i));
        b.chunks(1, 1, 640);
    }
    return b;
}

}  // namespace

DamagedIdClip damagedIdClip(bool chunkBeforeToo, std::uint32_t zeroInto, std::uint8_t flip, bool frameStarts) {
    AviBuilder builder;
    builder.video().audio();
    if (frameStarts) builder.jpegFrameStarts();
    const BuiltAvi built = builder.interleaved(10, {1000, 640}).build();
    DamagedIdClip clip{built.bytes(), built.layout.chunkOffsets[0][4]};
    const std::uint64_t from = chunkBeforeToo ? built.layout.chunkOffsets[1][3] : clip.frame;
    std::fill(clip.bytes.begin() + static_cast<std::ptrdiff_t>(from),
              clip.bytes.begin() + static_cast<std::ptrdiff_t>(clip.frame + zeroInto), 0);
    clip.bytes[clip.frame + 2] ^= flip;
    return clip;
}

std::vector<NamedAvi> damageTable() {
    std::vector<NamedAvi> table;
    const auto add = [&](const char* name, Bytes bytes) { table.push_back({name, std::move(bytes)}); };

    add("one_stream", AviBuilder().video().chunks(0, 12, 1500).build().bytes());
    add("two_streams", twoStreams(10).build().bytes());
    {
        AviBuilder b;
        b.video().audio().openDml(4).interleaved(6, {2000, 640}).newRiff().interleaved(5, {2100, 640});
        add("opendml_two_riffs", b.build().bytes());
    }
    {
        // An ix## chunk whose dwChunkId names no data: its own id says whose it is.
        BuiltAvi built = AviBuilder().video().audio().openDml(4).interleaved(6, {2000, 640}).newRiff()
                             .interleaved(5, {2100, 640}).build();
        Bytes bytes = built.bytes();
        putCode(bytes, built.layout.ixOffsets[0][0] + 8 + 8, "zzzz");
        add("ix_chunk_id_unknown", std::move(bytes));
    }
    add("odd_sizes", AviBuilder().video().audio().interleaved(3, {1001, 333}).chunks(0, 2, 7).build().bytes());
    {
        Bytes bytes = twoStreams(10).build().bytes();
        std::fill(bytes.begin(), bytes.begin() + 600, 0);
        add("zeroed_header", std::move(bytes));
    }
    {
        // The header of a 4-frame clip made the same way, over a 10-frame clip.
        const Bytes donor = twoStreams(4).build().bytes();
        BuiltAvi target = twoStreams(10).build();
        Bytes bytes = target.bytes();
        std::copy(donor.begin(), donor.begin() + target.layout.headerLength, bytes.begin());
        add("header_from_other_clip", std::move(bytes));
    }
    {
        Bytes bytes = twoStreams(10).build().bytes();
        putU32(bytes, 4, static_cast<std::uint32_t>(bytes.size() * 2));
        add("riff_size_past_end", std::move(bytes));
    }
    {
        // A recording cut off in its last frame, before any index was written.
        Bytes bytes = twoStreams(10).withoutIdx1().build().bytes();
        bytes.resize(bytes.size() - 300);
        add("truncated_last_chunk", std::move(bytes));
    }
    {
        // Cut five bytes into the last chunk's header.
        BuiltAvi built = twoStreams(10).withoutIdx1().build();
        Bytes bytes = built.bytes();
        bytes.resize(static_cast<std::size_t>(built.layout.chunkOffsets[1].back() + 5));
        add("truncated_in_chunk_header", std::move(bytes));
    }
    {
        BuiltAvi built = twoStreams(10).build();
        Bytes bytes = built.bytes();
        const std::uint64_t at = built.layout.chunkOffsets[0][4];
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 40),
                  0xEE);
        add("garbage_in_movi", std::move(bytes));
    }
    add("missing_idx1", twoStreams(10).withoutIdx1().build().bytes());
    {
        BuiltAvi built = AviBuilder().video().audio().openDml(4).interleaved(6, {2000, 640}).newRiff()
                             .interleaved(5, {2100, 640}).build();
        Bytes bytes = built.bytes();
        // The second entry of the video stream's indx: qwOffset, far past the end.
        putU32(bytes, built.layout.indxOffsets[0] + 8 + 24 + 16, 0x40000000);
        putU32(bytes, built.layout.indxOffsets[0] + 8 + 24 + 20, 1);
        add("indx_outside_file", std::move(bytes));
    }
    {
        // Never closed: RIFF and movi sizes as a writer leaves them before its end.
        BuiltAvi built = twoStreams(10).withoutIdx1().build();
        Bytes bytes = built.bytes();
        putU32(bytes, 4, 0);
        putU32(bytes, built.layout.moviOffsets[0] + 4, 4);
        add("never_closed", std::move(bytes));
    }
    {
        // A donor whose header is 300 bytes shorter (no padding JUNK in its strl): the
        // rest of the target's own header stays between.
        BuiltAvi donorBuilt = AviBuilder().video().audio().interleaved(4, {1000, 640}).build();
        BuiltAvi target = AviBuilder().video().audio().openDml(16).interleaved(10, {1000, 640}).build();
        Bytes bytes = target.bytes();
        const Bytes donor = donorBuilt.bytes();
        std::copy(donor.begin(), donor.begin() + donorBuilt.layout.headerLength, bytes.begin());
        add("shorter_donor_header", std::move(bytes));
    }
    {
        // A donor header longer than the target's: it overruns the target's movi header.
        BuiltAvi donorBuilt = AviBuilder().video().audio().openDml(32).interleaved(4, {1000, 640}).build();
        BuiltAvi target = AviBuilder().video().audio().interleaved(10, {1000, 640}).build();
        Bytes bytes = target.bytes();
        const Bytes donor = donorBuilt.bytes();
        std::copy(donor.begin(), donor.begin() + donorBuilt.layout.headerLength, bytes.begin());
        add("longer_donor_header", std::move(bytes));
    }
    {
        // An hdrl size far past the end of the file.
        BuiltAvi built = twoStreams(10).build();
        Bytes bytes = built.bytes();
        putU32(bytes, built.layout.hdrlOffset + 4, 0x7FFFFFF0);
        add("hdrl_size_past_end", std::move(bytes));
    }
    {
        // An OpenDML recording killed in its second RIFF: the writer had not yet written
        // that segment's ix## chunks, nor their indx entries, nor its sizes.
        BuiltAvi built = AviBuilder().video().audio().openDml(4).interleaved(6, {2000, 640}).newRiff()
                             .interleaved(5, {2100, 640}).build();
        Bytes bytes = built.bytes();
        bytes.resize(static_cast<std::size_t>(built.layout.ixOffsets[0][1]));
        for (std::uint64_t indx : built.layout.indxOffsets) {
            putU32(bytes, indx + 12, 1);
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(indx + 8 + 24 + 16), 16, 0);
        }
        putU32(bytes, built.layout.riffOffsets[1] + 4, 0);
        putU32(bytes, built.layout.moviOffsets[1] + 4, 4);
        add("opendml_last_segment_unindexed", std::move(bytes));
    }
    {
        // A closed clip over the start of a longer, older recording (reused media): the
        // older one's chunks and index follow the clip's end.
        const Bytes older = twoStreams(14).build().bytes();
        Bytes bytes = twoStreams(10).build().bytes();
        bytes.insert(bytes.end(), older.begin() + static_cast<std::ptrdiff_t>(bytes.size()), older.end());
        add("trailing_data", std::move(bytes));
    }
    {
        // The same, with four more idx1 entries (the older recording's) that point past
        // the end of the clip's movi, inside its RIFF.
        const BuiltAvi olderBuilt = twoStreams(14).build();
        const Bytes older = olderBuilt.bytes();
        const BuiltAvi built = twoStreams(10).build();
        Bytes bytes = built.bytes();
        const std::uint64_t stale = olderBuilt.layout.idx1Offset + 8 + 20 * 16;
        bytes.insert(bytes.end(), older.begin() + static_cast<std::ptrdiff_t>(stale),
                     older.begin() + static_cast<std::ptrdiff_t>(stale + 4 * 16));
        putU32(bytes, built.layout.idx1Offset + 4, getU32(bytes, built.layout.idx1Offset + 4) + 64);
        putU32(bytes, 4, getU32(bytes, 4) + 64);
        bytes.insert(bytes.end(), older.begin() + static_cast<std::ptrdiff_t>(bytes.size()), older.end());
        add("stale_idx1_entries", std::move(bytes));
    }
    {
        // A copy of one clip after another of the same streams, as cat or a recovery
        // program leaves them: the second RIFF 'AVI ' has a header of its own. The first
        // keeps room after its header, where an OpenDML index and header can go.
        Bytes bytes = twoStreams(10, 1024).build().bytes();
        const Bytes second = twoStreams(6).build().bytes();
        bytes.insert(bytes.end(), second.begin(), second.end());
        add("joined_recording", std::move(bytes));
    }
    {
        // The same with a second clip of other streams: video alone, 640x480.
        Bytes bytes = twoStreams(10).build().bytes();
        const Bytes second = AviBuilder().video(640, 480).chunks(0, 5, 1500).build().bytes();
        bytes.insert(bytes.end(), second.begin(), second.end());
        add("joined_other_recording", std::move(bytes));
    }
    {
        Bytes text;
        const std::string words = "Not a video at all, just words repeated. ";
        for (int i = 0; i < 200; ++i) text.insert(text.end(), words.begin(), words.end());
        add("not_avi", std::move(text));
    }
    return table;
}

}  // namespace quellor::test
