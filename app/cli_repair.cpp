#include "app/cli_repair.h"

#include "app/cli_output.h"
#include "app/state_folder.h"
#include "engine/repair/repair_command.h"

namespace quellor::cli {

bool repairFiles(const std::vector<std::string>& files, bool noUndo, ActivityLog& log, ActivityLog& notes) {
    if (files.empty()) return true;
    std::string folderProblem;
    const std::optional<UndoStore> store = app::undoStore(folderProblem);
    if (!store && !noUndo) {
        notes.append("no undo records: " + folderProblem +
                     "; repair changes nothing without one (--no-undo repairs all the same)");
        return false;
    }
    bool allHealthy = true;
    for (const std::string& file : files) {
        if (interruptedBefore(file, store ? &*store : nullptr, notes)) {
            allHealthy = false;
            continue;
        }
        Progress progress(file);
        avi::ReadOptions options;
        options.progress = [&progress](std::uint64_t done, std::uint64_t total) { progress(done, total); };
        allHealthy &= repair::runRepairCommand(file, noUndo ? nullptr : &*store, log, systemFileApi(), options);
        progress.clear();
    }
    return allHealthy;
}

int runRepair(const std::vector<std::string>& args, const char* usage) {
    bool noUndo = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") optionsEnded = true;
        else if (!optionsEnded && arg == "--no-undo") noUndo = true;
        else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return usageError("unknown option " + arg, usage);
        else files.push_back(arg);
    }
    if (files.empty()) return usageError("repair needs at least one FILE", usage);
    StandardOutputLog log;
    StandardErrorLog notes;
    return finish(repairFiles(files, noUndo, log, notes) ? 0 : 1);
}

}  // namespace quellor::cli
