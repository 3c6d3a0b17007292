#include "app/cli_find_donor.h"

#include "app/cli_commands.h"
#include "engine/donor/donor_report.h"
#include "engine/donor/fit_check.h"
#include "engine/files/clip_listing.h"

namespace quellor::cli {

std::vector<std::string> listCandidates(const std::string& target, const std::vector<std::string>& args,
                                        bool recursive, ActivityLog& notes) {
    ClipListing list(recursive);
    list.exclude(target);
    for (const std::string& arg : args) list.add(arg);
    for (const std::string& problem : list.problems()) notes.append(problem);
    return list.paths();
}

int runFindDonor(const Invocation& call, Output& out) {
    const std::string& target = call.operands.front();
    const std::vector<std::string> paths = listCandidates(
        target, std::vector<std::string>(call.operands.begin() + 1, call.operands.end()), call.has("--recursive"),
        out.notes());

    const donor::TargetProfile profile = donor::examineTarget(target);
    std::vector<donor::Candidate> ranked;
    if (profile.recognised) ranked = donor::rankDonors(profile, paths);
    else out.notes().append(target + ": the check decides nothing: " + profile.message);
    if (profile.recognised && ranked.empty()) out.notes().append("find-donor: no candidate to check");

    if (call.has("--json")) {
        out.document(donor::rankingJson(profile, ranked));
    } else {
        for (const donor::Candidate& c : ranked) out.log().append(donor::candidateLine(c));
    }
    const bool found = !ranked.empty() && donor::fits(ranked.front().result.fit);
    return out.finish(found);
}

}  // namespace quellor::cli
