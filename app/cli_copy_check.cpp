#include "app/cli_copy_check.h"

#include "engine/avi/avi_reader.h"
#include "app/cli_output.h"
#include "engine/donor/fit_check.h"

namespace quellor::cli {

namespace {

const char* label(donor::Severity severity) {
    switch (severity) {
    case donor::Severity::Warning: return "warning";
    case donor::Severity::Misfit: return "does not fit";
    case donor::Severity::Undecided: break;
    }
    return "decides nothing";
}

}  // namespace

bool checkBeforeCopy(const std::string& source, const std::vector<std::string>& targets, bool refuseMisfits,
                     bool repairAfter, ActivityLog& notes) {
    const avi::AviFile header = avi::inspectHeader(source);
    bool misfit = false;
    for (const std::string& target : targets) {
        const donor::FitResult result = donor::checkFit(header, donor::examineTarget(target));
        // "Only when it fits": a target whose data cannot be judged is not known to fit.
        misfit |= result.fit == donor::Fit::DoesNotFit || result.fit == donor::Fit::Undecided;
        bool lengthsDiffer = false;
        for (const donor::Finding& finding : result.findings) {
            notes.append("check of " + target + ": " + label(finding.severity()) + " (" + donor::codeText(finding.code) +
                         "): " + finding.message);
            lengthsDiffer |= finding.code == donor::FindingCode::LengthDiffers;
        }
        // The copy goes on (the window's Copy does the same), but the clip will claim
        // another length than it holds, which players show: what makes them agree, ready
        // to paste.
        if (lengthsDiffer && !repairAfter && result.fit != donor::Fit::DoesNotFit) {
            notes.append("warning: after this copy the header of " + shellQuoted(target) +
                         " claims another length than its data holds; quellor-cli repair " + shellQuoted(target) +
                         " then makes them agree (copy --repair does both in one change)");
        }
    }
    if (refuseMisfits && misfit) {
        notes.append("copy --check: nothing written: the source is not known to fit every target");
        return false;
    }
    return true;
}

}  // namespace quellor::cli
