#include "tests/repair/repair_fixtures.h"

#include <algorithm>

namespace quellor::test {

namespace {

constexpr std::uint64_t kDmlhList = 8 + 4 + 8 + 248;  // LIST odml with its dmlh, as the builder writes it

// What a writer that reserves room leaves in a clip too short for OpenDML: JUNK chunks
// where each indx and LIST odml would go.
void placeholders(Bytes& bytes, const AviLayout& layout) {
    const auto blank = [&](std::uint64_t at) {
        putCode(bytes, at, "JUNK");
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + getU32(bytes, at + 4)), 0);
    };
    for (std::uint64_t indx : layout.indxOffsets) blank(indx);
    blank(layout.hdrlEnd - kDmlhList);
}

AviBuilder openDmlClip(std::uint32_t slots, std::size_t riffs, std::size_t framesPerRiff) {
    AviBuilder b;
    b.video().audio().openDml(slots);
    for (std::size_t r = 0; r < riffs; ++r) {
        if (r > 0) b.newRiff();
        b.interleaved(framesPerRiff, {2000, 640});
    }
    return b;
}

}  // namespace

Bytes transplant(const BuiltAvi& donor, const BuiltAvi& target) {
    Bytes bytes = target.bytes();
    const Bytes header = donor.bytes();
    std::copy(header.begin(), header.begin() + donor.layout.headerLength, bytes.begin());
    return bytes;
}

std::vector<NamedAvi> repairTable() {
    std::vector<NamedAvi> table;
    const auto add = [&](const char* name, Bytes bytes) { table.push_back({name, std::move(bytes)}); };
    {
        // A short clip's header, with room kept for the OpenDML index, over a long clip
        // of two RIFFs: the index and dmlh are made in that room.
        BuiltAvi donor = openDmlClip(4, 1, 3).build();
        Bytes donorBytes = donor.bytes();
        placeholders(donorBytes, donor.layout);
        donor.image = {donorBytes.size(), {{0, donorBytes}}};
        add("header_without_odml_index", transplant(donor, openDmlClip(4, 2, 6).build()));
    }
    // Three RIFFs and two slots per indx; a JUNK chunk after the header gives the room.
    add("more_riffs_than_slots", openDmlClip(2, 3, 4).junkAfterHeader(300).build().bytes());
    add("more_riffs_than_slots_no_room", openDmlClip(2, 3, 4).build().bytes());
    // A header with one slot per indx over a clip of three RIFFs with three: the header
    // is 64 bytes shorter, and what is left of the file's own becomes the room.
    add("header_with_fewer_slots", transplant(openDmlClip(1, 1, 4).build(), openDmlClip(3, 3, 4).build()));
    {
        // H.264 frames never indexed: IDR slices and the parameter sets start key frames.
        BuiltAvi built = AviBuilder().video(320, 240, 25, "H264").chunks(0, 6, 200).withoutIdx1().build();
        Bytes bytes = built.bytes();
        const std::uint8_t starts[6] = {0x67, 0x41, 0x41, 0x65, 0x41, 0x06};  // SPS, slice, slice, IDR, slice, SEI
        for (std::size_t i = 0; i < 6; ++i) {
            const std::uint64_t at = built.layout.chunkOffsets[0][i] + 8;
            const std::uint8_t start[5] = {0, 0, 0, 1, starts[i]};
            std::copy(start, start + 5, bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        add("h264_without_index", std::move(bytes));
    }
    {
        // Cut so that an odd number of the last chunk's bytes is left: its JUNK needs a
        // pad byte before the index that follows it.
        Bytes bytes = AviBuilder().video().audio().interleaved(10, {1000, 640}).withoutIdx1().build().bytes();
        bytes.resize(bytes.size() - 301);
        add("truncated_odd", std::move(bytes));
    }
    {
        // A cut in the middle of idx1, the last chunk.
        Bytes bytes = AviBuilder().video().audio().interleaved(10, {1000, 640}).build().bytes();
        bytes.resize(bytes.size() - 100);
        add("truncated_idx1", std::move(bytes));
    }
    {
        // Four bytes that are not a chunk between the header and the JUNK after it.
        BuiltAvi built = AviBuilder().video().audio().junkAfterHeader(300).interleaved(4, {1000, 640}).build();
        Bytes bytes = built.bytes();
        const std::uint64_t end = built.layout.hdrlEnd;
        putCode(bytes, end, "\xEE\xEE\xEE\xEE");
        putCode(bytes, end + 4, "JUNK");
        putU32(bytes, end + 8, 296);
        add("gap_too_small", std::move(bytes));
    }
    {
        // A header of video and audio over a clip of video alone.
        add("stream_without_data", transplant(AviBuilder().video().audio().interleaved(3, {1000, 640}).build(),
                                              AviBuilder().video().audio().chunks(0, 10, 1000).build()));
    }
    {
        // The first bytes zeroed up into the second chunk, LIST movi's header with them,
        // then a shorter clip's header copied in: the data stands after the zeroes
        // without its list, and idx1 counts from where the list began.
        const auto clip = [](std::size_t frames) {
            return AviBuilder().video().audio().junkAfterHeader(300).interleaved(frames, {1000, 640});
        };
        BuiltAvi target = clip(10).build();
        Bytes bytes = target.bytes();
        std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(target.layout.chunkOffsets[1][0] + 100), 0);
        BuiltAvi donor = clip(4).build();
        const Bytes header = donor.bytes();
        std::copy(header.begin(), header.begin() + donor.layout.headerLength, bytes.begin());
        add("zeroed_start_without_movi", std::move(bytes));
    }
    {
        // An OpenDML recording of two RIFFs (with LIST INFO and JUNK before its data, as
        // mencoder writes) under the header of a short clip of the same settings, which
        // its writer made without OpenDML: no indx, no dmlh, no JUNK in hdrl to make them of.
        BuiltAvi target = openDmlClip(4, 2, 6).junkAfterHeader(600).build();
        Bytes bytes = target.bytes();
        const std::uint64_t at = target.layout.hdrlEnd;
        putCode(bytes, at, "LIST");
        putU32(bytes, at + 4, 32);
        putCode(bytes, at + 8, "INFO");
        putCode(bytes, at + 12, "ISFT");
        putU32(bytes, at + 16, 20);
        const std::string writer = "a test writer";
        std::copy(writer.begin(), writer.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 20));
        putCode(bytes, at + 40, "JUNK");
        putU32(bytes, at + 44, 608 - 48);
        // The whole of its hdrl: header length stops 4 bytes short of it, in its audio format here.
        BuiltAvi donor = AviBuilder().video().audio().interleaved(3, {2000, 640}).build();
        const Bytes header = donor.bytes();
        std::copy(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(donor.layout.hdrlEnd), bytes.begin());
        add("odml_from_plain_donor", std::move(bytes));
    }
    {
        // A clip whose only flaw is a buffer hint smaller than its largest chunk: healthy
        // to the diagnosis, so a repair must leave it as it is.
        BuiltAvi built = AviBuilder().video().audio().interleaved(4, {1000, 640}).build();
        Bytes bytes = built.bytes();
        putU32(bytes, built.layout.strhOffsets[0] + 8 + 36, 100);
        add("buffer_hint_small", std::move(bytes));
    }
    {
        // One bit flipped in a frame's size: the frame claims 1 MiB more. Its idx1 entry
        // and the chunk header where that ends give the true size back.
        BuiltAvi built = AviBuilder().video().audio().interleaved(10, {1000, 640}).build();
        Bytes bytes = built.bytes();
        putU32(bytes, built.layout.chunkOffsets[0][4] + 4, 1000u ^ (1u << 20));
        add("size_bit_flipped", std::move(bytes));
    }
    {
        // The same without an index: the size one bit away lands on a chunk header, where
        // the flipped one lands in the next frame's data.
        BuiltAvi built = AviBuilder().video().audio().interleaved(10, {1000, 640}).withoutIdx1().build();
        Bytes bytes = built.bytes();
        putU32(bytes, built.layout.chunkOffsets[0][4] + 4, 1000u ^ (1u << 11));
        add("size_bit_flipped_without_index", std::move(bytes));
    }
    {
        // A closed clip whose idx1 size was cut to three entries: the others stand after
        // it and are the index's, never frames.
        BuiltAvi built = AviBuilder().video().audio().interleaved(10, {1000, 640}).build();
        Bytes bytes = built.bytes();
        putU32(bytes, built.layout.idx1Offset + 4, 3 * 16);
        add("idx1_size_cut", std::move(bytes));
    }
    {
        // Audio chunks of a stream the header does not declare, and no index: they are
        // walked and told of, never taken for damage.
        BuiltAvi built = AviBuilder().video().audio().interleaved(6, {1000, 640}).withoutIdx1().build();
        Bytes bytes = built.bytes();
        for (const std::uint64_t at : built.layout.chunkOffsets[1]) putCode(bytes, at, "02wb");
        add("data_of_an_undeclared_stream", std::move(bytes));
    }
    // A zeroed sector that ends two bytes into a frame's header, over the audio chunk
    // before it: the frame's size, its JPEG start and idx1 keep it, and its id goes back.
    add("chunk_id_zeroed", damagedIdClip(true, 2, 0, true).bytes);
    add("chunk_id_bit_flipped", damagedIdClip(false, 0, 0x80, true).bytes);
    // Its size gone too: nothing of the header speaks for it, and it stays a dropped frame.
    add("chunk_id_and_size_zeroed", damagedIdClip(true, 6, 0, true).bytes);
    return table;
}

}  // namespace quellor::test
