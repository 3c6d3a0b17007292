// quellor-cli undo: each file back to before the changes its undo record holds.
#include "app/cli_commands.h"
#include "app/state_folder.h"
#include "engine/undo/undo_command.h"

namespace quellor::cli {

int runUndo(const Invocation& call, Output& out) {
    std::string folderProblem;
    const std::optional<UndoStore> store = app::undoStore(folderProblem);
    if (!store) {
        out.notes().append("no undo records: " + folderProblem);
        return out.finish(false);
    }
    out.step("undo records in " + shellQuoted(store->folder()));
    bool allSucceeded = true;
    for (const std::string& file : call.operands) {
        const bool undone = runUndoCommand(file, call.has("--force"), *store, out.log());
        out.step(shellQuoted(file) + (undone ? ": put back" : ": not put back"));
        allSucceeded &= undone;
    }
    return out.finish(allSucceeded);
}

}  // namespace quellor::cli
