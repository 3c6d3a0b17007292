#include "app/state_folder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellor::app {

namespace {

// A folder another user could change would let them hand undo a record of their own,
// whose bytes undo would then write into this user's file, or swap a folder on the way
// for one of theirs. So every folder from the root down must belong to this user or
// root and be writable by no one else, but for a sticky one (such as /tmp) of root's or
// ours, where others cannot move what is ours; the last two must be ours alone.
std::string unsafe(const std::string& path, const struct stat& st, bool oursAlone) {
    static const uid_t user = ::geteuid();  // a process's own: asked once, not at each step
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
    if (st.st_uid != user && (oursAlone || st.st_uid != 0)) return path + " belongs to another user";
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (oursAlone || (st.st_mode & S_ISVTX) == 0)) return path + " is writable by other users";
    return {};
}

// Opens `name` in the folder `at` without following a link, making it (for the user
// alone) where it is missing; -1 with `problem` set otherwise.
int openStep(int at, const std::string& name, const std::string& path, bool make, std::string& problem) {
    int fd = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
        if (::mkdirat(at, name.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
            problem = path + ": " + std::strerror(errno);
            return -1;
        }
        // The new folder's entry reaches the medium before any record is put in it.
        if (const int parent = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); parent >= 0) {
            const int flushed = ::fsync(parent);
            const int err = errno;
            ::close(parent);
            if (flushed != 0) {
                problem = path + ": " + std::strerror(err);
                return -1;
            }
        }
        fd = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        const int err = errno;  // left for the caller to tell a folder not made yet
        problem = err == ELOOP || err == ENOTDIR ? path + " is not a folder (a link, or a file)"
                                                 : path + ": " + std::strerror(err);
        errno = err;
    }
    return fd;
}

// A base folder of the user's: $variable when absolute, as the base directory rules
// say, or the home folder's inHome; empty, with the problem, when there is no home.
std::string baseFolder(const char* variable, const char* inHome, const char* kept, std::string& problem) {
    if (const char* given = std::getenv(variable); given != nullptr && given[0] == '/') return given;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* pw = ::getpwuid(::geteuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
        problem = std::string("no home folder to keep ") + kept + " in";
        return {};
    }
    return std::string(home) + inHome;
}

// The state root, with the links in its given name resolved once (a home folder may be
// one); what it resolves to is then walked without following any.
std::string stateRoot(std::string& problem) {
    std::string base = baseFolder("XDG_STATE_HOME", "/.local/state", "undo records", problem);
    if (base.empty()) return {};
    // The part that exists is resolved; what is missing is made below.
    std::string missing;
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(base.c_str(), resolved) != nullptr) {
            const std::string root = resolved;
            if (missing.empty()) return root;
            return root == "/" ? "/" + missing : root + "/" + missing;
        }
        if (errno != ENOENT) {
            problem = base + ": " + std::strerror(errno);
            return {};
        }
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        const auto slash = base.rfind('/');
        missing = base.substr(slash + 1) + (missing.empty() ? "" : "/" + missing);
        base = slash == 0 ? "/" : base.substr(0, slash);
    }
}

}  // namespace

namespace {

// The undo folder, every folder on its way checked; made where missing when `make`,
// else none (and no problem) where a folder on the way does not exist.
std::optional<UndoStore> openStore(std::string& problem, bool make) {
    const std::string root = stateRoot(problem);
    if (root.empty()) return std::nullopt;
    std::vector<std::string> steps;
    for (std::size_t at = 1; at <= root.size();) {
        const std::size_t slash = root.find('/', at);
        const std::size_t end = slash == std::string::npos ? root.size() : slash;
        if (end > at) steps.push_back(root.substr(at, end - at));
        at = end + 1;
    }
    steps.push_back("quellor");
    steps.push_back("undo");

    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string path;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !(problem = unsafe("/", st, false)).empty()) {
        if (problem.empty()) problem = std::string("/: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        path += "/" + steps[i];
        const int next = openStep(fd, steps[i], path, make, problem);
        const int openError = errno;
        ::close(fd);
        if (next < 0) {
            if (!make && openError == ENOENT) problem.clear();
            return std::nullopt;
        }
        fd = next;
        const bool oursAlone = i + 2 >= steps.size();
        if (::fstat(fd, &st) != 0) {
            problem = path + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (std::string why = unsafe(path, st, oursAlone); !why.empty()) {
            problem = why;
            ::close(fd);
            return std::nullopt;
        }
    }
    // Held for the life of the process: every record is reached through this folder,
    // whatever is renamed or swapped on its way meanwhile.
    char held[40];
    std::snprintf(held, sizeof held, "/proc/self/fd/%d", fd);
    return UndoStore(held, path);
}

}  // namespace

std::optional<UndoStore> undoStore(std::string& problem) { return openStore(problem, true); }

std::optional<UndoStore> existingUndoStore(std::string& problem) {
    // Where the folder is not there at all, it holds no record to look at: one look says
    // so, before each folder on the way is walked and checked.
    if (const std::string base = baseFolder("XDG_STATE_HOME", "/.local/state", "undo records", problem); !base.empty()) {
        struct stat st {};
        if (::stat((base + "/quellor/undo").c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
    }
    problem.clear();
    return openStore(problem, false);
}

std::string settingsFile(const std::string& name, std::string& problem) {
    std::string base = baseFolder("XDG_CONFIG_HOME", "/.config", "settings", problem);
    if (base.empty()) return {};
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/quellor/" + name + ".conf";
}

}  // namespace quellor::app
