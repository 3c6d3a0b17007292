#include "engine/files/clip_listing.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace quellor {

namespace fs = std::filesystem;

namespace {

bool hasAviSuffix(const fs::path& path) {
    std::string suffix = path.extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return suffix == ".avi";
}

// A folder's file as folder, separator, name, with the separator the folder was named
// with: on Windows "D:\DCIM" lists "D:\DCIM\MOV0001.AVI" and "/media/card" lists
// "/media/card/MOV0001.AVI", so that the paths printed read the same on every system.
std::string inside(const std::string& folder, const fs::path& name) {
    const bool backslashes = fs::path::preferred_separator == '\\' &&
                             folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    const char separator = backslashes ? '\\' : '/';
    const bool ends = !folder.empty() && (folder.back() == separator || folder.back() == '/');
    return ends ? folder + name.string() : folder + separator + name.string();
}

// Where a link shows by its kind, as a symbolic link does on POSIX, an entry that is
// none lies where its folder does, under its own name: a folder's thousands of clips
// are then not resolved one by one, name part by name part. Windows' junctions do not
// show as links by their kind: there every entry is resolved.
constexpr bool kLinksShowByKind = fs::path::preferred_separator == '/';

}  // namespace

void ClipListing::exclude(const std::string& path) { excluded_.push_back(path); }

void ClipListing::add(const std::string& arg) {
    std::error_code error;
    if (!fs::is_directory(fs::path(arg), error)) {
        addFile(arg);
        return;
    }
    arg_ = arg;
    root_ = fs::canonical(fs::path(arg), error);
    if (error) root_.clear();
    std::vector<Found> found;
    std::vector<std::string> ancestors;
    listFolder(arg, found, ancestors);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    // A link to a file the walk lists by its own name is that file again.
    std::set<std::string> own;
    if (links_ == Links::StayInside) {
        for (const Found& f : found) {
            if (!f.link && !f.real.empty()) own.insert(f.real);
        }
    }
    for (const Found& f : found) {
        if (f.link && own.count(f.real) != 0) continue;
        addFile(f.path.string(), f.real);
    }
}

bool ClipListing::staysInside(const std::string& path, const std::string& real) {
    if (links_ == Links::Follow || root_.empty()) return true;
    const fs::path target(real);
    if (!real.empty() && std::mismatch(root_.begin(), root_.end(), target.begin(), target.end()).first == root_.end()) {
        return true;
    }
    problems_.push_back("not following " + path + ": a link out of " + arg_ + " (to " +
                        (real.empty() ? std::string("where it cannot be told") : real) +
                        "); --follow-links follows it");
    return false;
}

void ClipListing::listFolder(const std::string& folder, std::vector<Found>& found, std::vector<std::string>& ancestors) {
    std::error_code error;
    for (const std::string& above : ancestors) {
        if (fs::equivalent(fs::path(folder), fs::path(above), error) && !error) return;
    }
    const fs::path real = fs::canonical(fs::path(folder), error);
    if (!error && !visited_.insert(real.string()).second) return;
    const fs::path realFolder = error ? fs::path() : real;
    if (ancestors.size() >= kMaxDepth) {
        problems_.push_back("not entering " + folder + ": more than " + std::to_string(kMaxDepth) + " folders deep");
        return;
    }
    fs::directory_iterator it(fs::path(folder), error);
    if (error) {
        problems_.push_back("cannot list " + folder + ": " + error.message());
        return;
    }
    // In name order, so that which of two names of one folder is walked, and the order
    // of what is said, is the same on every run.
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) entries.push_back(*it);
    if (error) problems_.push_back("cannot list all of " + folder + ": " + error.message());
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    ancestors.push_back(folder);
    for (const fs::directory_entry& entry : entries) {
        const fs::path path(inside(folder, entry.path().filename()));
        std::error_code kind;
        const bool folderEntry = entry.is_directory(kind);
        const bool clip = !folderEntry && entry.is_regular_file(kind) && hasAviSuffix(path);
        if (!(folderEntry && recursive_) && !clip) continue;
        const bool link = entry.is_symlink(kind);
        std::string target;
        if (links_ == Links::StayInside) {
            if (kLinksShowByKind && !link && !realFolder.empty()) {
                target = (realFolder / entry.path().filename()).string();
            } else {
                std::error_code unresolved;
                const fs::path resolved = fs::canonical(path, unresolved);
                if (!unresolved) target = resolved.string();
            }
            // Its real path, not its kind, tells a link out: a junction too.
            if (!staysInside(path.string(), target)) continue;
            if (folderEntry && link) continue;  // inside: the walk reaches the folder itself
        }
        if (folderEntry) listFolder(path.string(), found, ancestors);
        else found.push_back({path, target, link});
    }
    ancestors.pop_back();
}

void ClipListing::addFile(const std::string& path, const std::string& known) {
    std::error_code error;
    for (const std::string& excluded : excluded_) {
        if (fs::equivalent(fs::path(path), fs::path(excluded), error) && !error) return;
    }
    std::string real = known;
    if (real.empty()) {
        const fs::path resolved = fs::canonical(fs::path(path), error);
        real = error ? path : resolved.string();
    }
    if (!seen_.insert(real).second) return;
    paths_.push_back(path);
}

}  // namespace quellor
