// quellor-cli undo: each file back to before the changes its undo record holds.
#include "app/cli_commands.h"
#include "app/state_folder.h"
#include "engine/undo/undo_command.h"

namespace quellor::cli {

int runUndo(const Invocation& call, Output& out) {
    std::string folderProblem;
    const std::string folder = app::undoFolder(folderProblem);
    if (folder.empty()) {
        out.notes().append("no undo records: " + folderProblem);
        return out.finish(false);
    }
    const UndoStore store(folder);
    bool allSucceeded = true;
    for (const std::string& file : call.operands) {
        allSucceeded &= runUndoCommand(file, call.has("--force"), store, out.log());
    }
    return out.finish(allSucceeded);
}

}  // namespace quellor::cli
