#include "app/cli_find_donor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/cli_output.h"
#include "engine/donor/donor_report.h"
#include "engine/donor/fit_check.h"
#include "platform/text/visible_line.h"

namespace quellor::cli {

namespace fs = std::filesystem;

namespace {

void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void complain(const std::string& text) {
    const std::string line = "quellor-cli: " + text::VisibleLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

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
    CandidateList(const std::string& target, bool recursive) : target_(target), recursive_(recursive) {}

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
            complain("not entering " + folder.string() + ": more than " + std::to_string(kMaxDepth) + " folders deep");
            return;
        }
        fs::directory_iterator it(folder, error);
        if (error) {
            complain("cannot list " + folder.string() + ": " + error.message());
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
        if (error) complain("cannot list all of " + folder.string() + ": " + error.message());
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
    std::set<std::string> visited_, seen_;
    std::vector<std::string> paths_;
};

}  // namespace

std::vector<std::string> listCandidates(const std::string& target, const std::vector<std::string>& args,
                                        bool recursive) {
    CandidateList list(target, recursive);
    for (const std::string& arg : args) list.add(arg);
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
