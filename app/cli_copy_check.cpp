#include "app/cli_copy_check.h"

#include <cstdio>

#include "engine/avi/avi_reader.h"
#include "engine/donor/fit_check.h"
#include "platform/text/visible_line.h"

namespace quellor::cli {

namespace {

const char* label(donor::Finding::Severity severity) {
    switch (severity) {
    case donor::Finding::Severity::Warning: return "warning";
    case donor::Finding::Severity::Misfit: return "does not fit";
    case donor::Finding::Severity::Undecided: break;
    }
    return "decides nothing";
}

void complain(const std::string& text) {
    const std::string line = "quellor-cli: " + text::VisibleLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

bool checkBeforeCopy(const std::string& source, const std::vector<std::string>& targets, bool refuseMisfits) {
    const avi::AviFile header = avi::inspectHeader(source);
    bool misfit = false;
    for (const std::string& target : targets) {
        const donor::FitResult result = donor::checkFit(header, donor::examineTarget(target));
        // "Only when it fits": a target whose data cannot be judged is not known to fit.
        misfit |= result.fit == donor::Fit::DoesNotFit || result.fit == donor::Fit::Undecided;
        for (const donor::Finding& finding : result.findings) {
            complain("check of " + target + ": " + label(finding.severity) + " (" + finding.code + "): " + finding.message);
        }
    }
    if (refuseMisfits && misfit) {
        complain("copy --check: nothing written: the source is not known to fit every target");
        return false;
    }
    return true;
}

}  // namespace quellor::cli
