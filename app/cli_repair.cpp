#include "app/cli_repair.h"

#include <cstdio>

#include "app/StateFolder.h"
#include "app/cli_output.h"
#include "engine/HeaderCommands.h"
#include "engine/repair/RepairCommand.h"
#include "engine/undo/CopyUndo.h"

namespace quellor::cli {

bool asksRepair(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--repair") return true;
    }
    return false;
}

int runRepair(const std::string& command, const std::vector<std::string>& args, const char* usage) {
    const bool copy = command == "copy";
    bool noUndo = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--")
            optionsEnded = true;
        else if (!optionsEnded && files.empty() && arg == "--no-undo")
            noUndo = true;
        else if (!optionsEnded && files.empty() && copy && arg == "--repair")
            continue;
        else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "quellor-cli: unknown option %s\n%s", arg.c_str(), usage);
            return 2;
        } else
            files.push_back(arg);
    }
    if (files.size() < (copy ? 2u : 1u)) {
        std::fprintf(stderr, "quellor-cli: %s\n%s",
                     copy ? "copy needs a SOURCE and at least one TARGET" : "repair needs at least one FILE", usage);
        return 2;
    }

    StandardOutputLog log;
    StandardErrorLog notes;
    std::string folderProblem;
    const std::string folder = noUndo ? std::string() : app::undoFolder(folderProblem);
    const UndoStore store(folder);
    const UndoStore* undo = folder.empty() ? nullptr : &store;

    bool allSucceeded = true;
    std::vector<std::string> targets;
    if (copy) {
        // The Copy command's lines exactly as plain copy prints them; the repairs follow.
        CopyUndo copyUndo(systemFileApi(), store, notes);
        if (undo == nullptr && !noUndo)
            notes.append("no undo records: " + folderProblem + "; the copy goes on without them");
        for (std::size_t i = 1; i < files.size(); ++i) {
            const bool copied =
                runCopyCommand(files[i], files.front(), log, systemFileApi(), undo != nullptr ? &copyUndo : nullptr);
            allSucceeded &= copied;
            if (copied) targets.push_back(files[i]);
        }
    } else {
        targets = files;
    }
    if (undo == nullptr && !noUndo && !targets.empty()) {
        notes.append("no undo records: " + folderProblem +
                     "; repair changes nothing without one (--no-undo repairs all the same)");
        return finish(1);
    }
    for (const std::string& target : targets) {
        Progress progress(target);
        avi::ReadOptions options;
        options.progress = [&progress](std::uint64_t done, std::uint64_t total) { progress(done, total); };
        allSucceeded &= repair::runRepairCommand(target, undo, log, systemFileApi(), options);
        progress.clear();
    }
    return finish(allSucceeded ? 0 : 1);
}

}  // namespace quellor::cli
