// quellor-cli rescue: the target, its candidates (or --no-donor and what the user says of
// the data) and the undo folder; the engine's Rescue commands do the rest.
#include "app/cli_commands.h"
#include "app/cli_find_donor.h"
#include "app/state_folder.h"
#include "engine/rescue/rescue_command.h"
#include "engine/rescue/rescue_from_data.h"

namespace quellor::cli {

namespace {

// The undo folder for a rescue of `target`, or none with --no-undo; false (with its note)
// where the rescue must not go on.
bool undoFor(const std::string& target, const Invocation& call, Output& out, std::optional<UndoStore>& store) {
    std::string folderProblem;
    store = app::undoStore(folderProblem);
    if (!store && !call.has("--no-undo")) {
        out.notes().append("no undo records: " + folderProblem +
                           "; rescue changes nothing without one (--no-undo rescues all the same)");
        return false;
    }
    if (store && !call.has("--no-undo")) out.step("undo records in " + shellQuoted(store->folder()));
    if (interruptedBefore(target, store ? &*store : nullptr, out.notes())) return false;
    if (call.has("--no-undo")) recordLeftStale(target, store, out.notes());
    return true;
}

}  // namespace

int runRescue(const Invocation& call, Output& out) {
    const std::size_t mark = call.markAt.value_or(call.operands.size());
    const std::vector<std::string> targets(call.operands.begin(), call.operands.begin() + mark);
    const std::vector<std::string> candidates(call.operands.begin() + mark, call.operands.end());
    if (candidates.empty()) return call.usageError(call.command->missing);
    if (targets.size() != 1) return call.usageError("rescue needs one TARGET before --donors");
    const std::string& target = targets.front();
    std::optional<UndoStore> store;
    if (!undoFor(target, call, out, store)) return out.finish(false);
    const std::vector<std::string> paths = listCandidates(target, candidates, call.has("--recursive"), out.notes());
    for (const std::string& path : paths) out.step("candidate " + shellQuoted(path));
    Progress progress(target, out.verbosity());
    const UndoStore* records = call.has("--no-undo") ? nullptr : &*store;
    const bool healthy =
        rescue::runRescueCommand(target, paths, records, out.log(), out.notes(), progress.readOptions());
    progress.clear();
    return out.finish(healthy);
}

int runRescueNoDonor(const Invocation& call, Output& out) {
    if (call.operands.size() != 1) return call.usageError(call.command->missing);
    donor::DataHeaderOptions fromData;
    if (call.has("--audio") && !(fromData.pcm = donor::parsePcmFormat(call.given.at("--audio")))) {
        return call.usageError("--audio takes RATE:CHANNELS:BITS (as 44100:2:16), not " + call.given.at("--audio"));
    }
    if (call.has("--fps") && !(fromData.fps = donor::parseFrameRate(call.given.at("--fps")))) {
        return call.usageError("--fps takes frames a second (as 25 or 30000/1001), not " + call.given.at("--fps"));
    }
    const std::string& target = call.operands.front();
    std::optional<UndoStore> store;
    if (!undoFor(target, call, out, store)) return out.finish(false);
    Progress progress(target, out.verbosity());
    const UndoStore* records = call.has("--no-undo") ? nullptr : &*store;
    const bool healthy = rescue::runRescueFromData(target, fromData, records, out.log(), progress.readOptions());
    progress.clear();
    return out.finish(healthy);
}

}  // namespace quellor::cli
