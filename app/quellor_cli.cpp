// quellor-cli: the engine's Read and Copy commands for scripts, one log line per
// output line, shown as the window's log view shows it; Inspect and Repair of the whole
// file, the donor search; and Undo of what copy and repair changed.

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_copy_check.h"
#include "app/cli_find_donor.h"
#include "app/cli_output.h"
#include "app/cli_repair.h"
#include "app/cli_rescue.h"
#include "app/cli_structure.h"
#include "app/state_folder.h"
#include "engine/header_commands.h"
#include "engine/rescue/rescue_command.h"
#include "engine/undo/undo_command.h"
#include "platform/win32/process.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: quellor-cli read [--source] FILE...\n"
    "       quellor-cli copy [--check] [--repair] [--no-undo] SOURCE TARGET...\n"
    "       quellor-cli inspect [--json] FILE...\n"
    "       quellor-cli repair [--no-undo] FILE...\n"
    "       quellor-cli find-donor [-r] [--json] TARGET CANDIDATE...\n"
    "       quellor-cli rescue [-r] [--no-undo] TARGET --donors CANDIDATE...\n"
    "       quellor-cli rescue [--no-undo] TARGET --no-donor [--audio RATE:CHANNELS:BITS] [--fps FPS]\n"
    "       quellor-cli undo [--force] FILE...\n"
    "       quellor-cli --help | --version\n"
    "\n"
    "read           print the header summary of each FILE as the target row's Read does\n"
    "read --source  the same with the source row's wording\n"
    "copy           write SOURCE's header over the start of each TARGET, in place,\n"
    "               keeping an undo record of each (a warning on standard error if not;\n"
    "               none with --no-undo); what does not fit is said on standard error,\n"
    "               and --check refuses it, or a TARGET it cannot judge; --repair\n"
    "               repairs each TARGET in the same change (refused without a record\n"
    "               unless --no-undo)\n"
    "inspect        read each FILE's whole structure: its header against its data, the\n"
    "               problems found and what to run; --json for one JSON document\n"
    "repair         make each FILE's header agree with its own data, in place, changing\n"
    "               the fewest bytes, with an undo record (refused without one unless\n"
    "               --no-undo); lists each change and the problems left\n"
    "find-donor     rank each CANDIDATE (a file, or a folder's .avi files; -r: and its\n"
    "               subfolders') by how its header fits TARGET's data, best first\n"
    "rescue         copy the best fitting CANDIDATE's header over TARGET's (none when\n"
    "               its own fits), repair it and read it again, with one undo record\n"
    "               (refused without one unless --no-undo); changes nothing when no\n"
    "               CANDIDATE fits; --no-donor builds the header from the data alone\n"
    "               (--audio gives PCM's format, --fps the frame rate, where the data\n"
    "               does not say them) and changes nothing where it does not say enough\n"
    "undo           put back each FILE's bytes and length as they were before copy or\n"
    "               repair changed them; --force even when the file changed since\n"
    "\n"
    "Standard output carries the activity log, one line each. Exit status: 0 when no\n"
    "command failed (for inspect, repair and rescue: every FILE is healthy afterwards;\n"
    "for find-donor: a CANDIDATE fits), 1 when any did, 2 for a usage error. \"--\" ends\n"
    "the options.\n";

int usageError(const std::string& problem) { return quellor::cli::usageError(problem, kUsage); }

}  // namespace

int main(int argc, char** argv) {
    using quellor::cli::finish;
    if (!quellor::platform::prepareProcess()) {
        std::fputs("quellor-cli: a standard stream is closed and /dev/null cannot take its place\n", stderr);
        return kExitFailure;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("no command given");
    const std::string command = args.front();
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return finish(0);
    }
    if (command == "--version") {
        std::puts("quellor-cli 1.0.0.0");
        return finish(0);
    }

    args.erase(args.begin());
    if (command == "inspect") return quellor::cli::runInspect(args, kUsage);
    if (command == "find-donor") return quellor::cli::runFindDonor(args, kUsage);
    if (command == "repair") return quellor::cli::runRepair(args, kUsage);
    if (command == "rescue") return quellor::cli::runRescue(args, kUsage);
    bool sourceWording = false;
    bool force = false;
    bool checkFirst = false;
    bool repairAfter = false;
    bool noUndo = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && command == "read" && arg == "--source" && files.empty()) {
            sourceWording = true;
        } else if (!optionsEnded && command == "undo" && arg == "--force" && files.empty()) {
            force = true;
        } else if (!optionsEnded && command == "copy" && arg == "--check" && files.empty()) {
            checkFirst = true;
        } else if (!optionsEnded && command == "copy" && arg == "--repair" && files.empty()) {
            repairAfter = true;
        } else if (!optionsEnded && command == "copy" && arg == "--no-undo" && files.empty()) {
            noUndo = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    quellor::cli::StandardOutputLog log;
    quellor::cli::StandardErrorLog notes;
    std::string folderProblem;
    // Even without records of its own, a copy looks for those of its targets: a change
    // left unfinished must be undone before anything else is written over it.
    const std::optional<quellor::UndoStore> store =
        command == "copy" || command == "undo" ? quellor::app::undoStore(folderProblem) : std::nullopt;
    const quellor::UndoStore* records = store && !noUndo ? &*store : nullptr;
    bool allSucceeded = true;
    if (command == "read") {
        if (files.empty()) return usageError("read needs at least one FILE");
        const auto wording = sourceWording ? quellor::SummaryWording::Copy : quellor::SummaryWording::Set;
        for (const std::string& file : files) allSucceeded &= quellor::runReadCommand(file, wording, log);
    } else if (command == "copy") {
        if (files.size() < 2) return usageError("copy needs a SOURCE and at least one TARGET");
        const std::vector<std::string> targets(files.begin() + 1, files.end());
        if (!store && !noUndo && repairAfter) {
            // The copy and the repair are one change: without a record, none of it.
            notes.append("no undo records: " + folderProblem +
                         "; copy --repair changes nothing without one (--no-undo copies and repairs all the same)");
            return finish(kExitFailure);
        }
        if (!quellor::cli::checkBeforeCopy(files.front(), targets, checkFirst)) return finish(kExitFailure);
        if (!store && !noUndo) notes.append("no undo records: " + folderProblem + "; the copy goes on without them");
        for (const std::string& target : targets) {
            if (quellor::cli::interruptedBefore(target, store ? &*store : nullptr, notes)) {
                allSucceeded = false;
                continue;
            }
            if (repairAfter) {
                bool healthy = false;
                quellor::rescue::runCopyRepairCommand(target, files.front(), records, log, notes,
                                                      quellor::systemFileApi(), {}, &healthy);
                allSucceeded &= healthy;
            } else {
                quellor::CopyOptions options;
                options.undo = records;
                options.notes = &notes;
                allSucceeded &= quellor::runCopyCommand(target, files.front(), log, quellor::systemFileApi(), options);
            }
        }
    } else if (command == "undo") {
        if (files.empty()) return usageError("undo needs at least one FILE");
        if (!store) {
            notes.append("no undo records: " + folderProblem);
            return finish(kExitFailure);
        }
        for (const std::string& file : files) allSucceeded &= quellor::runUndoCommand(file, force, *store, log);
    } else {
        return usageError("unknown command " + command);
    }
    return finish(allSucceeded ? 0 : kExitFailure);
}
