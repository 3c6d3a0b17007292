#include "app/cli_rescue.h"

#include "app/cli_find_donor.h"
#include "app/cli_output.h"
#include "app/state_folder.h"
#include "engine/rescue/rescue_command.h"

namespace quellor::cli {


int runRescue(const std::vector<std::string>& args, const char* usage) {
    bool recursive = false, noUndo = false, optionsEnded = false, donorsGiven = false;
    std::vector<std::string> targets, candidates;
    for (const std::string& arg : args) {
        // "--donors" separates even after "--": a file of that name is "./--donors".
        if (arg == "--donors") donorsGiven = true;
        else if (!optionsEnded && arg == "--") optionsEnded = true;
        else if (!optionsEnded && (arg == "-r" || arg == "--recursive")) recursive = true;
        else if (!optionsEnded && arg == "--no-undo") noUndo = true;
        else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return usageError("unknown option " + arg, usage);
        else (donorsGiven ? candidates : targets).push_back(arg);
    }
    if (candidates.empty()) return usageError("rescue needs --donors and at least one CANDIDATE", usage);
    if (targets.size() != 1) return usageError("rescue needs one TARGET before --donors", usage);
    const std::string& target = targets.front();

    StandardOutputLog log;
    StandardErrorLog notes;
    std::string folderProblem;
    const std::optional<UndoStore> store = app::undoStore(folderProblem);
    if (!store && !noUndo) {
        notes.append("no undo records: " + folderProblem +
                     "; rescue changes nothing without one (--no-undo rescues all the same)");
        return finish(1);
    }
    if (interruptedBefore(target, store ? &*store : nullptr, notes)) return finish(1);
    const std::vector<std::string> paths = listCandidates(target, candidates, recursive);

    Progress progress(target);
    avi::ReadOptions options;
    options.progress = [&progress](std::uint64_t done, std::uint64_t total) { progress(done, total); };
    const bool healthy = rescue::runRescueCommand(target, paths, noUndo ? nullptr : &*store, log, notes, options);
    progress.clear();
    return finish(healthy ? 0 : 1);
}

}  // namespace quellor::cli
