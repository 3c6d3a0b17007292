// quellor-cli copy: the fit check first (its findings on standard error, --check refusing
// a misfit), the window's Copy into each target with an undo record, then --repair.
#include "app/cli_commands.h"
#include "app/cli_copy_check.h"
#include "app/cli_repair.h"
#include "app/state_folder.h"
#include "engine/header_commands.h"
#include "engine/undo/copy_undo.h"

namespace quellor::cli {

int runCopy(const Invocation& call, Output& out) {
    const bool repairAfter = call.has("--repair"), noUndo = call.has("--no-undo");
    if (noUndo && !repairAfter) return call.usageError("--no-undo goes with --repair");
    const std::string& source = call.operands.front();
    const std::vector<std::string> targets(call.operands.begin() + 1, call.operands.end());
    if (!checkBeforeCopy(source, targets, call.has("--check"), out.notes())) return out.finish(false);

    std::string folderProblem;
    const std::string folder = noUndo ? std::string() : app::undoFolder(folderProblem);
    const UndoStore store(folder);
    CopyUndo undo(systemFileApi(), store, out.notes());
    if (folder.empty() && !noUndo) out.notes().append("no undo records: " + folderProblem + "; the copy goes on without them");
    bool allSucceeded = true;
    std::vector<std::string> copied;
    for (const std::string& target : targets) {
        const bool ok = runCopyCommand(target, source, out.log(), systemFileApi(), folder.empty() ? nullptr : &undo);
        allSucceeded &= ok;
        if (ok) copied.push_back(target);
    }
    // The Copy's lines stay as plain copy prints them; the repairs follow.
    if (repairAfter) allSucceeded &= repairFiles(copied, noUndo, out);
    return out.finish(allSucceeded);
}

}  // namespace quellor::cli
