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

avi::AviFile sourceHeader(const std::string& source, HANDLE held, FileApi& files) {
    if (held == nullptr) return avi::inspectHeader(source, files);
    avi::FileSource bytes(files, held);
    return avi::readAviHeader(bytes, source);
}

donor::TargetProfile targetProfile(const std::string& target, HANDLE held, FileApi& files) {
    avi::ReadOptions options;
    options.dataFromIndex = true;
    if (held == nullptr) return donor::examineTarget(target, options, files);
    avi::FileSource bytes(files, held);
    return donor::examineTarget(bytes, target, options);
}

}  // namespace

bool checkBeforeCopy(const std::string& source, const std::vector<std::string>& targets, const CheckedFiles& held,
                     bool refuseMisfits, bool repairAfter, ActivityLog& notes, FileApi& files) {
    const avi::AviFile header = sourceHeader(source, held.source, files);
    bool misfit = false;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const std::string& target = targets[t];
        const HANDLE heldTarget = t < held.targets.size() ? held.targets[t] : nullptr;
        const donor::FitResult result = donor::checkFit(header, targetProfile(target, heldTarget, files));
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
