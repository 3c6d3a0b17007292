// quellor-cli copy: the fit check first (its findings on standard error, --check refusing
// a target not known to fit), then the window's Copy into each target with an undo
// record, or with --repair the copy and the repair as one change.
#include "app/cli_commands.h"
#include "app/cli_copy_check.h"
#include "app/state_folder.h"
#include "engine/header_commands.h"
#include "engine/rescue/rescue_command.h"
#include "engine/undo/undo_command.h"

namespace quellor::cli {

int runCopy(const Invocation& call, Output& out) {
    const bool repairAfter = call.has("--repair"), noUndo = call.has("--no-undo");
    const std::string& source = call.operands.front();
    // Even without records of its own, a copy looks for those of its targets: a change
    // left unfinished must be undone before anything else is written over it.
    std::string folderProblem;
    const std::optional<UndoStore> store = app::undoStore(folderProblem);
    const UndoStore* records = store && !noUndo ? &*store : nullptr;
    if (records != nullptr) out.step("undo records in " + shellQuoted(records->folder()));
    if (!store && !noUndo && repairAfter) {
        // The copy and the repair are one change: without a record, none of it.
        out.notes().append("no undo records: " + folderProblem +
                           "; copy --repair changes nothing without one (--no-undo copies and repairs all the same)");
        return out.finish(false);
    }
    // A target whose last change never finished is told of first and left alone.
    // One look at each target's record answers both that and, without a record of this
    // change, whether an earlier one is left stale.
    bool allSucceeded = true;
    std::vector<std::string> targets;
    std::vector<RecordBefore> found;
    for (auto target = call.operands.begin() + 1; target != call.operands.end(); ++target) {
        const RecordBefore before = store ? recordBefore(*target, *store) : RecordBefore{};
        if (interruptedBefore(*target, before, out.notes())) {
            allSucceeded = false;
        } else {
            targets.push_back(*target);
            found.push_back(before);
        }
    }
    if (!checkBeforeCopy(source, targets, call.has("--check"), call.has("--repair"), out.notes())) return out.finish(false);
    if (!store && !noUndo && !targets.empty()) {
        out.notes().append("no undo records: " + folderProblem + "; the copy goes on without them");
    }
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const std::string& target = targets[t];
        if (noUndo) recordLeftStale(target, found[t], out.notes());
        if (repairAfter) {
            bool healthy = false;
            rescue::runCopyRepairCommand(target, source, records, out.windowLog(), out.notes(), systemFileApi(), {},
                                         &healthy);
            allSucceeded &= healthy;
        } else {
            CopyOptions options;
            options.undo = records;
            options.notes = &out.notes();
            allSucceeded &= runCopyCommand(target, source, out.windowLog(), systemFileApi(), options);
        }
    }
    return out.finish(allSucceeded);
}

}  // namespace quellor::cli
