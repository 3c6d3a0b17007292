#include "app/cli_copy_check.h"

#include "engine/avi/avi_reader.h"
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
                     ActivityLog& notes) {
    const avi::AviFile header = avi::inspectHeader(source);
    bool misfit = false;
    for (const std::string& target : targets) {
        const donor::FitResult result = donor::checkFit(header, donor::examineTarget(target));
        // "Only when it fits": a target whose data cannot be judged is not known to fit.
        misfit |= result.fit == donor::Fit::DoesNotFit || result.fit == donor::Fit::Undecided;
        for (const donor::Finding& finding : result.findings) {
            notes.append("check of " + target + ": " + label(finding.severity()) + " (" + donor::codeText(finding.code) +
                         "): " + finding.message);
        }
    }
    if (refuseMisfits && misfit) {
        notes.append("copy --check: nothing written: the source is not known to fit every target");
        return false;
    }
    return true;
}

}  // namespace quellor::cli
