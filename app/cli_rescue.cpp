// quellor-cli rescue: the target, its candidates and the undo folder; the engine's
// Rescue command does the rest.
#include "app/cli_commands.h"
#include "app/cli_find_donor.h"
#include "app/state_folder.h"
#include "engine/rescue/rescue_command.h"

namespace quellor::cli {

int runRescue(const Invocation& call, Output& out) {
    const std::size_t mark = call.markAt.value_or(call.operands.size());
    const std::vector<std::string> targets(call.operands.begin(), call.operands.begin() + mark);
    const std::vector<std::string> candidates(call.operands.begin() + mark, call.operands.end());
    if (candidates.empty()) return call.usageError(call.command->missing);
    if (targets.size() != 1) return call.usageError("rescue needs one TARGET before --donors");
    const std::string& target = targets.front();
    const bool noUndo = call.has("--no-undo");
    std::string folderProblem;
    const std::optional<UndoStore> store = app::undoStore(folderProblem);
    if (!store && !noUndo) {
        out.notes().append("no undo records: " + folderProblem +
                           "; rescue changes nothing without one (--no-undo rescues all the same)");
        return out.finish(false);
    }
    if (interruptedBefore(target, store ? &*store : nullptr, out.notes())) return out.finish(false);
    const std::vector<std::string> paths = listCandidates(target, candidates, call.has("--recursive"), out.notes());
    Progress progress(target);
    const bool healthy = rescue::runRescueCommand(target, paths, noUndo ? nullptr : &*store, out.log(), out.notes(),
                                                  progress.readOptions());
    progress.clear();
    return out.finish(healthy);
}

}  // namespace quellor::cli
