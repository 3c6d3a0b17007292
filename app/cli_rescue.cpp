#include "app/cli_rescue.h"

#include "app/cli_find_donor.h"
#include "app/cli_output.h"
#include "app/state_folder.h"
#include "engine/rescue/rescue_command.h"
#include "engine/rescue/rescue_from_data.h"

namespace quellor::cli {


int runRescue(const std::vector<std::string>& args, const char* usage) {
    bool recursive = false, noUndo = false, optionsEnded = false, donorsGiven = false, noDonor = false;
    donor::DataHeaderOptions fromData;
    std::vector<std::string> targets, candidates;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool valued = !optionsEnded && (arg == "--audio" || arg == "--fps");
        if (valued && i + 1 == args.size()) return usageError(arg + " needs a value", usage);
        // "--donors" separates even after "--": a file of that name is "./--donors".
        if (arg == "--donors") donorsGiven = true;
        else if (!optionsEnded && arg == "--") optionsEnded = true;
        else if (!optionsEnded && (arg == "-r" || arg == "--recursive")) recursive = true;
        else if (!optionsEnded && arg == "--no-undo") noUndo = true;
        else if (!optionsEnded && arg == "--no-donor") noDonor = true;
        else if (valued && arg == "--audio" && !(fromData.pcm = donor::parsePcmFormat(args[i + 1])))
            return usageError("--audio takes RATE:CHANNELS:BITS (as 44100:2:16), not " + args[i + 1], usage);
        else if (valued && arg == "--fps" && !(fromData.fps = donor::parseFrameRate(args[i + 1])))
            return usageError("--fps takes frames a second (as 25 or 30000/1001), not " + args[i + 1], usage);
        else if (valued) ++i;
        else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return usageError("unknown option " + arg, usage);
        else (donorsGiven ? candidates : targets).push_back(arg);
    }
    if (noDonor && donorsGiven) return usageError("rescue takes --no-donor or --donors, not both", usage);
    if (!noDonor && (fromData.pcm || fromData.fps)) return usageError("--audio and --fps go with --no-donor", usage);
    if (!noDonor && candidates.empty()) return usageError("rescue needs --donors and at least one CANDIDATE", usage);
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
    Progress progress(target);
    avi::ReadOptions options;
    options.progress = [&progress](std::uint64_t done, std::uint64_t total) { progress(done, total); };
    if (noDonor) {
        const bool healthy =
            rescue::runRescueFromData(target, fromData, noUndo ? nullptr : &*store, log, options);
        progress.clear();
        return finish(healthy ? 0 : 1);
    }
    const std::vector<std::string> paths = listCandidates(target, candidates, recursive);
    const bool healthy = rescue::runRescueCommand(target, paths, noUndo ? nullptr : &*store, log, notes, options);
    progress.clear();
    return finish(healthy ? 0 : 1);
}

}  // namespace quellor::cli
