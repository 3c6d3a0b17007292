#include "app/state_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellor::app {

namespace {

// A folder that others can write or that someone else owns could be handed records
// that undo would write into the user's files; such a folder is not used.
std::string unsafe(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? std::string() : folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != ::geteuid()) return folder + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return folder + " is writable by other users";
    return {};
}

// $VARIABLE when it is absolute (as the base directory rules say), otherwise
// ~/fallback; empty when there is no home folder either.
std::string baseFolder(const char* variable, const char* fallback) {
    std::string base;
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* pw = ::getpwuid(::geteuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') return {};
        base = std::string(home) + "/" + fallback;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

std::string settingsFile(const std::string& name, std::string& problem) {
    const std::string base = baseFolder("XDG_CONFIG_HOME", ".config");
    if (base.empty()) {
        problem = "no home folder to keep settings in";
        return {};
    }
    return base + "/quellor/" + name + ".conf";
}

std::string undoFolder(std::string& problem) {
    const std::string base = baseFolder("XDG_STATE_HOME", ".local/state");
    if (base.empty()) {
        problem = "no home folder to keep undo records in";
        return {};
    }
    const std::string quellor = base + "/quellor";
    const std::string folder = quellor + "/undo";
    for (const std::string& step : {quellor, folder}) {
        if (std::string why = unsafe(step); !why.empty()) {
            problem = why;
            return {};
        }
    }
    return folder;
}

}  // namespace quellor::app
