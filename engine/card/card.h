// A card of clips at once: every clip of the folders and files given, read whole and
// sorted into what it needs (nothing, a repair, a donor's header, or nothing can help),
// and for each clip that needs a donor the healthy clip whose header fits it best.
//
// Reads through the engine's file functions only, prints nothing and keeps no state
// outside the call, so the window may run it on a worker thread: every callback is
// called on the thread that called scanCard, in file order. What it keeps per clip is
// its result and, for a healthy clip, its header (a few KiB); a clip's whole model (its
// chunk lists) lives only while that clip is read.
#ifndef QUELLOR_ENGINE_CARD_CARD_H
#define QUELLOR_ENGINE_CARD_CARD_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/donor/fit_check.h"
#include "engine/files/file_api.h"

namespace quellor::card {

// What a clip needs.
enum class Verdict : std::uint8_t {
    Healthy,      // its header agrees with its data
    NeedsRepair,  // its own header is right in kind (it fits the data), wrong in lengths, sizes or indexes
    NeedsDonor,   // its header is gone, damaged, or describes other data: a good clip's header must replace it
    CannotHelp,   // it cannot be read, or nothing in it is recognisable AVI data
};

// Why, in a few words: the one telling thing found. Each verdict has its own reasons.
enum class Reason : std::uint8_t {
    Agrees,            // Healthy
    CutShort,          // NeedsRepair: the last chunk ends past the end of the file
    IndexMissing,      // NeedsRepair: no idx1 (the writer stopped before writing it)
    IndexWrong,        // NeedsRepair: an index lists too few chunks or wrong ones
    LengthsWrong,      // NeedsRepair: frame counts in the header differ from the data
    SizesWrong,        // NeedsRepair: RIFF or movi sizes differ from what they span
    LayoutWrong,       // NeedsRepair: bytes after the header that are not a chunk, and the like
    DataDamaged,       // NeedsRepair: bytes among the data that are not chunks (repair leaves them)
    HeaderMissing,     // NeedsDonor: no RIFF 'AVI ' header or no hdrl at the start (zeroed, overwritten)
    HeaderDamaged,     // NeedsDonor: a header is there but its main or stream headers are broken
    HeaderMisfit,      // NeedsDonor: an intact header that does not describe this data
    CannotOpen,        // CannotHelp
    ReadFailed,        // CannotHelp
    NotAvi,            // CannotHelp: no RIFF header, no header list, no data chunks
    NoStreamData,      // CannotHelp: an AVI header but no data chunks of any stream
};

// One row per code: the stable code for scripts and the words for people.
struct VerdictRow {
    Verdict verdict;
    const char* code;   // "healthy", "needs_repair", "needs_donor", "cannot_help"
    const char* words;  // "healthy", "needs repair", ...
};
struct ReasonRow {
    Reason reason;
    Verdict verdict;    // the verdict it explains
    const char* code;   // e.g. "index_missing"
    const char* words;  // e.g. "no index: the recording was not closed"
};
std::span<const VerdictRow> verdictRows();
std::span<const ReasonRow> reasonRows();
const VerdictRow& describe(Verdict verdict);
const ReasonRow& describe(Reason reason);

// The donor of a clip that needs one.
enum class DonorStatus : std::uint8_t {
    NotNeeded,     // the verdict is not NeedsDonor
    Pending,       // needs one; the candidates are checked once every clip is read
    Chosen,        // `donor` fits best
    NoneFits,      // candidates were checked, none fits
    NoCandidates,  // no healthy clip and no extra donor to check
};

// Timing of the clip's first video stream (its first audio stream when it has no
// video): the header's length and what the data holds, each in the header's rate. A
// clip whose own header does not describe its data is timed by its chosen donor's rate.
struct Timing {
    std::optional<std::uint64_t> headerFrames, dataFrames;    // in the stream's units (frames, or samples)
    std::optional<std::uint64_t> headerMicros, dataMicros;    // durations in microseconds
};

struct ClipResult {
    std::string path;        // as listed: the argument, or folder/name
    std::uint64_t size = 0;  // bytes, as the file was read
    Verdict verdict = Verdict::CannotHelp;
    Reason reason = Reason::CannotOpen;
    Timing timing;
    DonorStatus donorStatus = DonorStatus::NotNeeded;
    std::string donor;                            // when Chosen
    donor::Fit donorFit = donor::Fit::Undecided;  // the chosen donor's fit
    std::size_t candidatesChecked = 0;            // when Chosen or NoneFits
};

struct Progress {
    enum class Phase : std::uint8_t { Reading, RankingDonors, Done };
    Phase phase = Phase::Reading;
    std::size_t filesDone = 0, filesTotal = 0;
    std::uint64_t bytesDone = 0, bytesTotal = 0;  // sizes as listed; a file read whole counts its size
};

struct ScanOptions {
    bool recursive = false;  // folders' subfolders too
    // Donors beyond the card's healthy clips: files, and folders' .avi files (with their
    // subfolders' when recursive). Only their headers are read; they are not sorted.
    std::vector<std::string> extraDonors;

    // Now and then while reading (within a large file too), and at each file's end.
    std::function<void(const Progress&)> progress;
    // As each clip is read (a clip needing a donor comes with DonorStatus::Pending).
    std::function<void(std::size_t index, const ClipResult&)> clipRead;
    // As each clip needing a donor gets its donor (or none).
    std::function<void(std::size_t index, const ClipResult&)> donorRanked;

    // Set from any thread to stop: checked between files and between chunks of a large
    // file. The clip in hand is then dropped; what was read before it stays reported.
    const std::atomic<bool>* cancel = nullptr;

    FileApi* files = nullptr;  // the system's file functions when null
};

struct CardReport {
    std::vector<ClipResult> clips;  // in listing order: arguments in order, a folder's files by name
    // Files offered as donors: the card's healthy clips, then the extra donors, in order.
    std::vector<std::string> donorPool;
    // What could not be listed (a folder that cannot be read, one too deep), one line each.
    std::vector<std::string> listingProblems;
    bool cancelled = false;  // stopped before every clip was read and ranked

    std::size_t count(Verdict verdict) const;
};

// The clips the inputs name: files as given, folders as their .avi files (any case)
// in name order, with their subfolders' when recursive (following links, never into a
// folder that is its own ancestor, never a device or other non-file from a folder),
// each file once. Reads them, sorts them into verdicts, and ranks each needing clip's
// donors among the healthy clips and the extra donors with the fit check, a clip never
// its own donor.
CardReport scanCard(std::span<const std::string> inputs, const ScanOptions& options = {});

}  // namespace quellor::card

#endif
