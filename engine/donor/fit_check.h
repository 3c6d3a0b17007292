// Whether a donor's header fits a target's data: the streams, the video's coding and
// picture size, the audio's blocks, coding and rate, and where the header would end
// against where the target's data begins. The target is examined once (its structure
// walk and the first bytes of a few frames); each donor is then checked against it
// from its header alone.
#ifndef QUELLOR_ENGINE_DONOR_FIT_CHECK_H
#define QUELLOR_ENGINE_DONOR_FIT_CHECK_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/avi/avi_model.h"
#include "engine/avi/avi_reader.h"
#include "engine/avi/byte_source.h"
#include "engine/donor/finding_codes.h"
#include "engine/donor/frame_probe.h"

namespace quellor::donor {

// What one stream's data in the target shows.
struct StreamEvidence {
    enum class Kind { None, Video, Audio, Text, Mixed };
    Kind kind = Kind::None;
    std::string chunkId;               // e.g. "00dc": the id its chunks carry
    VideoFrameFacts video;             // from the first probed frames that say
    std::uint32_t framesProbed = 0;
    AudioCoding audio = AudioCoding::Unknown;  // when every probed chunk agrees
    std::uint32_t sizeGcd = 0;         // of the sizes of its non-empty chunks
    std::vector<std::uint32_t> sizes;  // distinct sizes of non-empty chunks, the first few
    bool manySizes = false;            // more distinct sizes than kept
};

struct TargetProfile {
    avi::AviFile file;
    // False when the data cannot be recognised (or the file read): the check decides nothing.
    bool recognised = false;
    FindingCode code = FindingCode::TargetUnrecognised;  // why not, when it is not
    std::string message;
    std::uint64_t dataStart = avi::kNoOffset;  // the first LIST movi, or the first data chunk
    std::vector<StreamEvidence> streams;       // by stream number, as file.data
};

// Walks the target and looks at the first bytes of a few frames of each stream.
// options reach the structure reader (its progress through the file).
// With options.dataFromIndex, the chunks of each movi list its indexes tile whole are
// taken from them (the list is not walked), and the headers of the chunks probed are
// looked at where the index puts them: where one does not stand so, the whole file is
// walked after all. The findings are those of the walk wherever the index holds.
TargetProfile examineTarget(avi::ByteSource& source, const std::string& path, const avi::ReadOptions& options = {});
TargetProfile examineTarget(const std::string& path, const avi::ReadOptions& options = {},
                            FileApi& files = systemFileApi());

enum class Fit { Fits, FitsWithWarnings, DoesNotFit, Undecided };

// A header that may be used: it fits, with warnings or without.
inline bool fits(Fit fit) { return fit == Fit::Fits || fit == Fit::FitsWithWarnings; }

struct Finding {
    using Severity = donor::Severity;
    FindingCode code;
    std::string message;  // one sentence for people
    Severity severity() const { return kindOf(code).severity; }
};

struct FitResult {
    Fit fit = Fit::Fits;
    std::vector<Finding> findings;  // misfit reasons first, then warnings
    // Where the donor's streams stand in another order than the target's data: for each
    // of the target's streams, the donor's that describes it (empty: the same order).
    std::vector<std::size_t> streamOrder;
    // The donor's header ends where the target's own header did (or, where the target's
    // is gone, where its next chunk begins): a clip of the same writer and settings.
    bool sameLayout = false;
};

// The video frames and audio bytes over the body of the data, where both streams run:
// a live capture starts with audio alone, a zeroed start may have taken only audio, a
// recording cut short ends with one stream ahead. The whole of both where the chunk
// lists were capped or the streams overlap too little to judge.
struct RateBody {
    std::uint64_t frames = 0, audioBytes = 0, audioChunks = 0;
};
RateBody rateBody(const avi::StreamData& video, const avi::StreamData& audio);

// donor: its header as avi::readAviHeader reads it.
FitResult checkFit(const avi::AviFile& donor, const TargetProfile& target);

// What the check reads of a donor's header, as one key: two donors with the same key get
// the same findings against every target, but for whether their streams' claimed
// lengths agree with its data (length_differs). Clips of one writer and settings share
// it, whatever their lengths, sizes and index entries: what differs from clip to clip
// and the check never reads is left out of the key, and out of what the check is shown.
std::string donorShapeKey(const avi::AviFile& donor);

// For each of the donor's streams, the length it would have to claim for the check to
// find that it agrees with the target's data (streamOrder as checkFit gives it); none
// for a stream the check does not compare.
std::vector<std::optional<std::uint64_t>> agreeingLengths(const avi::AviFile& donor, const TargetProfile& target,
                                                          std::span<const std::size_t> streamOrder);

// How rankCandidates orders a result: the lower first; ties keep the given order.
using RankKey = std::tuple<int, bool, int>;
RankKey rankKey(const FitResult& result);

// "fits", "fits_with_warnings", "does_not_fit", "undecided", and as people read it.
const char* fitCode(Fit fit);
const char* fitText(Fit fit);

// Candidates best first: those that fit, then those with warnings; within each, a donor
// laid out as the target's own first, then fewer or lighter warnings; then misfits with
// fewer reasons; ties keep the given order.
std::vector<std::size_t> rankCandidates(std::span<const FitResult> results);

}  // namespace quellor::donor

#endif
