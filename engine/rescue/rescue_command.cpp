#include "engine/rescue/rescue_command.h"

#include "engine/avi/diagnosis.h"
#include "engine/donor/donor_report.h"
#include "engine/header_commands.h"
#include "engine/repair/repair_command.h"
#include "engine/undo/copy_undo.h"

namespace quellor::rescue {

namespace {

bool fits(donor::Fit fit) { return fit == donor::Fit::Fits || fit == donor::Fit::FitsWithWarnings; }

// The structure reader's word on the file as it now is.
bool logVerdict(const std::string& target, ActivityLog& log, const avi::ReadOptions& options) {
    const avi::AviFile after = avi::inspectFile(target, options);
    log.append("Inspecting \"" + target + "\"");
    for (const avi::Problem& problem : after.problems) log.append("   " + std::string(avi::codeText(problem.code)) + ": " + problem.message);
    log.append(std::string("   Verdict: ") + avi::verdictCode(after.verdict) + ": " + avi::verdictMessage(after.verdict));
    return after.healthy();
}

}  // namespace

bool runRescueCommand(const std::string& target, const std::vector<std::string>& candidates, const UndoStore* undo,
                      ActivityLog& log, ActivityLog& notes, const avi::ReadOptions& options) {
    log.append("Rescuing \"" + target + "\"");
    const donor::TargetProfile profile = donor::examineTarget(target);
    if (!profile.recognised) {
        log.append("   " + profile.message + " No donor can be chosen; nothing was changed.");
        return false;
    }

    // The target's own header, where it still describes the data, is truer than any donor's.
    const donor::FitResult own = donor::checkFit(avi::inspectHeader(target), profile);
    if (fits(own.fit)) {
        log.append("   Its own header fits its data: no donor is needed.");
    } else {
        const std::vector<donor::Candidate> ranked = donor::rankDonors(profile, candidates);
        if (ranked.empty() || !fits(ranked.front().result.fit)) {
            for (const donor::Candidate& c : ranked) log.append("   " + donor::candidateLine(c));
            log.append(ranked.empty() ? "   No candidate to check; nothing was changed."
                                      : "   No candidate fits; nothing was changed.");
            return false;
        }
        log.append("   Donor, the best of " + std::to_string(ranked.size()) + ": " + donor::candidateLine(ranked.front()));
        bool copied = false;
        if (undo != nullptr) {
            CopyUndo record(systemFileApi(), *undo, notes, /*recordRequired=*/true);
            copied = runCopyCommand(target, ranked.front().path, log, systemFileApi(), &record);
        } else {
            copied = runCopyCommand(target, ranked.front().path, log);
        }
        if (!copied) {
            log.append("   The copy did not succeed; the repair was not run.");
            return false;
        }
    }
    repair::runRepairCommand(target, undo, log, systemFileApi(), options);
    return logVerdict(target, log, options);
}

}  // namespace quellor::rescue
