// The problems the diagnosis finds: one row each, and everything else about a code is
// read from its row.
//
// Adding a damage kind:
//  1. Add its row below, where the diagnosis checks for it: enumerator, text code (it
//     goes into users' scripts: never rename one), the verdict it implies, its sentence.
//  2. Add it where the diagnosis finds it (engine/avi/diagnosis.cpp), with a message
//     that says where in the file.
//  3. Build: a switch over ProblemCode has no default, so the compiler names every place
//     that must say what to do with it.
//  4. Give a damaged file that shows it a row in the damage table (tests/avi); if repair
//     mends it, its row in tests/repair says how.
//  5. Run docs_tests: it shows the codes table for docs/codes.md and the manual page.
#ifndef QUELLOR_ENGINE_AVI_PROBLEM_CODES_H
#define QUELLOR_ENGINE_AVI_PROBLEM_CODES_H

#include <array>
#include <cstddef>
#include <iterator>

namespace quellor::avi {

// What a diagnosed file needs, from nothing to beyond repair.
enum class Verdict { Healthy, Transplant, Repair, Unreadable };

// ROW(enumerator, text code, verdict implied, sentence). The verdict of a file is the
// gravest its problems imply (Unreadable, then Transplant, then Repair). A problem that
// implies Healthy leaves the clip itself whole: it is told, and nothing needs mending.
#define QUELLOR_PROBLEM_ROWS(ROW)                                                                                     \
    ROW(CannotOpen, "cannot_open", Unreadable, "the file cannot be opened for reading")                                \
    ROW(ReadFailed, "read_failed", Unreadable, "a read of the file failed part way")                                   \
    ROW(NotAvi, "not_avi", Unreadable, "nothing in the file is AVI: no RIFF header, no movi, no data chunks")          \
    ROW(HeaderDamaged, "header_damaged", Transplant,                                                                   \
        "no RIFF 'AVI ' at the start, no hdrl, no avih or no stream header, or damage inside hdrl")                    \
    ROW(HeaderLengthMismatch, "header_length_mismatch", Repair,                                                        \
        "the header's length does not fit the file's layout: hdrl runs over the next chunk, or header chunks stand "   \
        "after it")                                                                                                    \
    ROW(GapAfterHeader, "gap_after_header", Repair, "bytes between the end of hdrl and the next chunk that are not a chunk") \
    ROW(StreamCountMismatch, "stream_count_mismatch", Repair, "avih dwStreams differs from the number of stream headers") \
    ROW(FrameCountMismatch, "frame_count_mismatch", Repair, "a stream's strh dwLength differs from what its data holds") \
    ROW(TotalFramesMismatch, "total_frames_mismatch", Repair,                                                          \
        "avih dwTotalFrames differs from the video frames in the first RIFF")                                          \
    ROW(OdmlFramesMismatch, "odml_frames_mismatch", Repair, "dmlh dwTotalFrames differs from all the video frames")    \
    ROW(StreamTypeMismatch, "stream_type_mismatch", Repair,                                                            \
        "a stream's data chunks are of another kind than its header says (video, audio)")                              \
    ROW(StreamWithoutData, "stream_without_data", Repair, "a stream of the header has no data chunks")                 \
    ROW(DataWithoutStream, "data_without_stream", Repair, "data chunks of a stream the header does not describe")      \
    ROW(JoinedRecording, "joined_recording", Repair,                                                                   \
        "a second recording of the same streams joined after the first (a RIFF 'AVI ' with a header of its own); "     \
        "repair makes it a continuation (RIFF 'AVIX') with OpenDML indexes")                                          \
    ROW(JoinedOtherRecording, "joined_other_recording", Repair,                                                        \
        "a second recording of other streams joined after the first, into which readers stray; repair sets it aside " \
        "whole in a JUNK chunk (its RIFF id renamed)")                                                                 \
    ROW(SetAsideRecording, "set_aside_recording", Healthy,                                                             \
        "a recording of other streams set aside in a JUNK chunk after the clip; no part of it, left as it is")        \
    ROW(RiffSizePastEnd, "riff_size_past_end", Repair, "a RIFF size runs past the end of the file")                    \
    ROW(RiffSizeShort, "riff_size_short", Repair, "a RIFF size ends before the data it holds")                         \
    ROW(RiffSizeLong, "riff_size_long", Repair, "a RIFF size runs into the next RIFF")                                 \
    ROW(MoviMissing, "movi_missing", Repair, "no LIST movi and no data chunks")                                        \
    ROW(MoviHeaderMissing, "movi_header_missing", Repair, "data chunks stand without a LIST movi header")              \
    ROW(MoviSizeWrong, "movi_size_wrong", Repair, "a LIST movi size differs from the extent of its chunks")           \
    ROW(Idx1Missing, "idx1_missing", Repair, "no idx1 index (and no complete OpenDML index)")                          \
    ROW(Idx1Short, "idx1_short", Repair, "idx1 lists fewer data chunks than the first RIFF holds")                     \
    ROW(Idx1Mismatch, "idx1_mismatch", Repair, "idx1 entries that point at no chunk of their stream")                  \
    ROW(Idx1SizeShort, "idx1_size_short", Repair,                                                                      \
        "the idx1 size ends before its entries do (the entries after it are the index's, never frames)")              \
    ROW(OdmlIndexOutside, "odml_index_outside", Repair, "an OpenDML indx entry points outside the file")               \
    ROW(OdmlIndexForeign, "odml_index_foreign", Repair,                                                                \
        "an OpenDML index points at something other than its stream's chunks")                                         \
    ROW(OdmlIndexIncomplete, "odml_index_incomplete", Repair, "a stream's ix## chunks are not all listed by its indx") \
    ROW(OdmlSegmentUnindexed, "odml_segment_unindexed", Repair,                                                        \
        "data chunks of a RIFF after the first that no index lists (a recording stopped before it wrote that "         \
        "segment's ix## chunks)")                                                                                      \
    ROW(ChunkIdDamaged, "chunk_id_damaged", Repair,                                                                    \
        "a data chunk's id is damaged (zeroed or bits flipped); its index entry lists a chunk of that size there, the "  \
        "next chunk header stands where it ends and its first bytes begin a frame of the stream: kept as that frame")  \
    ROW(ChunkSizeDamaged, "chunk_size_damaged", Repair,                                                                \
        "a data chunk's size is damaged; its index entry (or a size one bit away) and the chunk header where that "     \
        "ends give the true size")                                                                                     \
    ROW(DamagedData, "damaged_data", Repair, "bytes among the data that are not chunks")                               \
    ROW(TrailingData, "trailing_data", Repair,                                                                         \
        "bytes after the end of a cleanly closed clip, no part of it (an older recording's, on reused media), into "   \
        "which readers stray; repair sets them aside in JUNK chunks, every byte but the headers' kept")                \
    ROW(SetAsideTail, "set_aside_tail", Healthy,                                                                       \
        "bytes after the end of a cleanly closed clip, set aside in JUNK chunks that readers pass over; no part of "   \
        "it, left as they are")                                                                                        \
    ROW(LastChunkTruncated, "last_chunk_truncated", Repair, "the last chunk is cut short by the end of the file")

enum class ProblemCode {
#define QUELLOR_PROBLEM_ENUMERATOR(name, text, verdict, sentence) name,
    QUELLOR_PROBLEM_ROWS(QUELLOR_PROBLEM_ENUMERATOR)
#undef QUELLOR_PROBLEM_ENUMERATOR
};

struct ProblemKind {
    ProblemCode code;
    const char* text;      // stable, for scripts
    Verdict verdict;       // what a file with this problem needs at least
    const char* sentence;  // what the code stands for, for the manual and docs/codes.md
};

// Every row, in the order the diagnosis checks for them.
inline constexpr ProblemKind kProblemKinds[] = {
#define QUELLOR_PROBLEM_KIND(name, text, verdict, sentence) {ProblemCode::name, text, Verdict::verdict, sentence},
    QUELLOR_PROBLEM_ROWS(QUELLOR_PROBLEM_KIND)
#undef QUELLOR_PROBLEM_KIND
};
inline constexpr std::size_t kProblemCodeCount = std::size(kProblemKinds);

constexpr const ProblemKind& kindOf(ProblemCode code) { return kProblemKinds[static_cast<std::size_t>(code)]; }
constexpr const char* codeText(ProblemCode code) { return kindOf(code).text; }

}  // namespace quellor::avi

#endif
