// What the fit check finds when it holds a donor's header against a target's data: one
// row each, and everything else about a code is read from its row.
//
// Adding a finding:
//  1. Add its row below, misfits before warnings: enumerator, text code (it goes into
//     users' scripts: never rename one), severity, ranking weight, whether repair mends
//     it, its sentence.
//  2. Add it where the check finds it (engine/donor/fit_check.cpp), with a message that
//     gives both sides' figures.
//  3. Build: a switch over FindingCode has no default, so the compiler names every place
//     that must say what to do with it.
//  4. Give a donor and target that show it a row in tests/donor/donor_fit_test.cpp.
//  5. Run docs_tests: it shows the codes table for docs/codes.md and the manual page.
#ifndef QUELLOR_ENGINE_DONOR_FINDING_CODES_H
#define QUELLOR_ENGINE_DONOR_FINDING_CODES_H

#include <cstddef>
#include <iterator>

namespace quellor::donor {

// A misfit makes the donor's header unusable for the target; a warning is something a
// copy leaves to mend or to know; Undecided: the target's data cannot decide the fit.
enum class Severity { Warning, Misfit, Undecided };

// ROW(enumerator, text code, severity, weight, repair mends it, sentence). Candidates are
// ranked by the sum of their findings' weights within their fit: a warning weighs by how
// much it leaves to mend; a donor without a usable header goes last.
#define QUELLOR_FINDING_ROWS(ROW)                                                                                    \
    ROW(TargetUnreadable, "target_unreadable", Undecided, 0, false, "the target cannot be opened or read")           \
    ROW(TargetUnrecognised, "target_unrecognised", Undecided, 0, false, "the target holds no data chunks")           \
    ROW(DonorUnreadable, "donor_unreadable", Misfit, 1000, false, "the donor cannot be opened or read")              \
    ROW(DonorHeaderDamaged, "donor_header_damaged", Misfit, 1000, false,                                             \
        "the donor has no intact RIFF 'AVI ' header with hdrl at offset 12, avih and a strh for each stream")         \
    ROW(HeaderOutOfRange, "header_out_of_range", Misfit, 1, false,                                                   \
        "the donor's header is longer than a copy transplants (1 MiB)")                                               \
    ROW(OverwritesData, "overwrites_data", Misfit, 1, false,                                                         \
        "the donor's header would overwrite the start of the target's data")                                          \
    ROW(GapTooSmall, "gap_too_small", Misfit, 1, false,                                                              \
        "the donor's header would end 1 to 7 bytes before the target's next chunk")                                   \
    ROW(StreamMissing, "stream_missing", Misfit, 1, false, "the target's data holds a stream the donor's header lacks") \
    ROW(StreamExtra, "stream_extra", Misfit, 1, false,                                                               \
        "the donor's header has a stream of which the target's data holds nothing")                                   \
    ROW(StreamKind, "stream_kind", Misfit, 1, false, "a stream is video in one and audio or text in the other")      \
    ROW(VideoCoding, "video_coding", Misfit, 1, false,                                                               \
        "the target's frames are of another coding than the donor's compression code")                                \
    ROW(FrameSize, "frame_size", Misfit, 1, false,                                                                   \
        "the target's frames have another width and height than the donor's header")                                  \
    ROW(AudioCoding, "audio_coding", Misfit, 1, false,                                                               \
        "the target's audio frames are of another coding than the donor's format tag")                                \
    ROW(AudioBlock, "audio_block", Misfit, 1, false,                                                                 \
        "the target's audio chunks are not whole blocks of the donor's nBlockAlign")                                  \
    ROW(AudioRate, "audio_rate", Misfit, 1, false,                                                                   \
        "the target's audio per video frame differs from what the donor's rates give")                                \
    ROW(ChangesFormat, "changes_format", Misfit, 1, false,                                                           \
        "the donor would change the format of a stream the target's own header describes rightly")                    \
    ROW(VideoCodingUnknown, "video_coding_unknown", Warning, 4, false,                                               \
        "the donor's compression code is one the check does not know")                                                \
    ROW(StreamsReordered, "streams_reordered", Warning, 4, false,                                                    \
        "the donor's header describes the target's streams in another order; a rescue or copy --repair writes its "   \
        "stream lists in the data's order")                                                                           \
    ROW(AudioRateSkewed, "audio_rate_skewed", Warning, 2, false,                                                     \
        "the target's audio per video frame differs a little from what the donor's rates give, as a live capture's "  \
        "clocks do")                                                                                                  \
    ROW(OverwritesChunk, "overwrites_chunk", Warning, 3, false,                                                      \
        "the donor's header would overwrite a chunk of the target such as LIST INFO")                                 \
    ROW(LeavesGap, "leaves_gap", Warning, 2, true,                                                                   \
        "the donor's header would end 8 or more bytes before the target's next chunk; repair covers them with JUNK") \
    ROW(OdmlIndexMissing, "odml_index_missing", Warning, 3, false,                                                   \
        "the target spans several RIFFs; the donor has no OpenDML index")                                             \
    ROW(OdmlIndexSmall, "odml_index_small", Warning, 2, false,                                                       \
        "the donor's OpenDML index has fewer slots than the target has segments")                                     \
    ROW(LengthDiffers, "length_differs", Warning, 1, true,                                                           \
        "the donor's header claims another length than the target's data holds; repair makes them agree")

enum class FindingCode {
#define QUELLOR_FINDING_ENUMERATOR(name, text, severity, weight, repairMends, sentence) name,
    QUELLOR_FINDING_ROWS(QUELLOR_FINDING_ENUMERATOR)
#undef QUELLOR_FINDING_ENUMERATOR
};

struct FindingKind {
    FindingCode code;
    const char* text;  // stable, for scripts
    Severity severity;
    int weight;            // in the ranking of candidates
    bool repairMends;      // `quellor-cli repair` after the copy mends what it found
    const char* sentence;  // what the code stands for, for the manual and docs/codes.md
};

inline constexpr FindingKind kFindingKinds[] = {
#define QUELLOR_FINDING_KIND(name, text, severity, weight, repairMends, sentence) \
    {FindingCode::name, text, Severity::severity, weight, repairMends, sentence},
    QUELLOR_FINDING_ROWS(QUELLOR_FINDING_KIND)
#undef QUELLOR_FINDING_KIND
};
inline constexpr std::size_t kFindingCodeCount = std::size(kFindingKinds);

constexpr const FindingKind& kindOf(FindingCode code) { return kFindingKinds[static_cast<std::size_t>(code)]; }
constexpr const char* codeText(FindingCode code) { return kindOf(code).text; }

}  // namespace quellor::donor

#endif
