#include "app/cli_find_donor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/cli_output.h"
#include "engine/donor/donor_report.h"
#include "engine/donor/fit_check.h"
#include "engine/files/clip_listing.h"
#include "platform/text/visible_line.h"

namespace quellor::cli {

namespace {

void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void complain(const std::string& text) {
    const std::string line = "quellor-cli: " + text::VisibleLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::vector<std::string> listCandidates(const std::string& target, const std::vector<std::string>& args,
                                        bool recursive) {
    ClipListing list(recursive);
    list.exclude(target);
    for (const std::string& arg : args) list.add(arg);
    for (const std::string& problem : list.problems()) complain(problem);
    return list.paths();
}

int runFindDonor(const std::vector<std::string>& args, const char* usage) {
    bool json = false, recursive = false, optionsEnded = false;
    std::vector<std::string> operands;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") optionsEnded = true;
        else if (!optionsEnded && arg == "--json") json = true;
        else if (!optionsEnded && (arg == "-r" || arg == "--recursive")) recursive = true;
        else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg, usage);
        } else operands.push_back(arg);
    }
    if (operands.size() < 2) {
        std::fprintf(stderr, "quellor-cli: find-donor needs a TARGET and at least one CANDIDATE\n%s", usage);
        return 2;
    }

    const std::string& target = operands.front();
    const std::vector<std::string> paths =
        listCandidates(target, std::vector<std::string>(operands.begin() + 1, operands.end()), recursive);

    const donor::TargetProfile profile = donor::examineTarget(target);
    std::vector<donor::Candidate> ranked;
    if (profile.recognised) ranked = donor::rankDonors(profile, paths);
    else complain(target + ": the check decides nothing: " + profile.message);
    if (profile.recognised && ranked.empty()) complain("find-donor: no candidate to check");

    if (json) {
        write(donor::rankingJson(profile, ranked));
    } else {
        for (const donor::Candidate& c : ranked) write(text::VisibleLine(donor::candidateLine(c)) + "\n");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "quellor-cli: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    const bool found = !ranked.empty() && (ranked.front().result.fit == donor::Fit::Fits ||
                                           ranked.front().result.fit == donor::Fit::FitsWithWarnings);
    return found ? 0 : 1;
}

}  // namespace quellor::cli
