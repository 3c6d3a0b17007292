#include "engine/card/card_rescue.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <system_error>

#include "engine/donor/donor_report.h"
#include "engine/files/clip_listing.h"
#include "engine/files/file_ops.h"
#include "engine/files/file_probe.h"
#include "engine/repair/repair_command.h"
#include "engine/rescue/rescue_command.h"
#include "engine/undo/undo_command.h"

namespace quellor::card {

namespace {

bool stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// Which file a path names, so that two names of one file (a link, a hard link) are
// one: its volume and index where it can be read, its path with links resolved where not.
std::string fileKey(const std::string& path, FileApi& files) {
    DWORD error = 0;
    const HANDLE handle = openDiskFile(path, GENERIC_READ, FILE_SHARE_READ, error, files);
    if (handle != INVALID_HANDLE_VALUE) {
        FileHandle file(files, handle);
        FileIdentity identity;
        if (fileops::identityOf(files, handle, identity) == ERROR_SUCCESS) {
            return std::to_string(identity.volume) + ":" + std::to_string(identity.index);
        }
    }
    std::error_code failed;
    const std::filesystem::path real = std::filesystem::canonical(std::filesystem::path(path), failed);
    return failed ? path : real.string();
}

// The pool's donors by the file each names, so that a clip and what this run changed
// are left out of its candidates however they are named.
class PoolKeys {
public:
    explicit PoolKeys(const std::vector<std::string>& pool) {
        for (std::size_t d = 0; d < pool.size(); ++d) byKey_.emplace(fileKey(pool[d], systemFileApi()), d);
    }
    // The pool's places of the file `key` names.
    std::vector<std::size_t> placesOf(const std::string& key) const {
        std::vector<std::size_t> places;
        const auto [from, to] = byKey_.equal_range(key);
        for (auto it = from; it != to; ++it) places.push_back(it->second);
        return places;
    }

private:
    std::unordered_multimap<std::string, std::size_t> byKey_;
};

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

enum class RecordKind { None, Undoable, Unfinished };

// Whether the file has a record, and of what: looked at with others allowed to read and
// write it, as the record's own check does.
RecordKind recordOf(const std::string& path, const UndoStore& store, FileApi& files) {
    DWORD error = 0;
    const HANDLE handle = openDiskFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, error, files);
    if (handle == INVALID_HANDLE_VALUE) return RecordKind::Undoable;  // Undo says why it cannot
    FileHandle file(files, handle);
    FileIdentity identity;
    std::string absolute;
    if (fileops::identityOf(files, handle, identity) != ERROR_SUCCESS ||
        fileops::finalPathOf(files, handle, absolute) != ERROR_SUCCESS) {
        return RecordKind::Undoable;
    }
    UndoRecord record;
    std::string problem;
    UndoStore::Found found = store.load(files, identity, absolute, record, problem);
    if (found == UndoStore::Found::No) found = store.findByFileSystem(files, handle, identity, record, problem);
    if (found == UndoStore::Found::No) {
        // A card attached again as another device: its clips' records are found by the
        // bytes their changes wrote, as undo FILE finds them. The folder is read only
        // for a clip that has no record by its identity.
        std::string shown;
        found = store.findByBytes(files, handle, identity, absolute, record, shown, problem);
    }
    file.close();
    switch (found) {
    case UndoStore::Found::No: return RecordKind::None;
    case UndoStore::Found::Unreadable:
    case UndoStore::Found::OtherFile: return RecordKind::Undoable;  // Undo refuses it, saying why
    case UndoStore::Found::Yes: break;
    }
    return record.state == UndoState::Prepared ? RecordKind::Unfinished : RecordKind::Undoable;
}

}  // namespace

std::size_t RescueSummary::count(Outcome outcome) const {
    return static_cast<std::size_t>(std::count(outcomes.begin(), outcomes.end(), outcome));
}

bool RescueSummary::allHealthy() const {
    return std::all_of(outcomes.begin(), outcomes.end(), [](Outcome o) {
        return o == Outcome::WasHealthy || o == Outcome::Repaired || o == Outcome::Rescued;
    });
}

RescueSummary rescueCard(const CardReport& report, const RescueOptions& options, ActivityLog& log,
                         ActivityLog& notes) {
    RescueSummary summary;
    summary.outcomes.reserve(report.clips.size());
    const PoolKeys poolKeys(report.donorPool);
    donor::DonorPool pool(report.donorPool);
    std::set<std::size_t> changed;  // places in the pool of what this run changed
    for (std::size_t i = 0; i < report.clips.size(); ++i) {
        const ClipResult& clip = report.clips[i];
        if (clip.verdict == Verdict::Healthy) {
            // A change killed after its last write reads as healthy, yet its record was
            // never completed: the run is not a success while that record stands.
            const bool unfinished = options.interruptedBefore && options.interruptedBefore(clip.path);
            summary.outcomes.push_back(unfinished ? Outcome::Unfinished : Outcome::WasHealthy);
            continue;
        }
        if (clip.verdict == Verdict::CannotHelp) {
            summary.outcomes.push_back(Outcome::CannotHelp);
            continue;
        }
        if (summary.stopped || stopped(options.stop)) {
            summary.stopped = true;
            summary.outcomes.push_back(Outcome::NotReached);
            continue;
        }
        if (options.clipStarted) options.clipStarted(i, clip);
        if (options.interruptedBefore && options.interruptedBefore(clip.path)) {
            summary.outcomes.push_back(Outcome::Unfinished);
            continue;
        }
        if (clip.verdict == Verdict::NeedsRepair) {
            const bool healthy = repair::runRepairCommand(clip.path, options.undo, log, systemFileApi(), options.read);
            summary.outcomes.push_back(healthy ? Outcome::Repaired : Outcome::NotHealed);
        } else {
            // Never the clip itself, never what this run changed.
            std::set<std::size_t> excluded = changed;
            for (std::size_t d : poolKeys.placesOf(fileKey(clip.path, systemFileApi()))) excluded.insert(d);
            const rescue::DonorRanker rank = [&](const donor::TargetProfile& profile) {
                return pool.rank(profile, [&excluded](std::size_t d) { return excluded.count(d) != 0; });
            };
            const bool healthy = rescue::runRescueCommand(clip.path, rank, options.undo, log, notes, options.read);
            const bool noDonor = clip.donorStatus == DonorStatus::NoneFits || clip.donorStatus == DonorStatus::NoCandidates;
            summary.outcomes.push_back(healthy ? Outcome::Rescued : noDonor ? Outcome::NoDonor : Outcome::NotHealed);
        }
        for (std::size_t d : poolKeys.placesOf(fileKey(clip.path, systemFileApi()))) changed.insert(d);
    }
    return summary;
}

void logRescueSummary(const CardReport& report, const RescueSummary& summary, ActivityLog& log) {
    std::string line = "Summary of " + plural(report.clips.size(), "clip", "clips") + ":";
    bool first = true;
    for (const OutcomeRow& row : outcomeRows()) {
        const std::size_t n = summary.count(row.outcome);
        if (n == 0 && row.outcome != Outcome::WasHealthy) continue;
        line += (first ? " " : ", ") + std::to_string(n) + " " + row.words;
        first = false;
    }
    if (summary.stopped) line += "; stopped before the end";
    log.append(line);
    for (std::size_t i = 0; i < report.clips.size() && i < summary.outcomes.size(); ++i) {
        const Outcome outcome = summary.outcomes[i];
        if (outcome == Outcome::WasHealthy || outcome == Outcome::Repaired || outcome == Outcome::Rescued) continue;
        log.append("   " + std::string(describe(outcome).code) + ": " + report.clips[i].path + ": " +
                   describe(report.clips[i].reason).words);
    }
}

bool undoCard(std::span<const std::string> inputs, bool recursive, Links links, const UndoStore& store, ActivityLog& log,
              ActivityLog& notes, const std::atomic<bool>* stop, FileApi& files) {
    ClipListing listing(recursive, links);
    for (const std::string& input : inputs) listing.add(input);
    for (const std::string& problem : listing.problems()) notes.append(problem);
    std::size_t undone = 0, failed = 0, unfinished = 0, withoutRecord = 0, notReached = 0;
    for (const std::string& path : listing.paths()) {
        const RecordKind kind = recordOf(path, store, files);
        if (kind == RecordKind::None) {
            ++withoutRecord;
        } else if (stopped(stop)) {
            ++notReached;
        } else if (runUndoCommand(path, false, store, log, files)) {
            // A record left prepared (the change was stopped, or its seal was lost to a
            // power loss) is taken back as `undo FILE` takes it: every recorded byte must
            // hold one of its recorded values, so nobody else's change is undone with it.
            ++undone;
            if (kind == RecordKind::Unfinished) ++unfinished;
        } else {
            ++failed;
        }
    }
    std::string line = "Summary of " + plural(listing.paths().size(), "clip", "clips") + ": " +
                       std::to_string(undone) + " put back";
    if (unfinished > 0) line += " (" + std::to_string(unfinished) + " of a change that never completed)";
    line += ", " + std::to_string(failed) + " refused or failed, " + std::to_string(withoutRecord) + " without a record";
    if (notReached > 0) line += ", " + std::to_string(notReached) + " not reached (stopped)";
    log.append(line);
    return failed == 0 && notReached == 0;
}

}  // namespace quellor::card
