#include "app/cli_find_donor.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/cli_commands.h"
#include "engine/donor/donor_report.h"
#include "engine/donor/fit_check.h"

namespace quellor::cli {

namespace fs = std::filesystem;

namespace {

bool hasAviSuffix(const fs::path& path) {
    std::string suffix = path.extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return suffix == ".avi";
}

// The candidates a command line names: files as given, folders as their .avi files
// in name order (with their subfolders' when recursive). A folder that is one of its
// own ancestors (a symbolic link loop) is not entered again; one reached twice by
// other ways is listed once where links resolve to one path.
class CandidateList {
public:
    CandidateList(const std::string& target, bool recursive, ActivityLog& notes)
        : target_(target), recursive_(recursive), notes_(notes) {}

    void add(const std::string& arg) {
        std::error_code error;
        if (!fs::is_directory(fs::path(arg), error)) {
            addFile(fs::path(arg));
            return;
        }
        std::vector<fs::path> found, ancestors;
        listFolder(fs::path(arg), found, ancestors);
        std::sort(found.begin(), found.end());
        for (const fs::path& path : found) addFile(path);
    }

    const std::vector<std::string>& paths() const { return paths_; }

private:
    static constexpr std::size_t kMaxDepth = 64;

    void listFolder(const fs::path& folder, std::vector<fs::path>& found, std::vector<fs::path>& ancestors) {
        std::error_code error;
        for (const fs::path& above : ancestors) {
            if (fs::equivalent(folder, above, error) && !error) return;
        }
        const fs::path real = fs::canonical(folder, error);
        if (!error && !visited_.insert(real.string()).second) return;
        if (ancestors.size() >= kMaxDepth) {
            notes_.append("not entering " + folder.string() + ": more than " + std::to_string(kMaxDepth) + " folders deep");
            return;
        }
        fs::directory_iterator it(folder, error);
        if (error) {
            notes_.append("cannot list " + folder.string() + ": " + error.message());
            return;
        }
        ancestors.push_back(folder);
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const fs::path path = it->path();
            std::error_code kind;
            if (recursive_ && it->is_directory(kind)) listFolder(path, found, ancestors);
            else if (it->is_regular_file(kind) && hasAviSuffix(path)) found.push_back(path);
        }
        ancestors.pop_back();
        if (error) notes_.append("cannot list all of " + folder.string() + ": " + error.message());
    }

    // Each file once, and never the target itself.
    void addFile(const fs::path& path) {
        std::error_code error;
        if (fs::equivalent(path, fs::path(target_), error) && !error) return;
        const fs::path real = fs::canonical(path, error);
        if (!seen_.insert(error ? path.string() : real.string()).second) return;
        paths_.push_back(path.string());
    }

    std::string target_;
    bool recursive_;
    ActivityLog& notes_;
    std::set<std::string> visited_, seen_;
    std::vector<std::string> paths_;
};

}  // namespace

std::vector<std::string> listCandidates(const std::string& target, const std::vector<std::string>& args,
                                        bool recursive, ActivityLog& notes) {
    CandidateList list(target, recursive, notes);
    for (const std::string& arg : args) list.add(arg);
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
    const bool found = !ranked.empty() && (ranked.front().result.fit == donor::Fit::Fits ||
                                           ranked.front().result.fit == donor::Fit::FitsWithWarnings);
    return out.finish(found);
}

}  // namespace quellor::cli
