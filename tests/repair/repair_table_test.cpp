// The repair planner on the reader's damage table and the repair's own files: per file,
// the exact changes and the problems left; applied to the bytes, each file reads back
// with those problems only, loses none of its data, and needs no second repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/repair/repair_planner.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/test_support.h"

namespace quellor::repair {
namespace {

using test::Bytes;

// Tests the planner without writing a file: each damaged file is planned from memory, the planned
// writes are applied to a copy of its bytes, and the copy is read and planned again. Rows are
// matched to files by position as well as name, so a new file needs its row at the same place. The
// changes are compared as text and in order, which pins the offsets, old and new values and
// sequence of the writes. A second test looks at the key frame flags of a rebuilt index.
struct Row {
    const char* name;
    std::vector<std::string> changes;  // as the Repair command lists them
    std::vector<std::string> left;     // problem codes of the repaired file
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"one_stream", {}, {}},
        {"two_streams", {}, {}},
        {"opendml_two_riffs", {}, {}},
        {"ix_chunk_id_unknown", {}, {}},
        {"odd_sizes", {}, {}},
        {"zeroed_header", {}, {"header_damaged", "header_damaged", "header_damaged"}},
        {"header_from_other_clip",
         {"RIFF 'AVI ' size at 4: 7608 -> 19182", "stream 0 strh dwLength at 140: 4 -> 10",
          "stream 0 strh dwSuggestedBufferSize at 144: 1111 -> 1333", "stream 1 strh dwLength at 264: 1280 -> 3200",
          "avih dwTotalFrames at 48: 4 -> 10"},
         {}},
        {"riff_size_past_end", {"RIFF 'AVI ' size at 4: 38380 -> 19182"}, {}},
        {"truncated_last_chunk",
         {"cut-short chunk header at 18214: '01wb' of 640 bytes, 340 in the file -> JUNK of 340 bytes",
          "idx1 at 18562: none -> 19 entries", "avih dwFlags at 44: 0 -> 16", "RIFF 'AVI ' size at 4: 18854 -> 18866",
          "LIST 'movi' size at 624: 18234 -> 17934", "stream 1 strh dwLength at 264: 3200 -> 2880"},
         {}},
        {"truncated_in_chunk_header",
         {"cut-short chunk header at 18214: 5 bytes of a chunk header -> JUNK of 0 bytes",
          "idx1 at 18222: none -> 19 entries", "avih dwFlags at 44: 0 -> 16", "RIFF 'AVI ' size at 4: 18854 -> 18526",
          "LIST 'movi' size at 624: 18234 -> 17594", "stream 1 strh dwLength at 264: 3200 -> 2880"},
         {}},
        // The frame whose header the garbage took stays a dropped frame where idx1 places it: every later chunk keeps its time.
        {"garbage_in_movi",
         {"damaged data at 7480: 1156 bytes that are not chunks -> 1 dropped frame of stream 0, JUNK over the rest (as "
          "idx1 places them)",
          "idx1 at 19002: 20 entries, 19 of them right -> 20 entries"},
         {}},
        {"missing_idx1",
         {"idx1 at 18862: none -> 20 entries", "avih dwFlags at 44: 0 -> 16", "RIFF 'AVI ' size at 4: 18854 -> 19182"},
         {}},
        {"indx_outside_file",
         {"stream 0 indx entry 1 at 260: offset 5368709120, 72 bytes -> offset 30884, 72 bytes, duration 5"},
         {}},
        {"never_closed",
         {"idx1 at 18862: none -> 20 entries", "avih dwFlags at 44: 0 -> 16", "RIFF 'AVI ' size at 4: 0 -> 19182",
          "LIST 'movi' size at 624: 4 -> 18234"},
         {}},
        {"shorter_donor_header",
         {"JUNK header at 312: 844 bytes that are not a chunk -> JUNK of 836 bytes",
          "RIFF 'AVI ' size at 4: 7076 -> 18272", "stream 0 strh dwLength at 140: 4 -> 10",
          "stream 1 strh dwLength at 264: 1280 -> 3200", "avih dwTotalFrames at 48: 4 -> 10"},
         {}},
        {"longer_donor_header",
         {"JUNK header at 1668: 300 bytes that are not a chunk -> JUNK of 292 bytes",
          "LIST 'movi' header at 1968: none -> 14908 bytes",
          "idx1 at 16888: 20 entries, 18 of them right -> 18 entries",
          "JUNK header at 17180: the old idx1's last 32 bytes -> JUNK of 24 bytes",
          "RIFF 'AVI ' size at 4: 8560 -> 17204", "stream 0 strh dwLength at 140: 4 -> 9",
          "stream 1 strh dwLength at 808: 1280 -> 2880", "avih dwTotalFrames at 48: 4 -> 9",
          "dmlh dwTotalFrames at 1420: 4 -> 9", "stream 0 indx nEntriesInUse at 224: 1 -> 0",
          "stream 1 indx nEntriesInUse at 868: 1 -> 0"},
         {}},
        {"hdrl_size_past_end", {"LIST 'hdrl' size at 16: 2147483632 -> 600"}, {}},
        // The last RIFF of a killed OpenDML recording gets the standard indexes its
        // writer had not yet written, at the end of its movi, listed in free indx slots.
        {"opendml_last_segment_unindexed",
         {"stream 0 ix## chunk at 30884: none -> 5 entries at offset 30884",
          "stream 1 ix## chunk at 30956: none -> 5 entries at offset 30956",
          "RIFF 'AVIX' size at 17084: 0 -> 13940", "LIST 'movi' size at 17096: 4 -> 13928",
          "stream 0 indx entry 1 at 260: unused -> offset 30884, 72 bytes, duration 5",
          "stream 0 indx nEntriesInUse at 224: 1 -> 2",
          "stream 1 indx entry 1 at 456: unused -> offset 30956, 72 bytes, duration 1600",
          "stream 1 indx nEntriesInUse at 420: 1 -> 2"},
         {}},
        // Stale bytes after a closed clip stay outside it, set aside where the clip ends
        // (after its idx1, once rebuilt); idx1 entries that point past its movi are not frames.
        {"trailing_data",
         {"bytes after the clip's end at 19190: 8456 bytes, no part of the clip, that readers stray into -> JUNK of "
          "8448 bytes, every byte after its header kept"},
         {"set_aside_tail"}},
        {"stale_idx1_entries",
         {"idx1 at 18866: 24 entries, 20 of them right -> 20 entries",
          "JUNK header at 19190: the old idx1's last 64 bytes -> JUNK of 56 bytes",
          "bytes after the clip's end at 19254: 8392 bytes, no part of the clip, that readers stray into -> JUNK of "
          "8384 bytes, every byte after its header kept"},
         {"set_aside_tail"}},
        // Made a continuation of the first; the first's header laid anew to hold indx and dmlh.
        {"joined_recording",
         {"joined recording's RIFF form type at 19922: 'AVI ' -> 'AVIX', a continuation of the first",
          "joined recording's LIST 'hdrl' at 19926: LIST 'hdrl' -> JUNK",
          "joined recording's idx1 at 31040: idx1 -> JUNK",
          "stream 0 ix## chunk at 31240: none -> 10 entries of the LIST 'movi' at 1344, at offset 31240",
          "stream 1 ix## chunk at 31352: none -> 10 entries of the LIST 'movi' at 1344, at offset 31352",
          "stream 0 ix## chunk at 31464: none -> 6 entries of the LIST 'movi' at 20534, at offset 31464",
          "stream 1 ix## chunk at 31544: none -> 6 entries of the LIST 'movi' at 20534, at offset 31544",
          "LIST 'movi' size at 20538: 10498 -> 11082",
          "header region at 16: hdrl of 292 bytes and 1032 bytes to the data -> hdrl of 880 bytes with indx slots "
          "(stream 0 8, stream 1 8) and LIST 'odml', JUNK of 436 bytes; 888 bytes of header",
          "RIFF 'AVIX' size at 19918: 11318 -> 11702", "stream 0 strh dwLength at 140: 10 -> 16",
          "stream 1 strh dwLength at 424: 3200 -> 5120",
          "stream 0 indx entry 0 at 244: unused -> offset 31240, 112 bytes, duration 10",
          "stream 0 indx entry 1 at 260: unused -> offset 31464, 80 bytes, duration 6",
          "stream 0 indx nEntriesInUse at 224: 0 -> 2",
          "stream 1 indx entry 0 at 504: unused -> offset 31352, 112 bytes, duration 3200",
          "stream 1 indx entry 1 at 520: unused -> offset 31544, 80 bytes, duration 1920",
          "stream 1 indx nEntriesInUse at 484: 0 -> 2"},
         {}},
        // Set aside whole: its RIFF id, and nothing else, changes.
        {"joined_other_recording",
         {"joined recording of other streams at 19190: RIFF 'AVI ' of 7844 bytes -> JUNK of 7844 bytes, the "
          "recording kept whole inside it"},
         {"set_aside_recording"}},
        {"not_avi", {}, {"not_avi"}},
        {"header_without_odml_index",
         {"stream 0 indx at 212: JUNK of 88 bytes -> indx of 4 entries",
          "stream 1 indx at 408: JUNK of 88 bytes -> indx of 4 entries",
          "LIST 'odml' at 504: JUNK of 260 bytes -> LIST 'odml' with dmlh, 12 frames",
          "RIFF 'AVI ' size at 4: 8960 -> 17072", "stream 0 strh dwLength at 140: 3 -> 12",
          "stream 1 strh dwLength at 360: 960 -> 3840", "avih dwTotalFrames at 48: 3 -> 6",
          "stream 0 indx entry 0 at 244: unused -> offset 16720, 80 bytes, duration 6",
          "stream 0 indx entry 1 at 260: unused -> offset 33040, 80 bytes, duration 6",
          "stream 0 indx nEntriesInUse at 224: 0 -> 2",
          "stream 1 indx entry 0 at 440: unused -> offset 16800, 80 bytes, duration 1920",
          "stream 1 indx entry 1 at 456: unused -> offset 33120, 80 bytes, duration 1920",
          "stream 1 indx nEntriesInUse at 420: 0 -> 2"},
         {}},
        {"more_riffs_than_slots",
         {"stream 0 indx size at 216: 56 -> 72",
          "stream 0 indx entry 2 at 276: header chunks, 432 bytes at 276 -> empty entries, the header chunks moved to "
          "292",
          "JUNK header at 724: at 708, 300 bytes -> at 724, 284 bytes", "stream 0 LIST 'strl' size at 92: 180 -> 196",
          "LIST 'hdrl' size at 16: 688 -> 704", "stream 1 indx size at 396: 56 -> 72",
          "stream 1 indx entry 2 at 456: header chunks, 268 bytes at 456 -> empty entries, the header chunks moved to "
          "472",
          "JUNK header at 740: at 724, 284 bytes -> at 740, 268 bytes", "stream 1 LIST 'strl' size at 296: 156 -> 172",
          "LIST 'hdrl' size at 16: 704 -> 720",
          "stream 0 indx entry 2 at 276: unused -> offset 33340, 64 bytes, duration 4",
          "stream 0 indx nEntriesInUse at 224: 2 -> 3",
          "stream 1 indx entry 2 at 456: unused -> offset 33404, 64 bytes, duration 1280",
          "stream 1 indx nEntriesInUse at 404: 2 -> 3"},
         {}},
        {"more_riffs_than_slots_no_room", {}, {"odml_index_incomplete", "odml_index_incomplete"}},
        {"header_with_fewer_slots",
         {"JUNK header at 676: 64 bytes that are not a chunk -> JUNK of 56 bytes",
          "stream 0 indx size at 216: 40 -> 72",
          "stream 0 indx entries 1 to 2 at 260: header chunks, 416 bytes at 260 -> empty entries, the header chunks "
          "moved to 292",
          "JUNK header at 708: at 676, 56 bytes -> at 708, 24 bytes",
          "stream 0 LIST 'strl' size at 92: 164 -> 196",
          "LIST 'hdrl' size at 16: 656 -> 688",
          "stream 1 indx size at 396: 40 -> 72",
          "stream 1 indx entries 1 to 2 at 440: header chunks, 268 bytes at 440 -> empty entries, the header chunks "
          "moved to 472",
          "stream 1 LIST 'strl' size at 296: 140 -> 172",
          "LIST 'hdrl' size at 16: 688 -> 720",
          "RIFF 'AVI ' size at 4: 11568 -> 11632",
          "stream 0 strh dwLength at 140: 4 -> 12",
          "stream 1 strh dwLength at 344: 1280 -> 3840",
          "dmlh dwTotalFrames at 492: 4 -> 12",
          "stream 0 indx entry 0 at 244: offset 11312, 64 bytes -> offset 11376, 64 bytes, duration 4",
          "stream 0 indx entry 1 at 260: unused -> offset 22288, 64 bytes, duration 4",
          "stream 0 indx entry 2 at 276: unused -> offset 33064, 64 bytes, duration 4",
          "stream 0 indx nEntriesInUse at 224: 1 -> 3",
          "stream 1 indx entry 0 at 424: offset 11376, 64 bytes -> offset 11440, 64 bytes, duration 1280",
          "stream 1 indx entry 1 at 440: unused -> offset 22352, 64 bytes, duration 1280",
          "stream 1 indx entry 2 at 456: unused -> offset 33128, 64 bytes, duration 1280",
          "stream 1 indx nEntriesInUse at 404: 1 -> 3"},
         {}},
        {"h264_without_index",
         {"idx1 at 1472: none -> 6 entries", "avih dwFlags at 44: 0 -> 16", "RIFF 'AVI ' size at 4: 1464 -> 1568"},
         {}},
        {"truncated_odd",
         {"cut-short chunk header at 16236: '01wb' of 640 bytes, 339 in the file -> JUNK of 339 bytes",
          "idx1 at 16583: none -> 19 entries, after the last chunk's pad byte", "avih dwFlags at 44: 0 -> 16",
          "RIFF 'AVI ' size at 4: 16876 -> 16888", "LIST 'movi' size at 316: 16564 -> 16264",
          "stream 1 strh dwLength at 264: 3200 -> 2880"},
         {}},
        {"truncated_idx1", {"idx1 at 17112: 13 entries, 13 of them right -> 20 entries"}, {}},
        {"gap_too_small", {}, {"gap_after_header"}},
        {"stream_without_data",
         {"RIFF 'AVI ' size at 4: 5388 -> 10564", "stream 0 strh dwLength at 140: 3 -> 10",
          "avih dwTotalFrames at 48: 3 -> 10"},
         {"stream_without_data"}},
        {"zeroed_start_without_movi",
         {"JUNK header at 312: 1964 bytes that are not a chunk -> JUNK of 1956 bytes",
          "LIST 'movi' header at 2276: none -> 14908 bytes",
          "idx1 at 17196: 20 entries, 18 of them right -> 18 entries",
          "JUNK header at 17488: the old idx1's last 32 bytes -> JUNK of 24 bytes",
          "RIFF 'AVI ' size at 4: 7384 -> 17512", "stream 0 strh dwLength at 140: 4 -> 9",
          "stream 1 strh dwLength at 264: 1280 -> 2880", "avih dwTotalFrames at 48: 4 -> 9"},
         {}},
        // The header region is room: hdrl laid anew with indx and odml, LIST INFO moved up.
        {"odml_from_plain_donor",
         {"JUNK header at 312: 460 bytes that are not a chunk -> JUNK of 452 bytes",
          "header region at 16: hdrl of 292 bytes and 1068 bytes to the data -> hdrl of 880 bytes with indx slots "
          "(stream 0 8, stream 1 8) and LIST 'odml', the chunks after it moved up, JUNK of 432 bytes; 888 bytes of "
          "header",
          "RIFF 'AVI ' size at 4: 8388 -> 17680", "stream 0 strh dwLength at 140: 3 -> 12",
          "stream 1 strh dwLength at 424: 960 -> 3840", "avih dwTotalFrames at 48: 3 -> 6",
          "stream 0 indx entry 0 at 244: unused -> offset 17328, 80 bytes, duration 6",
          "stream 0 indx entry 1 at 260: unused -> offset 33648, 80 bytes, duration 6",
          "stream 0 indx nEntriesInUse at 224: 0 -> 2",
          "stream 1 indx entry 0 at 504: unused -> offset 17408, 80 bytes, duration 1920",
          "stream 1 indx entry 1 at 520: unused -> offset 33728, 80 bytes, duration 1920",
          "stream 1 indx nEntriesInUse at 484: 0 -> 2"},
         {}},
        {"buffer_hint_small", {}, {}},
        // Sizes the evidence pins go back into their headers; the index's own entries are never frames.
        {"size_bit_flipped", {"'00dc' chunk size at 6952: 1049576 -> 1000"}, {}},
        {"size_bit_flipped_without_index",
         {"'00dc' chunk size at 6952: 3048 -> 1000", "idx1 at 16884: none -> 20 entries", "avih dwFlags at 44: 0 -> 16",
          "RIFF 'AVI ' size at 4: 16876 -> 17204"},
         {}},
        {"idx1_size_cut", {"idx1 size at 16888: 48 -> 320"}, {}},
        {"data_of_an_undeclared_stream",
         {"idx1 at 10260: none -> 12 entries", "avih dwFlags at 44: 0 -> 16", "RIFF 'AVI ' size at 4: 10252 -> 10452"},
         {"stream_without_data", "data_without_stream"}},
        // A frame's damaged id goes back where idx1, its own size and its first bytes pin it;
        // with its size gone too the frame stays a dropped frame where idx1 places it.
        {"chunk_id_zeroed",
         {"'00dc' chunk id at 6948: 00 00 64 63 -> '00dc'",
          "damaged data at 6300: 648 bytes that are not chunks -> 0 dropped frames of stream 0, 640 bytes of silence in 1 "
          "audio chunk, JUNK over the rest (as idx1 places them)"},
         {}},
        {"chunk_id_bit_flipped", {"'00dc' chunk id at 6948: 30 30 e4 63 -> '00dc'"}, {}},
        {"chunk_id_and_size_zeroed",
         {"damaged data at 6300: 1656 bytes that are not chunks -> 1 dropped frame of stream 0, 640 bytes of silence in 1 "
          "audio chunk, JUNK over the rest (as idx1 places them)",
          "idx1 at 17024: 20 entries, 19 of them right -> 20 entries"},
         {}},
    };
    return table;
}

// Both tables in one list; the rows rely on this order.
std::vector<test::NamedAvi> allFiles() {
    std::vector<test::NamedAvi> files = test::damageTable();
    for (test::NamedAvi& file : test::repairTable()) files.push_back(std::move(file));
    return files;
}

// Gives each write the wording of the Repair command without its indent, as in "RIFF 'AVI ' size
// at 4: 7608 -> 19182".
std::vector<std::string> changeLines(const RepairPlan& plan) {
    std::vector<std::string> lines;
    for (const PlannedWrite& write : plan.changes.writes) {
        if (write.field.empty()) continue;  // the part of a write past the file's end
        lines.push_back(write.field + " at " + std::to_string(write.offset) + ": " + write.oldValue + " -> " +
                        write.newValue);
    }
    return lines;
}

// The lines as rows of the table above, to paste there.
std::string asRows(const std::vector<std::string>& lines) {
    // Only evaluated when a comparison fails, to show the lines the planner really gave in the
    // form the table takes.
    std::string text;
    for (const std::string& line : lines) text += "\n  \"" + line + "\",";
    return text;
}

// What applyPlan does to a file, done to bytes.
Bytes applied(Bytes bytes, const ChangePlan& plan) {
    // The file must grow before the writes, since some of them, such as a new idx1, lie past the
    // old end.
    if (plan.newLength) bytes.resize(static_cast<std::size_t>(*plan.newLength));
    // The plan's order must be kept, because a later write can replace an earlier one: in
    // more_riffs_than_slots the hdrl size at 16 goes from 688 to 704 and then to 720, and the last
    // must win.
    for (const PlannedWrite& write : plan.writes) {
        std::copy(write.bytes.begin(), write.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(write.offset));
    }
    return bytes;
}

// What a stream is, apart from the counts a repair rewrites: moved header chunks keep it.
std::string identity(const avi::StreamInfo& s) {
    // When an indx grows, the header chunks behind it move: in more_riffs_than_slots it goes from
    // 56 to 72 bytes, one more 16-byte entry, and what stood at 276 moves to 292. Equal text
    // before and after shows that the stream's header, format and name came through the move. The
    // length and the suggested buffer size are left out, since a repair may change them.
    return avi::fourCCText(s.header.type) + avi::fourCCText(s.header.handler) + " " +
           std::to_string(s.header.scale.value) + "/" + std::to_string(s.header.rate.value) + " " +
           std::to_string(s.header.sampleSize.value) + " " + avi::fourCCText(s.video.compression) + " " +
           std::to_string(s.video.width) + "x" + std::to_string(s.video.height) + " " +
           std::to_string(s.audio.formatTag) + " " + std::to_string(s.audio.channels) + " " +
           std::to_string(s.audio.samplesPerSec) + " " + std::to_string(s.audio.blockAlign) + " " + s.name;
}

TEST(RepairTableTest, EveryFileGetsItsChangesAndKeepsItsData) {
    const std::vector<test::NamedAvi> files = allFiles();
    ASSERT_EQ(files.size(), rows().size()) << "every file has its row";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, bytes] = files[i];
        const Row& row = rows()[i];
        SCOPED_TRACE(name);
        ASSERT_EQ(name, row.name);
        avi::MemorySource source(bytes);
        const avi::AviFile before = avi::readAvi(source, name);
        const RepairPlan plan = planRepair(source, name);

        EXPECT_EQ(changeLines(plan), row.changes) << asRows(changeLines(plan));
        EXPECT_EQ(test::codesOf(plan.left), row.left);
        EXPECT_EQ(plan.refused,
                  before.verdict == avi::Verdict::Transplant || before.verdict == avi::Verdict::Unreadable);

        // Each write expects the file's bytes as the plan's earlier writes leave them, up to
        // the file's own end, and lies inside the file as planned.
        const std::uint64_t length = plan.changes.newLength.value_or(bytes.size());
        EXPECT_GE(length, bytes.size()) << "a file never shrinks";
        Bytes sofar = bytes;
        sofar.resize(static_cast<std::size_t>(length));
        for (const PlannedWrite& write : plan.changes.writes) {
            EXPECT_LE(write.offset + write.bytes.size(), length) << write.field;
            const std::uint64_t own = write.offset < bytes.size()
                                          ? std::min<std::uint64_t>(write.bytes.size(), bytes.size() - write.offset)
                                          : 0;
            ASSERT_EQ(write.expected.size(), own) << write.field << " at " << write.offset;
            EXPECT_TRUE(std::equal(write.expected.begin(), write.expected.end(),
                                   sofar.begin() + static_cast<std::ptrdiff_t>(write.offset)))
                << write.field << " at " << write.offset;
            std::copy(write.bytes.begin(), write.bytes.end(), sofar.begin() + static_cast<std::ptrdiff_t>(write.offset));
        }

        const Bytes repaired = applied(bytes, plan.changes);
        avi::MemorySource again(repaired);
        const avi::AviFile after = avi::readAvi(again, name);
        EXPECT_EQ(test::codesOf(after.problems), row.left) << "the repaired bytes read back as planned";

        // No byte of the data changes: every chunk's payload, and what a cut-short chunk holds.
        for (std::size_t s = 0; s < before.data.size(); ++s) {
            const avi::ChunkList& list = before.data[s].list;
            for (std::size_t c = 0; c < list.size(); ++c) {
                const auto from = static_cast<std::ptrdiff_t>(list[c].offset() + 8);
                EXPECT_TRUE(
                    std::equal(bytes.begin() + from, bytes.begin() + from + list[c].size, repaired.begin() + from))
                    << "stream " << s << " chunk " << c;
            }
        }
        if (before.truncation.present() && before.truncation.headerBytes == 8) {
            const auto from = static_cast<std::ptrdiff_t>(before.truncation.offset + 8);
            EXPECT_TRUE(std::equal(bytes.begin() + from, bytes.end(), repaired.begin() + from))
                << "the cut-short chunk";
        }
        // Header chunks moved to make room keep what they describe.
        if (!plan.refused) {
            ASSERT_EQ(after.streams.size(), before.streams.size());
            for (std::size_t s = 0; s < before.streams.size(); ++s) {
                EXPECT_EQ(identity(after.streams[s]), identity(before.streams[s])) << "stream " << s;
            }
        }

        const RepairPlan second = planRepair(again, name);
        EXPECT_EQ(changeLines(second), std::vector<std::string>{}) << "a repaired file needs no second repair";
    }
}

// Each stream's chunks as (offset, size), the time of each kept frame being its place.
std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> chunksOf(const avi::AviFile& file) {
    std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> chunks(file.data.size());
    for (std::size_t s = 0; s < file.data.size(); ++s) {
        for (std::size_t c = 0; c < file.data[s].list.size(); ++c)
            chunks[s].push_back({file.data[s].list[c].offset(), file.data[s].list[c].size});
    }
    return chunks;
}

// Random bit flips in data chunk sizes (seeded): the repair keeps every chunk of the
// clip in its place with its own size, with an index and without; with one, the clip is
// byte for byte as it was written.
TEST(RepairTableTest, FlippedSizesAreMendedWhole) {
    std::mt19937 random(20270105);
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "with idx1" : "without idx1");
        test::AviBuilder builder;
        builder.video().audio().interleaved(12, {1000, 640}).interleaved(6, {3000, 322});
        if (!indexed) builder.withoutIdx1();
        const test::BuiltAvi built = builder.build();
        const Bytes pristine = built.bytes();
        avi::MemorySource pristineSource(pristine);
        const avi::AviFile truth = avi::readAvi(pristineSource, "pristine");
        for (int trial = 0; trial < 300; ++trial) {
            const std::size_t stream = random() % 2;
            const auto& offsets = built.layout.chunkOffsets[stream];
            const std::uint64_t at = offsets[random() % offsets.size()] + 4;
            const int bit = static_cast<int>(random() % 32);
            Bytes bytes = pristine;
            test::putU32(bytes, at, test::getU32(bytes, at) ^ (1u << bit));
            SCOPED_TRACE("bit " + std::to_string(bit) + " of the size at " + std::to_string(at));
            avi::MemorySource source(bytes);
            const RepairPlan plan = planRepair(source, "flipped");
            const Bytes repaired = applied(bytes, plan.changes);
            avi::MemorySource again(repaired);
            const avi::AviFile after = avi::readAvi(again, "repaired");
            EXPECT_EQ(chunksOf(after), chunksOf(truth));
            EXPECT_TRUE(after.healthy()) << test::codesOf(after.problems).size();
            if (indexed) EXPECT_TRUE(repaired == pristine);
        }
    }
}

// Bytes of any length after a closed clip, from a header's 8 on: a JUNK header over the
// first 8 sets them aside to the file's end, odd lengths too, and nothing else changes.
TEST(RepairTableTest, BytesAfterAClosedClipAreSetAsideWhatTheirLength) {
    test::AviBuilder builder;
    builder.video().audio().interleaved(6, {1000, 640});
    const Bytes clip = builder.build().bytes();
    for (const std::size_t length : {8u, 9u, 4097u}) {
        SCOPED_TRACE(length);
        Bytes bytes = clip;
        for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<std::uint8_t>("00dc"[i % 4]));
        avi::MemorySource source(bytes);
        const RepairPlan plan = planRepair(source, "tail");
        const Bytes repaired = applied(bytes, plan.changes);
        avi::MemorySource again(repaired);
        const avi::AviFile after = avi::readAvi(again, "repaired");
        EXPECT_TRUE(after.healthy()) << test::describe(after.problems);
        EXPECT_EQ(test::codesOf(after.problems), std::vector<std::string>{"set_aside_tail"});
        ASSERT_EQ(repaired.size(), bytes.size());
        EXPECT_TRUE(std::equal(clip.begin(), clip.end(), repaired.begin())) << "the clip byte for byte";
        EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(clip.size() + 8), bytes.end(),
                               repaired.begin() + static_cast<std::ptrdiff_t>(clip.size() + 8)));
        EXPECT_EQ(test::getU32(repaired, clip.size() + 4), length - 8);
        EXPECT_EQ(std::string(repaired.begin() + static_cast<std::ptrdiff_t>(clip.size()),
                              repaired.begin() + static_cast<std::ptrdiff_t>(clip.size() + 4)),
                  "JUNK");
        EXPECT_EQ(changeLines(planRepair(again, "repaired")), std::vector<std::string>{}) << "nothing more to do";
    }
}

// Each chunk's time in its stream: video frames by their number, PCM by the bytes before it.
std::map<std::uint64_t, std::pair<std::uint32_t, std::uint64_t>> timesOf(const avi::AviFile& file) {
    std::map<std::uint64_t, std::pair<std::uint32_t, std::uint64_t>> times;
    for (std::size_t s = 0; s < file.data.size() && s < file.streams.size(); ++s) {
        const bool bytes = avi::isAudio(file.streams[s]);
        std::uint64_t at = 0;
        for (std::size_t c = 0; c < file.data[s].list.size(); ++c) {
            times[file.data[s].list[c].offset()] = {file.data[s].list[c].size, at};
            at += bytes ? file.data[s].list[c].size : 1;
        }
    }
    return times;
}

// Zeroed sectors and runs of garbage over chunk headers (seeded), with chunks after
// them: after the repair every chunk whose bytes survive is kept, in its place, at its
// own time, with an index and without, and each stream keeps its length.
TEST(RepairTableTest, LostChunksLeaveEveryKeptChunkAtItsTime) {
    std::mt19937 random(5);
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "with idx1" : "without idx1");
        test::AviBuilder builder;
        builder.video().audio().interleaved(40, {1000, 640});
        if (!indexed) builder.withoutIdx1();
        const test::BuiltAvi built = builder.build();
        const Bytes pristine = built.bytes();
        avi::MemorySource pristineSource(pristine);
        const avi::AviFile truth = avi::readAvi(pristineSource, "pristine");
        const auto truthTimes = timesOf(truth);
        for (int trial = 0; trial < 200; ++trial) {
            const std::size_t stream = random() % 2;
            const auto& offsets = built.layout.chunkOffsets[stream];
            // Not the first chunks, which give the interleave, nor the last, which nothing follows.
            const std::uint64_t header = offsets[2 + random() % (offsets.size() - 4)];
            const bool sector = random() % 2 == 0;
            const std::uint64_t from = sector ? header / 512 * 512 : header;
            // Chunks follow the damage, which end the time it took.
            const std::uint64_t room = built.layout.chunkOffsets[0][offsets.size() - 2] - from;
            const std::uint64_t length = sector ? 512 : 16 + random() % std::min<std::uint64_t>(4096, room - 16);
            Bytes bytes = pristine;
            for (std::uint64_t i = from; i < from + length && i < bytes.size(); ++i)
                bytes[static_cast<std::size_t>(i)] = sector ? 0 : static_cast<std::uint8_t>(random());
            SCOPED_TRACE((sector ? "zeroed sector at " : "garbage at ") + std::to_string(from) + ", " +
                         std::to_string(length) + " bytes");
            avi::MemorySource source(bytes);
            const RepairPlan plan = planRepair(source, "damaged");
            const Bytes repaired = applied(bytes, plan.changes);
            avi::MemorySource again(repaired);
            const avi::AviFile after = avi::readAvi(again, "repaired");
            EXPECT_TRUE(after.healthy()) << test::codesOf(after.problems).size();
            const auto times = timesOf(after);
            for (const auto& [offset, sizeAndTime] : truthTimes) {
                if (offset + 8 + sizeAndTime.first > from && offset < from + length) continue;  // the damage took it
                const auto kept = times.find(offset);
                ASSERT_NE(kept, times.end()) << "the chunk at " << offset << " is kept";
                EXPECT_EQ(kept->second, sizeAndTime) << "the chunk at " << offset << " keeps its size and time";
            }
            for (std::size_t s = 0; s < truth.streams.size(); ++s)
                EXPECT_EQ(avi::dataLength(after.streams[s], after.data[s]), avi::dataLength(truth.streams[s], truth.data[s]))
                    << "stream " << s << " keeps its length";
        }
    }
}

TEST(RepairTableTest, RebuiltIndexMarksKeyFramesAsTheCodecTells) {
    for (const test::NamedAvi& file : test::repairTable()) {
        // Only this file has payloads that begin with chosen H.264 units; the others say nothing
        // about telling key frames.
        if (file.name != "h264_without_index") continue;
        avi::MemorySource source(file.bytes);
        const Bytes repaired = applied(file.bytes, planRepair(source, file.name).changes);
        avi::MemorySource again(repaired);
        const avi::AviFile after = avi::readAvi(again, file.name);
        // Must hold before the loop, which reads six entries at computed offsets.
        ASSERT_EQ(after.idx1.entries, 6u);
        // Frames start with: parameter set, slice, slice, IDR slice, slice, SEI.
        const bool expected[6] = {true, false, false, true, false, false};
        for (std::size_t i = 0; i < 6; ++i) {
            // Skips the 8-byte chunk header, then 16 bytes an entry; the flags follow the 4-byte
            // chunk id. For frame 3 with idx1 at 1472 that is 1472 + 8 + 48 + 4 = 1532. Bit 0x10
            // marks a key frame.
            const std::uint32_t flags = test::getU32(repaired, after.idx1.offset + 8 + 16 * i + 4);
            EXPECT_EQ((flags & 0x10) != 0, expected[i]) << "frame " << i;
        }
        return;
    }
    // Reached only when the loop found no such file, so that renaming or dropping it cannot let
    // the test pass without checking anything.
    FAIL() << "no h264_without_index file";
}

}  // namespace
}  // namespace quellor::repair
