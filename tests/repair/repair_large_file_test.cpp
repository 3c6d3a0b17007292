// A repair where offsets pass 4 GiB: an OpenDML file of six RIFFs (sparse) with the
// header of a clip of two, repaired and undone through the platform's file functions.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/avi/avi_reader.h"
#include "engine/repair/repair_command.h"
#include "engine/undo/undo_command.h"
#include "tests/support/avi_builder.h"
#include "tests/support/test_support.h"

namespace quellor::repair {
namespace {

// Builds clips whose video payloads are sparse, so that six RIFFs of four 256 MiB frames, about 1
// GiB each, push the later index offsets past 4 GiB. The test lays the header of a two-RIFF clip
// over the six-RIFF file on disk, repairs it, compares the index with the builder's own layout,
// and undoes it. The bytes are compared over the first MiB only, together with the file size.
test::BuiltAvi clip(int riffs) {
    test::AviBuilder builder;
    builder.video().audio().openDml(8).sparsePayloads();
    for (int riff = 0; riff < riffs; ++riff) {
        if (riff > 0) builder.newRiff();
        builder.interleaved(4, {256u << 20, 4000});
    }
    return builder.build();
}

// Returns fewer than count bytes when the file is shorter, and none when it cannot be opened.
test::Bytes head(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    test::Bytes bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

TEST(RepairLargeFileTest, IndexEntriesPastFourGiBAndUndo) {
    test::TempDir dir;
    const test::BuiltAvi target = clip(6), donor = clip(2);
    // Both clips reserve eight slots per index, so their headers are equally long and the donor's
    // covers the target's exactly, with no gap before the data.
    ASSERT_EQ(donor.layout.headerLength, target.layout.headerLength);
    const std::string path = dir.file("big.avi");
    target.image.writeTo(path);
    {
        // The donor's header, its indx pointing at the donor's own ix## chunks; taken from
        // its pieces, since the whole donor is 2 GiB.
        test::Bytes header(static_cast<std::size_t>(donor.layout.headerLength));
        // at is the piece's offset in the file; the second bound cuts off a piece that runs past
        // the header's end.
        for (const auto& [at, bytes] : donor.image.pieces) {
            for (std::size_t i = 0; i < bytes.size() && at + i < header.size(); ++i) header[at + i] = bytes[i];
        }
        // Opening with in as well as out keeps the contents; out alone would empty the file.
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    }
    const test::Bytes transplanted = head(path, 1u << 20);
    const avi::AviFile before = avi::inspectFile(path);
    ASSERT_FALSE(before.healthy());

    const UndoStore store(dir.file("undo"));
    test::RecordingLog log;
    EXPECT_TRUE(runRepairCommand(path, &store, log)) << test::describe(log.lines);
    const avi::AviFile after = avi::inspectFile(path);
    EXPECT_TRUE(after.healthy()) << test::describe(log.lines);
    ASSERT_EQ(after.streams.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        const avi::SuperIndex& index = after.streams[s].superIndex;
        ASSERT_EQ(index.entries.size(), 6u) << "stream " << s;
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(index.entries[i].offset, target.layout.ixOffsets[s][i]);
    }
    // Five RIFFs of 1 GiB of video each lie before this entry, so an offset cut to 32 bits would
    // show here.
    EXPECT_GT(after.streams[0].superIndex.entries[5].offset, 4ull << 30);
    // Six RIFFs of 4 frames; the donor's header counted 8.
    EXPECT_EQ(after.streams[0].header.length.value, 24u);
    EXPECT_EQ(after.fileSize, target.image.size) << "nothing added: OpenDML needs no idx1 beyond the first RIFF's";

    test::RecordingLog undoLog;
    EXPECT_TRUE(runUndoCommand(path, false, store, undoLog)) << test::describe(undoLog.lines);
    EXPECT_EQ(head(path, 1u << 20), transplanted);
    EXPECT_EQ(avi::inspectFile(path).fileSize, target.image.size);
}

}  // namespace
}  // namespace quellor::repair
