// quellor-cli copy: the fit check first (its findings on standard error, --check refusing
// a target not known to fit), then the window's Copy into each target with an undo
// record, or with --repair the copy and the repair as one change.
#include "app/cli_commands.h"
#include "app/cli_copy_files.h"
#include "app/state_folder.h"

namespace quellor::cli {

int runCopy(const Invocation& call, Output& out) {
    const bool repairAfter = call.has("--repair"), noUndo = call.has("--no-undo");
    // Even without records of its own, a copy looks for those of its targets: a change
    // left unfinished must be undone before anything else is written over it. Only
    // looked at, the folder is not made: where it does not exist, no record does.
    std::string folderProblem;
    const std::optional<UndoStore> store = noUndo ? app::existingUndoStore(folderProblem) : app::undoStore(folderProblem);
    const UndoStore* records = store && !noUndo ? &*store : nullptr;
    if (records != nullptr) out.step("undo records in " + shellQuoted(records->folder()));
    if (!store && !noUndo && repairAfter) {
        // The copy and the repair are one change: without a record, none of it.
        out.notes().append("no undo records: " + folderProblem +
                           "; copy --repair changes nothing without one (--no-undo copies and repairs all the same)");
        return out.finish(false);
    }
    CopyRun run;
    run.source = call.operands.front();
    run.targets.assign(call.operands.begin() + 1, call.operands.end());
    run.lookups = store ? &*store : nullptr;
    run.records = records;
    run.noUndo = noUndo;
    run.refuseMisfits = call.has("--check");
    run.repairAfter = repairAfter;
    if (!store && !noUndo) run.withoutRecords = "no undo records: " + folderProblem + "; the copy goes on without them";
    return out.finish(copyHeaders(run, out.windowLog(), out.notes()));
}

}  // namespace quellor::cli
