#include "app/cli_copy_files.h"

#include "app/cli_copy_check.h"
#include "app/cli_output.h"
#include "engine/files/file_probe.h"
#include "engine/header_commands.h"
#include "engine/rescue/rescue_command.h"
#include "engine/undo/undo_command.h"

namespace quellor::cli {

namespace {

// Past this many targets each is opened when its turn comes: a run over a whole card
// would otherwise hold a handle for every clip at once.
constexpr std::size_t kMaxHeldTargets = 32;

// The run's files, each held by one handle from its first look to its copy: the
// targets (a slot each, empty once closed) and the source. Closed in the order the Copy
// command closes them, the targets first.
class HeldFiles {
public:
    explicit HeldFiles(FileApi& files) : files_(files) {}
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
    ~HeldFiles() { closeAll(); }

    // Opens every target, then the source; where one cannot be opened, closes what was
    // opened and holds none.
    bool open(const std::string& source, const std::vector<std::string>& targets) {
        if (targets.size() > kMaxHeldTargets) return false;
        for (const std::string& target : targets) {
            if (!openOne(target, targets_.emplace_back())) {
                closeAll();
                return false;
            }
        }
        if (!openOne(source, source_)) {
            closeAll();
            return false;
        }
        return true;
    }

    bool held() const { return source_.isOpen(); }
    HANDLE target(std::size_t t) const { return t < targets_.size() ? targets_[t].get() : nullptr; }
    HANDLE source() const { return source_.get(); }
    FileHandle takeTarget(std::size_t t) { return std::move(targets_.at(t)); }
    FileHandle& sourceHandle() { return source_; }
    void closeTarget(std::size_t t) { targets_.at(t).close(); }

    // Nothing was written through these (a copy closes its own target): their close
    // changes nothing.
    void closeAll() {
        for (FileHandle& target : targets_) target.close();
        targets_.clear();
        source_.close();
    }

private:
    bool openOne(const std::string& path, FileHandle& into) {
        DWORD error = 0;
        const HANDLE handle = openExclusive(path, error, files_);
        if (handle == INVALID_HANDLE_VALUE) return false;
        into = FileHandle(files_, handle);
        return true;
    }

    FileApi& files_;
    std::vector<FileHandle> targets_;
    FileHandle source_;
};

}  // namespace

bool copyHeaders(const CopyRun& run, ActivityLog& log, ActivityLog& notes, FileApi& files) {
    HeldFiles held(files);
    held.open(run.source, run.targets);
    // A target whose last change never finished is told of first and left alone.
    // One look at each target's record answers both that and, without a record of this
    // change, whether an earlier one is left stale.
    bool allSucceeded = true;
    std::vector<std::size_t> kept;  // positions in run.targets
    std::vector<RecordBefore> found;
    CheckedFiles checked;
    checked.source = held.source();
    for (std::size_t t = 0; t < run.targets.size(); ++t) {
        const std::string& target = run.targets[t];
        RecordBefore before;
        if (run.lookups != nullptr) {
            before = held.held() ? recordBefore(held.target(t), *run.lookups, files)
                                 : recordBefore(target, *run.lookups, files);
        }
        if (interruptedBefore(target, before, notes)) {
            allSucceeded = false;
            if (held.held()) held.closeTarget(t);
        } else {
            kept.push_back(t);
            found.push_back(before);
            checked.targets.push_back(held.target(t));
        }
    }
    std::vector<std::string> targets;
    for (std::size_t t : kept) targets.push_back(run.targets[t]);
    if (!checkBeforeCopy(run.source, targets, checked, run.refuseMisfits, run.repairAfter, notes, files)) return false;
    if (!run.withoutRecords.empty() && !targets.empty()) notes.append(run.withoutRecords);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::string& target = targets[k];
        if (run.noUndo) recordLeftStale(target, found[k], notes);
        if (run.repairAfter) {
            bool healthy = false;
            if (held.held()) {
                rescue::runCopyRepairCommand(target, run.source, held.takeTarget(kept[k]), held.sourceHandle(), run.records,
                                             log, notes, files, {}, &healthy);
            } else {
                rescue::runCopyRepairCommand(target, run.source, run.records, log, notes, files, {}, &healthy);
            }
            allSucceeded &= healthy;
            continue;
        }
        CopyOptions options;
        options.undo = run.records;
        options.notes = &notes;
        if (held.held()) {
            allSucceeded &= runCopyCommand(target, run.source, held.takeTarget(kept[k]), held.sourceHandle(), log, files,
                                           options);
        } else {
            allSucceeded &= runCopyCommand(target, run.source, log, files, options);
        }
    }
    held.closeAll();
    return allSucceeded;
}

}  // namespace quellor::cli
