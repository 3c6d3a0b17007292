#include "engine/files/clip_listing.h"

#include <algorithm>
#include <filesystem>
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

}  // namespace

void ClipListing::exclude(const std::string& path) { excluded_.push_back(path); }

void ClipListing::add(const std::string& arg) {
    std::error_code error;
    if (!fs::is_directory(fs::path(arg), error)) {
        addFile(arg);
        return;
    }
    std::vector<fs::path> found;
    std::vector<std::string> ancestors;
    listFolder(arg, found, ancestors);
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) addFile(path.string());
}

void ClipListing::listFolder(const std::string& folder, std::vector<fs::path>& found,
                             std::vector<std::string>& ancestors) {
    std::error_code error;
    for (const std::string& above : ancestors) {
        if (fs::equivalent(fs::path(folder), fs::path(above), error) && !error) return;
    }
    const fs::path real = fs::canonical(fs::path(folder), error);
    if (!error && !visited_.insert(real.string()).second) return;
    if (ancestors.size() >= kMaxDepth) {
        problems_.push_back("not entering " + folder + ": more than " + std::to_string(kMaxDepth) + " folders deep");
        return;
    }
    fs::directory_iterator it(fs::path(folder), error);
    if (error) {
        problems_.push_back("cannot list " + folder + ": " + error.message());
        return;
    }
    ancestors.push_back(folder);
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::path path(inside(folder, it->path().filename()));
        std::error_code kind;
        if (recursive_ && it->is_directory(kind)) listFolder(path.string(), found, ancestors);
        else if (it->is_regular_file(kind) && hasAviSuffix(path)) found.push_back(path);
    }
    ancestors.pop_back();
    if (error) problems_.push_back("cannot list all of " + folder + ": " + error.message());
}

void ClipListing::addFile(const std::string& path) {
    std::error_code error;
    for (const std::string& excluded : excluded_) {
        if (fs::equivalent(fs::path(path), fs::path(excluded), error) && !error) return;
    }
    const fs::path real = fs::canonical(fs::path(path), error);
    if (!seen_.insert(error ? path : real.string()).second) return;
    paths_.push_back(path);
}

}  // namespace quellor
