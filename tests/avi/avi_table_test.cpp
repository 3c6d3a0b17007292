// The damage table: files built and damaged one way each, with the figures the model
// must give and the problems the diagnosis must find; and the JSON document of the
// whole table, read from memory and from files, against the golden copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/avi/diagnosis.h"
#include "engine/avi/structure_report.h"
#include "engine/avi/writer_quirks.h"
#include "tests/support/avi_builder.h"
#include "tests/support/test_support.h"

// Takes the files of test::damageTable(), reads them into AviFile models and compares the results
// with hand-written rows, with the raw bytes and with a golden JSON document linked in as a byte
// array. Rows in expectations() are found by the file's name in the table, so a new file needs a
// row there and a new golden copy. Most reading goes through MemorySource; the golden test also
// writes the files out and reads them with inspectFile. The remaining tests pin the text report,
// the cap on repeated problems and the message for a file that does not exist.
extern const unsigned char kGoldenTable[];
// Both declarations stand outside the namespaces below: in the unnamed one they would get internal
// linkage and no longer refer to the definitions elsewhere.
extern const std::size_t kGoldenTable_size;

namespace quellor::avi {
namespace {

// headerFrames is in the unit of the stream's header, dataChunks in chunks. They agree for video;
// for the audio of two_streams, 10 chunks of 640 bytes with 2 bytes a sample are 3200 samples.
struct StreamFigures {
    std::optional<std::uint32_t> headerFrames;  // none: the header does not describe it
    std::uint64_t dataChunks;
    std::uint64_t dataBytes;
};

// One row of the table. An empty codes list also stands for a healthy file, since the test derives
// healthy() from it.
struct Expected {
    std::vector<StreamFigures> streams;
    std::size_t riffs;
    std::uint64_t idx1Entries;
    // Summed over the streams: opendml_two_riffs has two streams with an entry for each of its two
    // RIFFs, so 4.
    std::uint64_t odmlEntries;
    std::vector<std::string> codes;  // in the order the diagnosis lists them
    Verdict verdict;
};

// twoStreams(n) in the builder: video chunks of 1000 + 37 i bytes, audio of 640.
constexpr std::uint64_t kVideo10 = 10 * 1000 + 37 * 45;

const std::map<std::string, Expected>& expectations() {
    static const std::map<std::string, Expected> table = {
        {"one_stream", {{{12, 12, 18000}}, 1, 12, 0, {}, Verdict::Healthy}},
        {"two_streams", {{{10, 10, kVideo10}, {3200, 10, 6400}}, 1, 20, 0, {}, Verdict::Healthy}},
        {"opendml_two_riffs", {{{11, 11, 22500}, {3520, 11, 7040}}, 2, 12, 4, {}, Verdict::Healthy}},
        {"ix_chunk_id_unknown", {{{11, 11, 22500}, {3520, 11, 7040}}, 2, 12, 4, {}, Verdict::Healthy}},
        {"odd_sizes", {{{5, 5, 3017}, {499, 3, 999}}, 1, 8, 0, {}, Verdict::Healthy}},
        {"zeroed_header",
         {{{std::nullopt, 10, kVideo10}, {std::nullopt, 10, 6400}},
          0,
          20,
          0,
          {"header_damaged", "header_damaged", "header_damaged"},
          Verdict::Transplant}},
        {"header_from_other_clip",
         {{{4, 10, kVideo10}, {1280, 10, 6400}},
          1,
          20,
          0,
          {"frame_count_mismatch", "frame_count_mismatch", "total_frames_mismatch", "riff_size_short"},
          Verdict::Repair}},
        {"riff_size_past_end",
         {{{10, 10, kVideo10}, {3200, 10, 6400}}, 1, 20, 0, {"riff_size_past_end"}, Verdict::Repair}},
        {"truncated_last_chunk",
         {{{10, 10, kVideo10}, {3200, 9, 5760}},
          1,
          0,
          0,
          {"frame_count_mismatch", "riff_size_past_end", "movi_size_wrong", "idx1_missing", "last_chunk_truncated"},
          Verdict::Repair}},
        {"truncated_in_chunk_header",
         {{{10, 10, kVideo10}, {3200, 9, 5760}},
          1,
          0,
          0,
          {"frame_count_mismatch", "riff_size_past_end", "movi_size_wrong", "idx1_missing", "last_chunk_truncated"},
          Verdict::Repair}},
        {"garbage_in_movi",
         {{{10, 9, kVideo10 - 1148}, {3200, 10, 6400}},
          1,
          20,
          0,
          {"frame_count_mismatch", "total_frames_mismatch", "idx1_mismatch", "damaged_data"},
          Verdict::Repair}},
        {"missing_idx1", {{{10, 10, kVideo10}, {3200, 10, 6400}}, 1, 0, 0, {"idx1_missing"}, Verdict::Repair}},
        {"indx_outside_file",
         {{{11, 11, 22500}, {3520, 11, 7040}},
          2,
          12,
          4,
          {"odml_index_outside", "odml_index_incomplete"},
          Verdict::Repair}},
        {"never_closed",
         {{{10, 10, kVideo10}, {3200, 10, 6400}},
          1,
          0,
          0,
          {"riff_size_short", "movi_size_wrong", "idx1_missing"},
          Verdict::Repair}},
        {"shorter_donor_header",
         {{{4, 10, 10000}, {1280, 10, 6400}},
          1,
          20,
          0,
          {"header_length_mismatch", "gap_after_header", "frame_count_mismatch", "frame_count_mismatch",
           "total_frames_mismatch", "riff_size_short"},
          Verdict::Repair}},
        {"longer_donor_header",
         {{{4, 9, 9000}, {1280, 9, 5760}},
          1,
          20,
          2,
          {"header_length_mismatch", "gap_after_header", "frame_count_mismatch", "frame_count_mismatch",
           "total_frames_mismatch",
           "odml_frames_mismatch", "riff_size_short", "movi_header_missing", "idx1_mismatch", "odml_index_foreign",
           "odml_index_foreign"},
          Verdict::Repair}},
        {"hdrl_size_past_end",
         {{{10, 10, kVideo10}, {3200, 10, 6400}}, 1, 20, 0, {"header_length_mismatch"}, Verdict::Repair}},
        {"opendml_last_segment_unindexed",
         {{{11, 11, 22500}, {3520, 11, 7040}}, 2, 12, 2, {"riff_size_short", "movi_size_wrong", "odml_segment_unindexed"},
          Verdict::Repair}},
        {"trailing_data", {{{10, 10, kVideo10}, {3200, 10, 6400}}, 1, 20, 0, {"trailing_data"}, Verdict::Repair}},
        {"stale_idx1_entries",
         {{{10, 10, kVideo10}, {3200, 10, 6400}}, 1, 24, 0, {"idx1_mismatch", "trailing_data"}, Verdict::Repair}},
        {"joined_recording",
         {{{10, 16, kVideo10 + 6 * 1000 + 37 * 15}, {3200, 16, 10240}}, 2, 20, 0,
          {"frame_count_mismatch", "frame_count_mismatch", "joined_recording", "odml_segment_unindexed"},
          Verdict::Repair}},
        {"joined_other_recording",
         {{{10, 10, kVideo10}, {3200, 10, 6400}}, 1, 20, 0, {"joined_other_recording"}, Verdict::Repair}},
        {"not_avi", {{}, 0, 0, 0, {"not_avi"}, Verdict::Unreadable}},
    };
    return table;
}

TEST(AviTableTest, EveryFileGivesItsFiguresAndProblems) {
    const auto table = test::damageTable();
    ASSERT_EQ(table.size(), expectations().size()) << "every built file has its row";
    for (const auto& [name, bytes] : table) {
        SCOPED_TRACE(name);
        ASSERT_EQ(expectations().count(name), 1u);
        const Expected& want = expectations().at(name);
        MemorySource source(bytes);
        const AviFile file = readAvi(source, name);

        EXPECT_EQ(test::codesOf(file.problems), want.codes) << test::describe(file.problems);
        EXPECT_EQ(file.verdict, want.verdict);
        EXPECT_EQ(file.healthy(), want.verdict == Verdict::Healthy) << "bytes after a clip leave it healthy";
        EXPECT_EQ(file.riffs.size(), want.riffs);
        EXPECT_EQ(file.idx1.entries, want.idx1Entries);
        EXPECT_EQ(file.superIndexEntries(), want.odmlEntries);
        ASSERT_EQ(file.data.size(), want.streams.size());
        for (std::size_t i = 0; i < want.streams.size(); ++i) {
            const StreamFigures& s = want.streams[i];
            EXPECT_EQ(file.data[i].chunks, s.dataChunks) << "stream " << i;
            EXPECT_EQ(file.data[i].bytes, s.dataBytes) << "stream " << i;
            if (s.headerFrames) {
                ASSERT_LT(i, file.streams.size());
                EXPECT_EQ(file.streams[i].header.length.value, *s.headerFrames) << "stream " << i;
            } else {
                EXPECT_GE(i, file.streams.size()) << "stream " << i;
            }
        }
        // What the repair will rewrite is where the model says.
        for (const StreamInfo& stream : file.streams) {
            if (!stream.header.length.present()) continue;
            EXPECT_EQ(test::getU32(bytes, stream.header.length.at), stream.header.length.value);
        }
        for (const RiffSegment& riff : file.riffs) {
            EXPECT_EQ(test::getU32(bytes, riff.claimedSize.at), riff.claimedSize.value);
            EXPECT_LE(riff.offset + 8 + riff.realSize, bytes.size());
        }
    }
}

// Each kept data chunk is a real chunk header of its stream with its size: what an
// index rebuild will write.
TEST(AviTableTest, KeptChunksAreTheFilesOwnChunkHeaders) {
    // Goes from the model back to the bytes: whatever offset and size the list keeps must be found
    // again in the file, also for the damaged files.
    for (const auto& [name, bytes] : test::damageTable()) {
        SCOPED_TRACE(name);
        MemorySource source(bytes);
        const AviFile file = readAvi(source, name);
        std::uint64_t kept = 0;
        for (std::size_t s = 0; s < file.data.size(); ++s) {
            const ChunkList& list = file.data[s].list;
            kept += list.size();
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::uint64_t at = list[i].offset();
                // Asserted first, because the lines below read the chunk's header at this offset.
                ASSERT_LE(at + 8 + list[i].size, bytes.size()) << "chunk " << i;
                // A chunk id starts with the stream number as two decimal digits: stream 0 has 00,
                // stream 12 would have 12.
                EXPECT_EQ(bytes[at] - '0', static_cast<int>(s / 10));
                EXPECT_EQ(bytes[at + 1] - '0', static_cast<int>(s % 10));
                EXPECT_EQ(test::getU32(bytes, at + 4), list[i].size);
                // Offsets that strictly rise also mean that no chunk is kept twice.
                if (i > 0) {
                    EXPECT_LT(list[i - 1].offset(), at) << "file order";
                }
            }
            // For files this small the list holds as many chunks as were counted.
            EXPECT_EQ(list.size(), file.data[s].chunks);
        }
        EXPECT_EQ(kept, file.keptChunks);
    }
}

// The document for the whole table is the golden copy, whether the bytes come from
// memory or from files through the platform's file functions (under Wine too).
// QUELLOR_UPDATE_GOLDEN=FOLDER writes what the reader gives there instead, for review.
TEST(AviTableTest, JsonDocumentIsTheGoldenCopy) {
    test::TempDir dir;
    std::vector<AviFile> fromMemory, fromFiles;
    for (const auto& [name, bytes] : test::damageTable()) {
        MemorySource source(bytes);
        fromMemory.push_back(readAvi(source, name + ".avi"));
        AviFile file = inspectFile(dir.write(name + ".avi", bytes));
        file.path = name + ".avi";
        fromFiles.push_back(std::move(file));
    }
    const std::string document = jsonDocument(fromMemory);
    if (const char* update = std::getenv("QUELLOR_UPDATE_GOLDEN")) {
        std::ofstream(std::string(update) + "/table.json", std::ios::binary) << document;
        GTEST_SKIP() << "wrote " << update;
    }
    const std::string golden(reinterpret_cast<const char*>(kGoldenTable), kGoldenTable_size);
    EXPECT_TRUE(document == golden) << test::firstDifference(document, golden);
    const std::string throughFiles = jsonDocument(fromFiles);
    EXPECT_TRUE(throughFiles == golden) << test::firstDifference(throughFiles, golden);
}

// avih dwTotalFrames as each writer of the quirks table counts it, and nothing else.
TEST(AviTableTest, TotalFramesAgreeAsSomeWriterCountsThem) {
    for (const TotalFramesQuirk& quirk : kTotalFramesQuirks) {
        EXPECT_TRUE(totalFramesAgree(totalFramesBy(quirk, 10, 15, 2), 10, 15, 2)) << quirk.writer;
    }
    const struct {
        std::uint64_t total, firstRiff, all;
        std::size_t riffs;
        bool agrees;
    } cases[] = {
        {10, 10, 15, 2, true}, {11, 10, 15, 2, true}, {15, 10, 15, 2, true}, {12, 10, 15, 2, false},
        {9, 10, 15, 2, false}, {11, 10, 10, 1, false}, {10, 10, 10, 1, true}, {0, 10, 15, 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(totalFramesAgree(c.total, c.firstRiff, c.all, c.riffs), c.agrees)
            << c.total << " of " << c.firstRiff << " and " << c.all << " in " << c.riffs << " RIFFs";
    }
}

// Each writer's habit of the quirks table, on a file that writer would make: the reader
// takes it as it is. A clip of twelve frames; where the habit shows only when the reader
// must find its way again, a frame's header is overwritten (as in the damage table's
// garbage_in_movi row, but with no idx1, so that only the ids lead the way back) and
// the frames after it are found all the same.
TEST(AviTableTest, ReaderHonoursEveryWriterQuirk) {
    struct Fixture {
        test::Bytes bytes;
        std::uint64_t frames, indexed;
        std::vector<std::string> codes;
    };
    const auto fixture = [](WriterQuirk quirk) -> Fixture {
        switch (quirk) {
        case WriterQuirk::Idx1FromFileStart: {
            const test::BuiltAvi built = test::AviBuilder().video().chunks(0, 12, 1500).build();
            test::Bytes bytes = built.bytes();
            const std::uint64_t from = built.layout.moviOffsets[0] + 8;
            const std::uint64_t idx1 = built.layout.idx1Offset, end = idx1 + 8 + test::getU32(bytes, idx1 + 4);
            for (std::uint64_t at = idx1 + 8; at + 16 <= end; at += 16) {
                test::putU32(bytes, at + 8, static_cast<std::uint32_t>(test::getU32(bytes, at + 8) + from));
            }
            return {std::move(bytes), 12, 12, {}};
        }
        case WriterQuirk::VideoAsDb: {
            const test::BuiltAvi built =
                test::AviBuilder().video(320, 240, 25, "DIB ", "db").chunks(0, 12, 1500).withoutIdx1().build();
            test::Bytes bytes = built.bytes();
            for (int i = 0; i < 8; ++i) bytes[built.layout.chunkOffsets[0][4] + i] = 0xEE;
            return {std::move(bytes), 11, 0,
                    {"frame_count_mismatch", "total_frames_mismatch", "idx1_missing", "damaged_data"}};
        }
        case WriterQuirk::ChunksBeforeMovi:
            // Also the damage table's two_streams row; here where the walk from hdrl ends is seen.
            return {test::AviBuilder().video().junkAfterHeader(300).chunks(0, 12, 1500).build().bytes(), 12, 12, {}};
        case WriterQuirk::DataPastShortMovi: {
            // Also the damage table's never_closed row: movi's size as a writer first puts
            // it, 4; here with a JUNK chunk among the frames past it (before the seventh,
            // in the room of its header and first bytes).
            const test::BuiltAvi built = test::AviBuilder().video().chunks(0, 12, 1500).withoutIdx1().build();
            test::Bytes bytes = built.bytes();
            test::putU32(bytes, built.layout.moviOffsets[0] + 4, 4);
            const std::uint64_t junk = built.layout.chunkOffsets[0][6];
            test::putU32(bytes, junk + 16, test::getU32(bytes, junk));
            test::putU32(bytes, junk + 20, 1500 - 16);
            std::copy_n("JUNK\x08\0\0\0", 8, bytes.begin() + static_cast<std::ptrdiff_t>(junk));
            return {std::move(bytes), 12, 0, {"movi_size_wrong", "idx1_missing"}};
        }
        case WriterQuirk::ChunksAmongData: {
            // An OpenDML clip (its ix## after the frames) with a JUNK chunk before the fifth
            // frame and the eighth in a LIST 'rec ', each in the room of the frame's own
            // header and first bytes, and both indexes pointing at the frames where they now are.
            const test::BuiltAvi built = test::AviBuilder().video().openDml(4).chunks(0, 12, 1500).build();
            test::Bytes bytes = built.bytes();
            const auto moved = [&](std::size_t frame, std::uint32_t by) {
                const std::uint64_t at = built.layout.chunkOffsets[0][frame];
                test::putU32(bytes, at + by, test::getU32(bytes, at));  // the frame's id, further on
                test::putU32(bytes, at + by + 4, 1500 - by);
                const std::uint64_t ix = built.layout.ixOffsets[0][0] + 8 + 24 + 8 * frame;
                test::putU32(bytes, ix, test::getU32(bytes, ix) + by);
                test::putU32(bytes, ix + 4, 1500 - by);
                const std::uint64_t entry = built.layout.idx1Offset + 8 + 16 * frame;
                test::putU32(bytes, entry + 8, test::getU32(bytes, entry + 8) + by);
                test::putU32(bytes, entry + 12, 1500 - by);
                return at;
            };
            const std::uint64_t junk = moved(4, 16);
            std::copy_n("JUNK\x08\0\0\0", 8, bytes.begin() + static_cast<std::ptrdiff_t>(junk));
            const std::uint64_t rec = moved(7, 12);
            std::copy_n("LIST\xdc\x05\0\0rec ", 12, bytes.begin() + static_cast<std::ptrdiff_t>(rec));
            return {std::move(bytes), 12, 12, {}};
        }
        }
        return {};
    };
    for (const WriterQuirkRow& row : kWriterQuirks) {
        SCOPED_TRACE(row.writer);
        EXPECT_NE(std::string(row.writer), "");
        EXPECT_NE(std::string(row.takes), "");
        EXPECT_EQ(&rowOf(row.quirk), &row);
        const Fixture made = fixture(row.quirk);
        MemorySource source(made.bytes);
        const AviFile file = readAvi(source, "quirk");
        EXPECT_EQ(test::codesOf(file.problems), made.codes) << test::describe(file.problems);
        ASSERT_EQ(file.data.size(), 1u);
        EXPECT_EQ(file.data[0].chunks, made.frames);
        EXPECT_EQ(file.idx1.matched, made.indexed);
        EXPECT_EQ(file.idx1.absoluteOffsets, row.quirk == WriterQuirk::Idx1FromFileStart);
        ASSERT_FALSE(file.movis.empty());
        MemorySource again(made.bytes);
        EXPECT_EQ(readAviHeader(again, "quirk").headerDataList, file.movis.front().offset);
    }
}

// A header zeroed right after a chunk whose size, one bit away, would end where the next
// header stands (the lost frame a power of two long, as a JPEG frame of 32760 bytes is):
// the chunk keeps its size, like its stream's others, and the frame is lost, not taken
// into it.
TEST(AviTableTest, AHeaderLostAfterAChunkIsNoFlippedBitOfItsSize) {
    const test::BuiltAvi built = test::AviBuilder().video().audio().interleaved(8, {4088, 640}).withoutIdx1().build();
    test::Bytes bytes = built.bytes();
    const std::uint64_t frame = built.layout.chunkOffsets[0][4];  // after the fourth audio chunk
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(frame), 8, 0);
    MemorySource source(bytes);
    const AviFile file = readAvi(source, "lost header");
    EXPECT_TRUE(file.pinnedSizes.empty());
    ASSERT_EQ(file.damaged.size(), 1u);
    EXPECT_EQ(file.damaged[0].offset, frame);
    EXPECT_EQ(file.damaged[0].length, 4096u);
    ASSERT_EQ(file.data.size(), 2u);
    EXPECT_EQ(file.data[0].chunks, 7u);
    EXPECT_EQ(file.data[1].chunks, 8u);
    EXPECT_EQ(file.data[1].maxChunkSize, 640u);
}

// A frame whose id a zeroed sector's end or flipped bits took, while its size and payload
// survive: where idx1 lists it there with that size, the next header stands where it
// ends and its first bytes begin a frame, it is kept as that frame. With its size gone
// too, or a payload that begins no frame of the stream, it stays a lost chunk.
TEST(AviTableTest, AFrameWhoseIdWasDamagedIsKeptOnItsEvidence) {
    const struct {
        const char* name;
        bool chunkBeforeToo;
        std::uint32_t zeroInto;
        std::uint8_t flip;
        bool frameStarts;
        bool kept;
        std::uint64_t audio, lostVideo;
    } rows[] = {
        {"a sector over the chunk before, two bytes into the id", true, 2, 0, true, true, 9, 0},
        {"two bytes of the id", false, 2, 0, true, true, 10, 0},
        {"the whole id", false, 4, 0, true, true, 10, 0},
        {"a bit flipped in the id", false, 0, 0x80, true, true, 10, 0},
        {"the id and the first bytes of the size", true, 6, 0, true, false, 9, 1},
        {"the id only, its payload no JPEG's", true, 2, 0, false, false, 9, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const test::DamagedIdClip clip = test::damagedIdClip(row.chunkBeforeToo, row.zeroInto, row.flip, row.frameStarts);
        MemorySource source(clip.bytes);
        const AviFile file = readAvi(source, "damaged id");
        ASSERT_EQ(file.data.size(), 2u);
        EXPECT_EQ(file.data[0].chunks, row.kept ? 10u : 9u);
        EXPECT_EQ(file.data[1].chunks, row.audio);
        EXPECT_TRUE(file.pinnedSizes.empty());
        std::uint64_t lostVideo = 0;
        for (const LostChunk& lost : file.lostChunks) lostVideo += lost.id == makeFourCC("00dc") ? 1 : 0;
        EXPECT_EQ(lostVideo, row.lostVideo);
        const std::vector<std::string> codes = test::codesOf(file.problems);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "chunk_id_damaged"), row.kept ? 1 : 0);
        EXPECT_EQ(file.verdict, Verdict::Repair);
        if (!row.kept) {
            EXPECT_TRUE(file.restoredIds.empty());
            continue;
        }
        ASSERT_EQ(file.restoredIds.size(), 1u);
        const RestoredId& restored = file.restoredIds[0];
        EXPECT_EQ(restored.offset, clip.frame);
        EXPECT_EQ(restored.id, makeFourCC("00dc"));
        EXPECT_TRUE(std::equal(restored.found.begin(), restored.found.end(), clip.bytes.begin() + static_cast<std::ptrdiff_t>(clip.frame)));
        EXPECT_EQ(restored.size, 1000u);
        EXPECT_EQ(file.data[0].list[4].offset(), clip.frame);
    }
}

TEST(AviTableTest, NoFilesGiveAnEmptyArray) { EXPECT_EQ(jsonDocument({}), "[]\n"); }

TEST(AviTableTest, ReportShowsTreeStreamsProblemsAndVerdict) {
    const auto table = test::damageTable();
    // A name that is not in the table gives empty bytes, and the comparison of the lines then
    // fails.
    const auto find = [&](const std::string& name) {
        for (const auto& entry : table) {
            if (entry.name == name) return entry.bytes;
        }
        return test::Bytes{};
    };
    const test::Bytes bytes = find("header_from_other_clip");
    MemorySource source(bytes);
    const std::vector<std::string> lines = reportLines(readAvi(source, "clip.avi"));
    // The offsets hang together, so a change in the builder moves many of them. The first video
    // chunk follows the 12 bytes of the movi list's header, 620 + 12 = 632, and the first audio
    // chunk follows it at 632 + 8 + 1000 = 1640. The movi list ends at 620 + 8 + 18234 = 18862,
    // where idx1 starts, and its 20 entries of 16 bytes make 320.
    const std::vector<std::string> expected = {
        "clip.avi",
        "  19190 bytes, header length 308",
        "  chunks:",
        "    RIFF 'AVI ' at 0, 7608 bytes",
        "      LIST 'hdrl' at 12, 292 bytes",
        "        avih at 24, 56 bytes",
        "        LIST 'strl' at 88, 116 bytes",
        "          strh at 100, 56 bytes",
        "          strf at 164, 40 bytes",
        "        LIST 'strl' at 212, 92 bytes",
        "          strh at 224, 56 bytes",
        "          strf at 288, 16 bytes",
        "      JUNK at 312, 300 bytes",
        "      LIST 'movi' at 620, 18234 bytes",
        "      idx1 at 18862, 320 bytes",
        "  streams (header against data):",
        "    0 vids 'MJPG' rate 25/1, 'MJPG' 320x240: header 4, data 10 (10 chunks, 11665 bytes, at 632 to 16872, 10 "
        "key frames)",
        // The audio handler is the bytes 01 00 00 00, shown as they are.
        std::string("    1 auds '\x01") + std::string(3, '\0') +
            "' rate 8000/1, format 1 1 ch 8000 Hz block 2: header 1280, data 3200 (10 chunks, 6400 bytes, at 1640 "
            "to 18214, 10 key frames)",
        "  avih: 4 frames, 2 streams",
        "  RIFF 'AVI ' at 0: claims 7608 bytes, spans 19182",
        "  movi at 620: claims 18234 bytes, spans 18234",
        "  index: idx1 20 entries (20 match their chunks); OpenDML indx 0 entries, 0 ix## chunks",
        "  problems:",
        "    frame_count_mismatch: Stream 0 (vids) header claims 4 frames (strh dwLength), the data holds 10.",
        "    frame_count_mismatch: Stream 1 (auds) header claims 1280 samples (strh dwLength), the data holds 3200.",
        "    total_frames_mismatch: The main header claims 4 frames (avih dwTotalFrames), the first RIFF holds 10.",
        "    riff_size_short: RIFF 'AVI ' at offset 0 claims 7608 bytes and ends before its data, which runs for "
        "19182.",
        "  verdict: Run quellor-cli repair FILE: it makes the header agree with the data.",
    };
    EXPECT_EQ(lines, expected) << test::describe(lines);
}

// Problems of one code are listed up to the cap; the last listed one counts the rest.
TEST(AviTableTest, ProblemsOfOneKindAreCapped) {
    test::AviBuilder builder;
    builder.video();
    for (int i = 0; i < 30; ++i) builder.chunks(0, 1, 500);
    test::BuiltAvi built = builder.build();
    test::Bytes bytes = built.bytes();
    // Every other chunk's header overwritten: 15 damaged ranges.
    for (std::size_t i = 0; i < 30; i += 2) test::putCode(bytes, built.layout.chunkOffsets[0][i], "\xEE\xEE\xEE\xEE");
    MemorySource source(bytes);
    const AviFile file = readAvi(source, "x");
    std::size_t damaged = 0;
    for (const Problem& problem : file.problems) damaged += problem.code == ProblemCode::DamagedData;
    EXPECT_EQ(damaged, kMaxProblemsPerCode);
    EXPECT_EQ(file.damagedCount, 15u);
    EXPECT_EQ(file.data[0].chunks, 15u);
    const auto last = std::find_if(file.problems.rbegin(), file.problems.rend(),
                                   [](const Problem& p) { return p.code == ProblemCode::DamagedData; });
    EXPECT_NE(last->message.find("(7 more like this)"), std::string::npos) << last->message;
}

TEST(AviTableTest, UnreadableFileGivesCannotOpen) {
    test::TempDir dir;
    const AviFile file = inspectFile(dir.file("missing.avi"));
    ASSERT_EQ(test::codesOf(file.problems), std::vector<std::string>{"cannot_open"});
    EXPECT_EQ(file.problems[0].message, "The file cannot be opened for reading: code is 2 (file not found).");
    EXPECT_EQ(file.verdict, Verdict::Unreadable);
}

// The resynchronising scan looks at 64 positions a step: the next frame's header is found
// wherever it stands from where the scan begins, on a step's first or last position, across
// two steps, or in the bytes after the last whole step. The frame whose header is lost is
// of another size than those around it (so that no size forecasts the next header), one
// of 81 sizes, and with a byte of it cut or not (so that the next header stands at an odd
// distance too): together they move the next header through every place of a step.
TEST(AviTableTest, ScanFindsTheNextHeaderAtEveryPlaceInItsStep) {
    for (std::uint32_t size = 1400; size <= 1480; ++size) {
        for (std::uint64_t cut : {0, 1}) {
            const test::BuiltAvi built =
                test::AviBuilder().video().chunks(0, 4, 1000).chunks(0, 1, size).chunks(0, 7, 1000).withoutIdx1().build();
            test::Bytes bytes = built.bytes();
            const std::uint64_t lost = built.layout.chunkOffsets[0][4];
            const std::uint64_t next = built.layout.chunkOffsets[0][5] - cut;
            for (int i = 0; i < 8; ++i) bytes[lost + i] = 0xEE;
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(next), bytes.begin() + static_cast<std::ptrdiff_t>(next + cut));
            MemorySource source(bytes);
            const AviFile file = readAvi(source, "scan");
            ASSERT_EQ(file.data.size(), 1u) << size << " " << cut;
            EXPECT_EQ(file.data[0].chunks, 11u) << size << " " << cut;
            ASSERT_FALSE(file.damaged.empty()) << size << " " << cut;
            EXPECT_EQ(file.damaged[0].offset, lost) << size << " " << cut;
            EXPECT_EQ(file.damaged[0].offset + file.damaged[0].length, next) << size << " " << cut;
        }
    }
}

}  // namespace
}  // namespace quellor::avi
