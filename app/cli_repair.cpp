#include "app/cli_repair.h"

#include "app/cli_commands.h"
#include "app/state_folder.h"
#include "engine/frames/cut_damaged.h"
#include "engine/repair/repair_command.h"

namespace quellor::cli {

bool repairFiles(const std::vector<std::string>& files, bool noUndo, Output& out, bool cutDamaged) {
    if (files.empty()) return true;
    std::string folderProblem;
    const std::optional<UndoStore> store = app::undoStore(folderProblem);
    if (!store && !noUndo) {
        out.notes().append("no undo records: " + folderProblem +
                           "; repair changes nothing without one (--no-undo repairs all the same)");
        return false;
    }
    if (store && !noUndo) out.step("undo records in " + shellQuoted(store->folder()));
    bool allHealthy = true;
    for (const std::string& file : files) {
        if (interruptedBefore(file, store ? &*store : nullptr, out.notes())) {
            allHealthy = false;
            continue;
        }
        if (noUndo) recordLeftStale(file, store, out.notes());
        Progress progress(file, out.verbosity());
        repair::FurtherChanges cut;
        if (cutDamaged) {
            cut = [&file](avi::ByteSource& repaired, ChangePlan& changes, std::vector<std::string>& lines) {
                frames::cutDamagedFrames(repaired, file, changes, lines);
            };
        }
        const bool healthy = repair::runRepairCommand(file, noUndo ? nullptr : &*store, out.log(), systemFileApi(),
                                                      progress.readOptions(), cut);
        progress.clear();
        out.step(shellQuoted(file) + (healthy ? ": healthy" : ": not healthy"));
        allHealthy &= healthy;
    }
    return allHealthy;
}

int runRepair(const Invocation& call, Output& out) {
    return out.finish(repairFiles(call.operands, call.has("--no-undo"), out, call.has("--cut-damaged")));
}

}  // namespace quellor::cli
