#include "engine/card/card.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/avi/avi_reader.h"
#include "engine/avi/byte_source.h"
#include "engine/avi/kept_reads.h"
#include "engine/donor/donor_groups.h"
#include "engine/files/clip_listing.h"

namespace quellor::card {

namespace {

// The structure reader's problem codes that a repair answers, the most telling first:
// a recording cut by a power loss shows several, and the first of them says what
// happened to it.
struct RepairSign {
    avi::ProblemCode problem;
    Reason reason;
};
constexpr RepairSign kRepairSigns[] = {
    {avi::ProblemCode::LastChunkTruncated, Reason::CutShort},
    {avi::ProblemCode::Idx1Missing, Reason::IndexMissing},
    {avi::ProblemCode::OdmlSegmentUnindexed, Reason::IndexMissing},
    {avi::ProblemCode::FrameCountMismatch, Reason::LengthsWrong},
    {avi::ProblemCode::TotalFramesMismatch, Reason::LengthsWrong},
    {avi::ProblemCode::OdmlFramesMismatch, Reason::LengthsWrong},
    {avi::ProblemCode::RiffSizePastEnd, Reason::SizesWrong},
    {avi::ProblemCode::RiffSizeShort, Reason::SizesWrong},
    {avi::ProblemCode::RiffSizeLong, Reason::SizesWrong},
    {avi::ProblemCode::MoviSizeWrong, Reason::SizesWrong},
    {avi::ProblemCode::MoviHeaderMissing, Reason::SizesWrong},
    {avi::ProblemCode::Idx1Short, Reason::IndexWrong},
    {avi::ProblemCode::Idx1Mismatch, Reason::IndexWrong},
    {avi::ProblemCode::OdmlIndexOutside, Reason::IndexWrong},
    {avi::ProblemCode::OdmlIndexForeign, Reason::IndexWrong},
    {avi::ProblemCode::OdmlIndexIncomplete, Reason::IndexWrong},
    {avi::ProblemCode::HeaderLengthMismatch, Reason::LayoutWrong},
    {avi::ProblemCode::GapAfterHeader, Reason::LayoutWrong},
    {avi::ProblemCode::StreamCountMismatch, Reason::LayoutWrong},
    {avi::ProblemCode::DamagedData, Reason::DataDamaged},
    {avi::ProblemCode::TrailingData, Reason::OldTail},
};

// What Windows answers for an I/O stopped on request; the reader takes it as a failed
// read and stops walking.
constexpr DWORD kOperationAborted = 995;

// Progress within a large file comes at most this often.
constexpr std::uint64_t kProgressStep = 16u << 20;

bool cancelled(const ScanOptions& options) {
    return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
}

// A file's bytes as the reader asks for them, every read refused once the scan is
// cancelled, and the reader's walk through the file told as progress. The walk, not the
// furthest offset read: the reader may read an index at the file's end first.
class WatchedSource final : public avi::ByteSource {
public:
    // listed: the file's size when it was listed, its share of progress.bytesTotal.
    WatchedSource(avi::ByteSource& inner, std::uint64_t listed, const ScanOptions& options, Progress& progress)
        : inner_(inner), options_(options), progress_(progress), base_(progress.bytesDone), listed_(listed) {}

    std::uint64_t size() const override { return inner_.size(); }
    DWORD error() const override { return stopped_ ? kOperationAborted : inner_.error(); }
    bool stopped() const { return stopped_; }

    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
        got = 0;
        if (refuse()) return false;
        return inner_.read(offset, buffer, count, got);
    }

    bool readMany(std::span<avi::ReadRequest> requests) override {
        if (refuse()) {
            for (avi::ReadRequest& request : requests) {
                request.got = 0;
                request.error = kOperationAborted;
            }
            return false;
        }
        return inner_.readMany(requests);
    }

    avi::ReadOptions walk() {
        avi::ReadOptions options;
        if (options_.progress) {
            options.progress = [this](std::uint64_t done, std::uint64_t) {
                // A walk cut short has not reached the end it reports; one cancelled
                // while it walks what was read ahead stops here too.
                if (refuse()) return;
                if (done < nextReport_) return;
                nextReport_ = done + kProgressStep;
                progress_.bytesDone = base_ + std::min(done, listed_);
                options_.progress(progress_);
            };
        }
        return options;
    }

private:
    bool refuse() {
        if (!stopped_ && cancelled(options_)) stopped_ = true;
        return stopped_;
    }

    avi::ByteSource& inner_;
    const ScanOptions& options_;
    Progress& progress_;
    std::uint64_t base_;
    std::uint64_t listed_;  // a file that grew since is not counted past it
    std::uint64_t nextReport_ = kProgressStep;
    bool stopped_ = false;
};

// The stream that times a clip: the first video stream, or the first audio one.
std::optional<std::size_t> timingStream(const avi::AviFile& header) {
    for (std::size_t s = 0; s < header.streams.size(); ++s) {
        if (avi::isVideo(header.streams[s])) return s;
    }
    for (std::size_t s = 0; s < header.streams.size(); ++s) {
        if (avi::isAudio(header.streams[s])) return s;
    }
    return std::nullopt;
}

// None where the header's numbers give no duration: no rate, no scale, or one too long
// for 64 bits of microseconds (a crafted dwScale over a tiny dwRate).
std::optional<std::uint64_t> micros(std::uint64_t units, const avi::StreamHeader& stream) {
    if (stream.rate.value == 0 || stream.scale.value == 0 || !stream.rate.present() || !stream.scale.present()) {
        return std::nullopt;
    }
    const long double value =
        std::floor(static_cast<long double>(units) * stream.scale.value * 1000000.0L / stream.rate.value + 0.5L);
    if (!(value < 18446744073709551616.0L)) return std::nullopt;  // 2^64
    return static_cast<std::uint64_t>(value);
}

// The header's claim for its timing stream, and (when `data` is given) what the data of
// that stream number holds, in that header's units and rate.
void timeBy(const avi::AviFile& header, const avi::AviFile* data, Timing& timing, bool claims) {
    const std::optional<std::size_t> s = timingStream(header);
    if (!s) return;
    const avi::StreamInfo& stream = header.streams[*s];
    if (claims && stream.header.length.present()) {
        timing.headerFrames = stream.header.length.value;
        timing.headerMicros = micros(stream.header.length.value, stream.header);
    }
    if (data != nullptr) {
        const avi::StreamData none;
        const avi::StreamData& held = *s < data->data.size() ? data->data[*s] : none;
        timing.dataFrames = avi::dataLength(stream, held);
        timing.dataMicros = micros(*timing.dataFrames, stream.header);
    }
}

bool hasProblem(const avi::AviFile& file, avi::ProblemCode code) {
    return std::any_of(file.problems.begin(), file.problems.end(),
                       [code](const avi::Problem& p) { return p.code == code; });
}

Reason repairReason(const avi::AviFile& file) {
    for (const RepairSign& sign : kRepairSigns) {
        if (hasProblem(file, sign.problem)) return sign.reason;
    }
    return Reason::LayoutWrong;
}

Reason donorReason(const avi::AviFile& file) {
    if (!file.riffAtStart || file.hdrlOffset == avi::kNoOffset) return Reason::HeaderMissing;
    if (hasProblem(file, avi::ProblemCode::HeaderDamaged)) return Reason::HeaderDamaged;
    return Reason::HeaderMisfit;
}

// The header as a donor's is read (readAviHeader) after the walk has read the file: its
// region, to where the data starts and a read beyond, in one read.
avi::AviFile readHeaderAgain(avi::ByteSource& source, std::uint64_t dataStart, const std::string& path) {
    constexpr std::uint64_t kRegionCap = 256u << 10, kReadBeyond = 4096 + 12;
    const std::uint64_t region = std::min(std::min(dataStart, kRegionCap) + kReadBeyond, source.size());
    avi::KeptReads head(source);
    const avi::ByteRange whole{0, static_cast<std::uint32_t>(region)};
    head.keep(std::span<const avi::ByteRange>(&whole, 1));
    return avi::readAviHeader(head, path);
}

// A clip waiting for its donor: what the fit check needs of its data, without the
// chunk lists that only its reading needed.
struct Waiting {
    std::size_t clip;
    donor::TargetProfile profile;
};

void dropChunkLists(avi::AviFile& file) {
    for (avi::StreamData& data : file.data) data.list = avi::ChunkList();
}

class Scan {
public:
    explicit Scan(const ScanOptions& options)
        : options_(options), files_(options.files != nullptr ? *options.files : systemFileApi()) {}

    CardReport run(std::span<const std::string> inputs) {
        ClipListing listing(options_.recursive, options_.followLinks ? Links::Follow : Links::StayInside);
        for (const std::string& input : inputs) listing.add(input);
        const std::size_t cardFiles = listing.paths().size();
        for (const std::string& extra : options_.extraDonors) listing.add(extra);
        report_.listingProblems = listing.problems();
        const std::vector<std::string>& paths = listing.paths();
        extras_.assign(paths.begin() + static_cast<std::ptrdiff_t>(cardFiles), paths.end());

        progress_.filesTotal = cardFiles;
        std::vector<std::uint64_t> sizes;
        for (std::size_t i = 0; i < cardFiles; ++i) {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(paths[i]), error);
            sizes.push_back(error ? 0 : static_cast<std::uint64_t>(size));
            progress_.bytesTotal += sizes.back();
        }

        std::uint64_t listedBefore = 0;
        for (std::size_t i = 0; i < cardFiles; ++i) {
            if (cancelled(options_)) return stop();
            if (!readClip(paths[i], sizes[i])) return stop();
            listedBefore += sizes[i];
            ++progress_.filesDone;
            progress_.bytesDone = listedBefore;
            if (options_.progress) options_.progress(progress_);
            if (options_.clipRead) options_.clipRead(report_.clips.size() - 1, report_.clips.back());
        }
        if (!rankDonors()) return stop();
        progress_.phase = Progress::Phase::Done;
        if (options_.progress) options_.progress(progress_);
        return std::move(report_);
    }

private:
    CardReport stop() {
        report_.cancelled = true;
        return std::move(report_);
    }

    // Reads one clip whole and sorts it; false when the scan was cancelled meanwhile.
    bool readClip(const std::string& path, std::uint64_t listed) {
        ClipResult clip;
        clip.path = path;
        avi::FileSource file(path, files_);
        if (!file.isOpen()) {
            clip.reason = Reason::CannotOpen;
            report_.clips.push_back(std::move(clip));
            return true;
        }
        clip.size = file.size();
        WatchedSource source(file, listed, options_, progress_);
        donor::TargetProfile profile = donor::examineTarget(source, path, source.walk());
        if (source.stopped()) return false;
        avi::AviFile header = readHeaderAgain(source, profile.dataStart, path);
        if (source.stopped()) return false;
        file.close();

        const avi::AviFile& model = profile.file;
        if (model.readFailed || header.readFailed) {
            clip.reason = Reason::ReadFailed;
        } else if (model.verdict == avi::Verdict::Healthy) {
            clip.verdict = Verdict::Healthy;
            clip.reason = Reason::Agrees;
            timeBy(header, &model, clip.timing, true);
            report_.donorPool.push_back(path);
            pool_.add(std::move(header));
        } else if (!profile.recognised) {
            clip.reason = hasProblem(model, avi::ProblemCode::NotAvi) ? Reason::NotAvi : Reason::NoStreamData;
        } else if (donor::fits(donor::checkFit(header, profile).fit)) {
            clip.verdict = Verdict::NeedsRepair;
            clip.reason = repairReason(model);
            timeBy(header, &model, clip.timing, true);
        } else {
            clip.verdict = Verdict::NeedsDonor;
            clip.reason = donorReason(model);
            clip.donorStatus = DonorStatus::Pending;
            timeBy(header, nullptr, clip.timing, true);
            dropChunkLists(profile.file);
            waiting_.push_back({report_.clips.size(), std::move(profile)});
        }
        report_.clips.push_back(std::move(clip));
        return true;
    }

    // Gives each waiting clip the pool's best donor; false when cancelled.
    bool rankDonors() {
        progress_.phase = Progress::Phase::RankingDonors;
        progress_.filesDone = 0;
        progress_.filesTotal = waiting_.size();
        if (!waiting_.empty()) {
            for (const std::string& extra : extras_) {
                if (cancelled(options_)) return false;
                avi::FileSource file(extra, files_);
                avi::AviFile header;
                if (file.isOpen()) {
                    header = avi::readAviHeader(file, extra);
                } else {
                    header.path = extra;
                    header.openFailed = true;
                }
                report_.donorPool.push_back(extra);
                pool_.add(std::move(header));
            }
        } else {
            report_.donorPool.insert(report_.donorPool.end(), extras_.begin(), extras_.end());
        }
        if (options_.progress) options_.progress(progress_);

        for (Waiting& waiting : waiting_) {
            if (cancelled(options_)) return false;
            ClipResult& clip = report_.clips[waiting.clip];
            clip.candidatesChecked = pool_.size();
            const std::optional<donor::DonorGroups::Best> best = pool_.best(waiting.profile);
            if (!best) {
                clip.donorStatus = DonorStatus::NoCandidates;
            } else {
                clip.donorFit = best->result.fit;
                if (donor::fits(clip.donorFit)) {
                    clip.donorStatus = DonorStatus::Chosen;
                    clip.donor = report_.donorPool[best->donor];
                    timeBy(pool_.header(best->donor), &waiting.profile.file, clip.timing, false);
                } else {
                    clip.donorStatus = DonorStatus::NoneFits;
                }
            }
            waiting.profile = {};
            ++progress_.filesDone;
            if (options_.progress) options_.progress(progress_);
            if (options_.donorRanked) options_.donorRanked(waiting.clip, clip);
        }
        return true;
    }

    const ScanOptions& options_;
    FileApi& files_;
    CardReport report_;
    Progress progress_;
    std::vector<std::string> extras_;
    donor::DonorGroups pool_;  // the headers, by donorPool's order
    std::vector<Waiting> waiting_;
};

}  // namespace

std::size_t CardReport::count(Verdict verdict) const {
    return static_cast<std::size_t>(
        std::count_if(clips.begin(), clips.end(), [verdict](const ClipResult& c) { return c.verdict == verdict; }));
}

CardReport scanCard(std::span<const std::string> inputs, const ScanOptions& options) {
    return Scan(options).run(inputs);
}

}  // namespace quellor::card
