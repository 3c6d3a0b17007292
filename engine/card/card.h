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

#include "engine/card/card_codes.h"
#include "engine/donor/fit_check.h"
#include "engine/files/file_api.h"

namespace quellor::card {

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
    // Links out of a folder given are followed (true), or named in listingProblems and
    // passed over (false, as ClipListing's Links::StayInside).
    bool followLinks = false;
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
// in name order, with their subfolders' when recursive (never out of a folder given by a
// link unless followLinks, never into a folder that is its own ancestor, never a device
// or other non-file from a folder),
// each file once. Reads them, sorts them into verdicts, and ranks each needing clip's
// donors among the healthy clips and the extra donors with the fit check, a clip never
// its own donor.
CardReport scanCard(std::span<const std::string> inputs, const ScanOptions& options = {});

}  // namespace quellor::card

#endif
