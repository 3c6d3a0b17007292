// What only a POSIX system can show of the file layer: other users, other processes'
// locks, links, FIFOs and devices, a read-only mount, and the errno table. Expected
// codes are the Win32 ones, as the log prints them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/state_folder.h"
#include "engine/header_commands.h"
#include "engine/files/file_ops.h"
#include "engine/undo/apply_plan.h"
#include "engine/undo/undo_command.h"
#include "platform/win32/src/posix_error.h"
#include "tests/support/apply_at.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

using test::Bytes;
using test::Lines;

using test::openFailed;

Lines readLines(const std::string& path) {
    test::RecordingLog log;
    runReadCommand(path, SummaryWording::Set, log);
    return log.lines;
}

// Runs `work` in a child process and returns the lines it produced (joined by "\n"
// through a pipe). The child gets `setup` first; if setup fails the child reports it
// as the single line "SETUP FAILED: ...".
// The identity the engine reads of a file, as its undo record is named by.
FileIdentity identityOf(const std::string& path) {
    FileIdentity identity;
    DWORD error = 0;
    HANDLE handle = openDiskFile(path, GENERIC_READ, FILE_SHARE_READ, error, systemFileApi());
    FileHandle file(systemFileApi(), handle);
    EXPECT_EQ(fileops::identityOf(systemFileApi(), handle, identity), ERROR_SUCCESS) << path;
    return identity;
}

Lines inChild(const std::function<std::string()>& setup, const std::function<Lines()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return {"pipe failed"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(20);  // a hang becomes a failure, not a stuck suite
        std::string out;
        if (const std::string problem = setup(); !problem.empty()) {
            out = "SETUP FAILED: " + problem;
        } else {
            for (const std::string& line : work()) out += line + "\n";
        }
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"child died, status " + std::to_string(status)};
    Lines lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string becomeNobody() {
    const passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) return "no user nobody";
    if (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) return "setuid";
    return {};
}

// ---- Users: writing and changing permissions ----

// A folder inside dir whose files' paths are over 260 bytes long, the longest path text
// Windows takes: refusals there must still read as refusals.
std::string deepFolder(const test::TempDir& dir) {
    const std::string folder = dir.file(std::string(120, 'd')) + "/" + std::string(120, 'e');
    std::filesystem::create_directories(folder);
    ::chmod(dir.file(std::string(120, 'd')).c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    return folder + "/";
}

TEST(PosixFilesTest, AnotherUserNeedsWriteAndOwnership) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const passwd* pw = ::getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string deep = deepFolder(dir);
    struct Case {
        const char* name;
        mode_t mode;
        bool ownedByNobody;
        bool opens;
        std::string folder;
    };
    const Case cases[] = {
        {"readable, not writable by the user", 0644, false, false, dir.file("")},
        {"writable by all, but another's permissions", 0666, false, false, dir.file("")},
        {"the user's own file", 0644, true, true, dir.file("")},
        {"the user's own file without any write bit", 0444, true, false, dir.file("")},
        {"not writable by the user, at a path over 260 bytes", 0644, false, false, deep},
        {"the user's own file, at a path over 260 bytes", 0644, true, true, deep},
    };
    for (const Case& c : cases) {
        const std::string path = c.folder + "f" + std::to_string(&c - cases) + ".avi";
        ASSERT_GT(path.size(), c.folder == deep ? 260u : 0u) << c.name;
        test::writeAll(path, test::aviLike(4096, 380, 1, 1));
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.ownedByNobody) {
            ASSERT_EQ(::chown(path.c_str(), pw->pw_uid, pw->pw_gid), 0);
        }
        const Bytes before = test::readAll(path);
        const Lines lines = inChild(becomeNobody, [&] { return readLines(path); });
        if (c.opens) {
            EXPECT_EQ(lines.size(), 7u) << c.name << "\n" << test::describe(lines);
        } else {
            EXPECT_EQ(lines, (Lines{"Reading \"" + path + "\"", openFailed(5)})) << c.name << "\n"
                                                                                 << test::describe(lines);
        }
        EXPECT_EQ(test::readAll(path), before) << c.name;
    }
}

// In a child's own mount namespace: the folder becomes a read-only mount of itself.
// Returns what failed, or empty.
std::string mountReadOnly(const std::string& folder) {
    if (::unshare(CLONE_NEWNS) != 0) return "unshare";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "private";
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return "bind";
    if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) return "ro";
    return {};
}

TEST(PosixFilesTest, ReadOnlyFileSystemDeniesAccess) {
    test::TempDir dir;
    const std::string path = dir.write("clip.avi", test::aviLike(4096, 380, 1, 1));
    const std::string folder = dir.path().string();
    const Lines lines = inChild(
        [&] { return mountReadOnly(folder); },
        [&] { return readLines(path); });
    if (!lines.empty() && lines[0].starts_with("SETUP FAILED")) GTEST_SKIP() << "no mount namespace: " << lines[0];
    EXPECT_EQ(lines, (Lines{"Reading \"" + path + "\"", openFailed(5)})) << test::describe(lines);
}

TEST(PosixFilesTest, ImmutableFileIsDeniedAtAnyPathLength) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mark a file immutable";
    test::TempDir dir;
    const std::string deep = deepFolder(dir);
    for (const std::string& path : {dir.file("clip.avi"), deep + "clip.avi"}) {
        test::writeAll(path, test::aviLike(4096, 380, 1, 1));
        const auto flag = [&](bool on) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            int flags = 0;
            const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                            ::ioctl(fd, FS_IOC_SETFLAGS, &(flags = on ? flags | FS_IMMUTABLE_FL
                                                                       : flags & ~FS_IMMUTABLE_FL)) == 0;
            if (fd >= 0) ::close(fd);
            return ok;
        };
        if (!flag(true)) GTEST_SKIP() << "this file system keeps no immutable flag";
        const Lines lines = readLines(path);
        flag(false);
        EXPECT_EQ(lines, (Lines{"Reading \"" + path + "\"", openFailed(5)})) << path.size() << " bytes";
    }
}

// Real failed writes: a target with holes where the header goes, on a file system with
// no room left, so the write has nowhere to put some of its bytes. The target must come
// out byte for byte as it went in.
TEST(PosixFilesTest, WriteOnFullFileSystemFailsWithDiskFullAndChangesNothing) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::size_t targetSize;
        std::size_t writtenStart;  // bytes of data at the start; the rest is a hole
        std::int32_t listSize;
    };
    const Case cases[] = {
        {"all a hole, header 396", 8192, 0, 380},
        {"first 4096 bytes written, header of 1 MiB", 1048576 + 4096, 4096, 1048560},
    };
    for (const Case& c : cases) {
        const std::string source = dir.write("source.avi", test::aviLike(c.targetSize, c.listSize, 1, 2));
        const std::string folder = dir.file("small");
        std::filesystem::create_directory(folder);
        const std::string target = folder + "/target.avi";
        const Bytes start = test::aviLike(c.writtenStart, c.listSize, 7, 1);
        Bytes expected = start;
        expected.resize(c.targetSize, 0);
        const Lines lines = inChild(
            [&]() -> std::string {
                if (::unshare(CLONE_NEWNS) != 0) return "unshare";
                if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "private";
                if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return "mount";
                return {};
            },
            [&] {
                const int fd = ::open(target.c_str(), O_RDWR | O_CREAT, 0644);
                if (fd < 0 || ::write(fd, start.data(), start.size()) != static_cast<ssize_t>(start.size()) ||
                    ::ftruncate(fd, static_cast<off_t>(c.targetSize)) != 0) {
                    return Lines{"cannot make the target"};
                }
                ::close(fd);
                const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
                const std::vector<char> page(4096, 'x');
                while (::write(filler, page.data(), page.size()) > 0) {
                }
                ::close(filler);
                test::RecordingLog log;
                runCopyCommand(target, source, log);
                log.lines.push_back(test::readAll(target) == expected ? "target unchanged" : "target changed");
                return log.lines;
            });
        if (!lines.empty() && lines[0].starts_with("SETUP FAILED")) GTEST_SKIP() << "no mount namespace: " << lines[0];
        ASSERT_GE(lines.size(), 2u) << c.name << "\n" << test::describe(lines);
        EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"   Failed writing the file. code is 112", "target unchanged"}))
            << c.name << "\n" << test::describe(lines);
    }
}

// A state folder on a read-only mount: a plan is refused with nothing changed, and
// applied when asked to go without a record.
TEST(PosixFilesTest, ReadOnlyStateFolderRefusesAPlanUntilAskedToGoWithoutARecord) {
    test::TempDir dir;
    const Bytes original = test::aviLike(5000, 380, 1, 1);
    const std::string path = dir.write("clip.avi", original);
    const std::string state = dir.file("state");
    std::filesystem::create_directories(state + "/quellor/undo");
    const UndoStore store(state + "/quellor/undo");
    ChangePlan plan;
    plan.writes.push_back({4, {9, 9, 9, 9}, "RIFF size", "1", "151587081", {}});
    const Lines lines = inChild(
        [&] { return mountReadOnly(state); },
        [&] {
            const ApplyResult refused = test::applyAt(systemFileApi(), path, plan, &store).result;
            Lines out = applyFailureLines(refused, "written", "bytes");
            out.push_back(refused.status == ApplyStatus::Refused && refused.recordRefused ? "refused" : "not refused");
            out.push_back(test::readAll(path) == original ? "unchanged" : "changed");
            const ApplyResult applied = test::applyAt(systemFileApi(), path, plan, nullptr).result;
            out.push_back(applied.status == ApplyStatus::Applied ? "applied without a record" : "not applied");
            return out;
        });
    if (!lines.empty() && lines[0].starts_with("SETUP FAILED")) GTEST_SKIP() << "no mount namespace: " << lines[0];
    const std::string record = store.recordPath(identityOf(path));
    EXPECT_EQ(lines, (Lines{"   No undo record: cannot write the undo record " + record + ": code is 5. Nothing was changed.",
                            "refused", "unchanged", "applied without a record"}))
        << test::describe(lines);
    Bytes expected = original;
    std::fill(expected.begin() + 4, expected.begin() + 8, 9);
    EXPECT_EQ(test::readAll(path), expected);
    EXPECT_TRUE(std::filesystem::is_empty(state + "/quellor/undo"));
}

// Where quellor-cli keeps records: $XDG_STATE_HOME only when absolute, else the home
// folder's; never a folder that another user owns or may write.
TEST(PosixFilesTest, UndoFolderFollowsTheBaseDirectoryRulesAndStaysPrivate) {
    test::TempDir dir;
    const std::string state = dir.file("state"), home = dir.file("home");
    const std::string savedState = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const bool hadState = std::getenv("XDG_STATE_HOME") != nullptr;
    struct Case {
        const char* name;
        const char* xdgState;  // nullptr: unset
        std::function<void()> prepare;
        std::string folder;   // expected, or empty
        std::string problem;  // expected when folder is empty
    };
    const Case cases[] = {
        {"absolute XDG_STATE_HOME", "STATE", [] {}, state + "/quellor/undo", ""},
        {"XDG_STATE_HOME/ with a slash", "STATE/", [] {}, state + "/quellor/undo", ""},
        {"relative XDG_STATE_HOME is ignored", "state", [] {}, home + "/.local/state/quellor/undo", ""},
        {"no XDG_STATE_HOME", nullptr, [] {}, home + "/.local/state/quellor/undo", ""},
        {"a folder others may write", "STATE",
         [&] {
             std::filesystem::create_directories(state + "/quellor/undo");
             std::filesystem::permissions(state + "/quellor/undo", std::filesystem::perms::all);
         },
         "", state + "/quellor/undo is writable by other users"},
        {"a file in the way", "STATE",
         [&] {
             std::filesystem::remove_all(state + "/quellor");
             test::writeAll(state + "/quellor", Bytes{1});
         },
         "", state + "/quellor is not a folder (a link, or a file)"},
        // A link anywhere on the way could be pointed elsewhere by whoever may change it.
        {"a link on the way", "STATE",
         [&] {
             std::filesystem::remove_all(state + "/quellor");
             std::filesystem::create_directories(dir.file("elsewhere"));
             std::filesystem::create_directory_symlink(dir.file("elsewhere"), state + "/quellor");
         },
         "", state + "/quellor is not a folder (a link, or a file)"},
        // A folder above the state folder that others may write: they could swap the
        // state folder itself for one of theirs.
        {"a folder above others may write", "STATE/inner",
         [&] {
             std::filesystem::remove(state + "/quellor");
             std::filesystem::create_directories(state + "/inner");
             std::filesystem::permissions(state, std::filesystem::perms::all);
         },
         "", state + " is writable by other users"},
    };
    for (const Case& c : cases) {
        c.prepare();
        ::setenv("HOME", home.c_str(), 1);
        if (c.xdgState == nullptr) {
            ::unsetenv("XDG_STATE_HOME");
        } else {
            std::string value = c.xdgState;
            if (value.starts_with("STATE")) value.replace(0, 5, state);
            ::setenv("XDG_STATE_HOME", value.c_str(), 1);
        }
        std::string problem;
        const std::optional<UndoStore> store = app::undoStore(problem);
        EXPECT_EQ(store ? store->folder() : "", c.folder) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    if (hadState) ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
}

// The undo folder is held from its check on: a folder swapped in under its name later
// gets no record, and a link planted as a record is never followed.
TEST(PosixFilesTest, RecordsGoToTheUndoFolderThatWasCheckedWhateverTakesItsName) {
    test::TempDir dir;
    const std::string state = dir.file("state");
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string savedState = saved != nullptr ? saved : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::string problem;
    const std::optional<UndoStore> store = app::undoStore(problem);
    if (saved != nullptr) ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
    ASSERT_TRUE(store) << problem;
    EXPECT_EQ(store->folder(), state + "/quellor/undo");

    const std::string undo = state + "/quellor/undo", checked = state + "/quellor/checked";
    std::filesystem::rename(undo, checked);
    std::filesystem::create_directories(undo);
    const Bytes original = test::aviLike(5000, 380, 1, 1);
    const std::string clip = dir.write("clip.avi", original);
    ChangePlan plan;
    plan.writes.push_back({4, {9, 9, 9, 9}, "RIFF size", "1", "151587081", {}});
    ASSERT_EQ(test::applyAt(systemFileApi(), clip, plan, &*store).result.status, ApplyStatus::Applied);
    EXPECT_TRUE(std::filesystem::is_empty(undo)) << "the swapped-in folder got the record";
    const std::string name = undoRecordName(identityOf(clip));
    ASSERT_TRUE(std::filesystem::exists(checked + "/" + name));

    // A link in the record's place (to a record of someone's choosing) is not read.
    std::filesystem::rename(checked + "/" + name, dir.file("elsewhere.undo"));
    std::filesystem::create_symlink(dir.file("elsewhere.undo"), checked + "/" + name);
    test::RecordingLog log;
    EXPECT_FALSE(runUndoCommand(clip, true, *store, log));
    ASSERT_EQ(log.lines.size(), 2u) << test::describe(log.lines);
    EXPECT_EQ(log.lines[1], "   Refused: cannot open the undo record " + state + "/quellor/undo/" + name +
                                ": code is 5. Nothing was changed.");
    Bytes changed = original;
    std::fill(changed.begin() + 4, changed.begin() + 8, 9);
    EXPECT_EQ(test::readAll(clip), changed);
}

// ---- Files that are not regular: nothing may block ----

TEST(PosixFilesTest, NonRegularFilesAndKernelSettingsAreDeniedWithoutBlocking) {
    test::TempDir dir;
    const std::string fifo = dir.file("pipe.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string linkToFifo = dir.file("link-to-pipe.avi");
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const std::string socketPath = dir.file("sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    socketPath.copy(addr.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // Regular files of procfs and sysfs are kernel settings: refused, even for reading
    // (every open is for writing too).
    std::vector<std::string> paths = {fifo, linkToFifo, socketPath, "/dev/null", "/dev/zero", "/proc/self/status"};
    for (const char* setting : {"/proc/sys/kernel/hostname", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        if (std::filesystem::is_regular_file(setting)) paths.push_back(setting);
    }
    for (const std::string& path : paths) {
        // In a child, so that a blocking open fails the test instead of hanging it.
        const Lines lines = inChild([] { return std::string(); }, [&] { return readLines(path); });
        EXPECT_EQ(lines, (Lines{"Reading \"" + path + "\"", openFailed(5)})) << path << "\n" << test::describe(lines);
    }
    ::close(sock);
}

// ---- The same file by other names ----

TEST(PosixFilesTest, HeldFileIsHeldThroughEveryName) {
    test::TempDir dir;
    const std::string path = dir.write("clip.avi", test::aviLike(5000, 380, 1, 1));
    const std::string symlink = dir.file("sym.avi");
    const std::string hardlink = dir.file("hard.avi");
    ASSERT_EQ(::symlink(path.c_str(), symlink.c_str()), 0);
    ASSERT_EQ(::link(path.c_str(), hardlink.c_str()), 0);

    EXPECT_EQ(readLines(symlink).size(), 7u) << "a link opens like the file itself";
    HANDLE holder = CreateFileA(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    for (const std::string& name : {path, symlink, hardlink}) {
        EXPECT_EQ(readLines(name), (Lines{"Reading \"" + name + "\"", openFailed(32)})) << name;
    }
    CloseHandle(holder);

    // Copy with the source naming the target through a link: refused, target unchanged.
    const Bytes before = test::readAll(path);
    for (const std::string& name : {symlink, hardlink}) {
        test::RecordingLog log;
        EXPECT_FALSE(runCopyCommand(path, name, log)) << name;
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back(), openFailed(32)) << name;
        EXPECT_EQ(log.lines.size(), 10u) << name << "\n" << test::describe(log.lines);
        EXPECT_EQ(test::readAll(path), before) << name;
    }
}

// ---- Locks of other processes, both ways ----

// How another process holds the file: by a lock of one of the three kinds, or only by
// having it open (programs that take no lock: a recorder, a shell appending, a viewer,
// a mapping left after its descriptor was closed).
enum class HoldKind { Flock, OfdLock, PosixRecordLock, OpenForWriting, OpenForAppending, OpenForReading, SharedMapping };

bool takeLock(int fd, HoldKind kind) {
    if (kind == HoldKind::Flock) return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, kind == HoldKind::OfdLock ? F_OFD_SETLK : F_SETLK, &range) == 0;
}

// Holds the file as `kind` says; false when that cannot be done.
bool hold(const std::string& path, HoldKind kind) {
    switch (kind) {
        case HoldKind::Flock:
        case HoldKind::OfdLock:
        case HoldKind::PosixRecordLock: {
            const int fd = ::open(path.c_str(), O_RDWR);
            return fd >= 0 && takeLock(fd, kind);
        }
        case HoldKind::OpenForWriting:
            return ::open(path.c_str(), O_RDWR) >= 0;
        case HoldKind::OpenForAppending:
            return ::open(path.c_str(), O_WRONLY | O_APPEND) >= 0;
        case HoldKind::OpenForReading:
            return ::open(path.c_str(), O_RDONLY) >= 0;
        case HoldKind::SharedMapping: {
            const int fd = ::open(path.c_str(), O_RDWR);
            void* map = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
            if (fd >= 0) ::close(fd);
            return map != MAP_FAILED;
        }
    }
    return false;
}

TEST(PosixFilesTest, FileHeldByAnotherProcessFailsWithSharingViolation) {
    test::TempDir dir;
    const std::string path = dir.write("clip.avi", test::aviLike(5000, 380, 1, 1));
    const std::pair<HoldKind, const char*> kinds[] = {
        {HoldKind::Flock, "flock"},
        {HoldKind::OfdLock, "F_OFD_SETLK"},
        {HoldKind::PosixRecordLock, "F_SETLK"},
        {HoldKind::OpenForWriting, "open for reading and writing, no lock"},
        {HoldKind::OpenForAppending, "open for appending, no lock"},
        {HoldKind::OpenForReading, "open for reading, no lock"},
        {HoldKind::SharedMapping, "a writable shared mapping, descriptor closed"},
    };
    for (const auto& [kind, name] : kinds) {
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(20);
            const char ok = hold(path, kind) ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char done;
            (void)!::read(release[0], &done, 1);  // hold the file until told
            ::_exit(0);
        }
        char ok = 'n';
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y') << name;
        const Bytes before = test::readAll(path);
        const std::string source = dir.write("source.avi", test::aviLike(5000, 380, 2, 2));
        test::RecordingLog copyLog;
        EXPECT_FALSE(runCopyCommand(path, source, copyLog)) << name;
        EXPECT_EQ(copyLog.lines.back(), openFailed(32)) << name;
        EXPECT_EQ(readLines(path), (Lines{"Reading \"" + path + "\"", openFailed(32)})) << name;
        (void)!::write(release[1], "x", 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
        EXPECT_EQ(test::readAll(path), before) << name;
        EXPECT_EQ(readLines(path).size(), 7u) << name << ": free again once the other process let go";
    }
}

// The lines of /proc/locks that name the file (by its device and inode, as the kernel
// writes them: "08:01:1234"; an inode alone is also another file system's, where other
// tests running beside this one hold their own locks), each cut to its kind and mode,
// e.g. "FLOCK ADVISORY WRITE".
Lines locksOn(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {"no such file"};
    char device[32];
    std::snprintf(device, sizeof device, " %02x:%02x:", major(st.st_dev), minor(st.st_dev));
    const std::string inode = device + std::to_string(st.st_ino) + " ";
    Lines found;
    const Bytes bytes = test::readAll("/proc/locks");
    std::istringstream table(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(table, line);) {
        if (line.find(inode) == std::string::npos) continue;
        std::istringstream words(line);
        std::string number, kind, mode, access;
        words >> number >> kind;
        if (kind == "->") words >> kind;
        words >> mode >> access;
        found.push_back(kind + " " + mode + " " + access);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(PosixFilesTest, OtherProcessesSeeOurHold) {
    test::TempDir dir;
    const std::string path = dir.write("clip.avi", test::aviLike(5000, 380, 1, 1));
    HANDLE holder = CreateFileA(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(locksOn(path), (Lines{"FLOCK ADVISORY WRITE", "LEASE ACTIVE WRITE", "OFDLCK ADVISORY WRITE"}));
    const Lines seen = inChild([] { return std::string(); },
                               [&] {
                                   // Without O_NONBLOCK the open would wait for our close.
                                   const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
                                   const bool keptOut = fd < 0 && errno == EWOULDBLOCK;
                                   return Lines{keptOut ? "kept out" : "opened", readLines(path).back()};
                               });
    EXPECT_EQ(seen, (Lines{"kept out", openFailed(32)}));
    EXPECT_TRUE(CloseHandle(holder));
    EXPECT_EQ(locksOn(path), Lines{}) << "all released by CloseHandle";
    EXPECT_EQ(readLines(path).size(), 7u);
}

TEST(PosixFilesTest, LastErrorBelongsToEachThread) {
    test::TempDir dir;
    const std::string missing = dir.file("missing.avi");
    SetLastError(0);
    DWORD inThread = 0;
    std::thread([&] {
        CreateFileA(missing.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        inThread = GetLastError();
    }).join();
    EXPECT_EQ(inThread, 2u);
    EXPECT_EQ(GetLastError(), 0u);
}

// ---- Names and the errno table ----

TEST(PosixFilesTest, OverlongNameAndLinkLoop) {
    test::TempDir dir;
    const std::string longName = dir.file(std::string(300, 'n'));
    EXPECT_EQ(readLines(longName).back(), openFailed(206));
    const std::string loop = dir.file("loop");
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_EQ(readLines(loop).back(), openFailed(1921));
    const std::string file = dir.write("plain.avi", test::aviLike(4096, 1, 1, 1));
    EXPECT_EQ(readLines(file + "/below").back(), openFailed(3)) << "a file used as a folder";
}

TEST(PosixFilesTest, ErrnoTableGivesWin32Codes) {
    test::TempDir dir;
    const std::string inExistingFolder = dir.file("missing.avi");
    const std::string inMissingFolder = dir.file("gone") + "/missing.avi";
    struct Case {
        int err;
        const char* path;
        DWORD code;
    };
    const Case cases[] = {
        {0, nullptr, 0},
        {ENOENT, inExistingFolder.c_str(), 2},
        {ENOENT, "relative-missing.avi", 2},
        {ENOENT, nullptr, 2},
        {ENOENT, inMissingFolder.c_str(), 3},
        {ENOENT, "", 3},
        {ENOTDIR, inExistingFolder.c_str(), 3},
        {EMFILE, nullptr, 4},
        {ENFILE, nullptr, 4},
        {EACCES, nullptr, 5},
        {EPERM, nullptr, 5},
        {EROFS, nullptr, 5},
        {EISDIR, nullptr, 5},
        {ETXTBSY, nullptr, 5},
        {ENXIO, nullptr, 5},
        {ENODEV, nullptr, 5},
        {EBADF, nullptr, 6},
        {ENOMEM, nullptr, 8},
        {EAGAIN, nullptr, 32},
        {EWOULDBLOCK, nullptr, 32},
        {EEXIST, nullptr, 183},
        {EINVAL, nullptr, 87},
        {ENOTEMPTY, nullptr, 145},
        {ENOSPC, nullptr, 112},
        {EDQUOT, nullptr, 112},
        {ENAMETOOLONG, nullptr, 206},
        {EFBIG, nullptr, 223},
        {EIO, nullptr, 1117},
        {ELOOP, nullptr, 1921},
        {EXDEV, nullptr, 31},
        {ECONNRESET, nullptr, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::win32ErrorFromErrno(c.err, c.path), c.code)
            << "errno " << c.err << " path " << (c.path ? c.path : "(none)");
    }
}

TEST(PosixFilesTest, FileFunctionsRefuseBadHandlesAndCreation) {
    test::TempDir dir;
    const std::string missing = dir.file("new.avi");
    for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(CreateFileA(missing.c_str(), FILE_ALL_ACCESS, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                              nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), 87u) << disposition;
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "never created";
    // Arguments this layer does not implement are refused, never ignored.
    const std::string file = dir.write("plain.avi", test::aviLike(4096, 380, 1, 1));
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE other = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const struct {
        const char* name;
        LPSECURITY_ATTRIBUTES attributes;
        DWORD share, flags;
        HANDLE templateFile;
    } unimplemented[] = {
        {"security attributes", &attributes, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, nullptr},
        {"an unknown share bit", nullptr, FILE_SHARE_READ | 0x8, FILE_ATTRIBUTE_NORMAL, nullptr},
        {"a flag (FILE_FLAG_NO_BUFFERING)", nullptr, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL | 0x20000000, nullptr},
        {"an attribute (read-only)", nullptr, FILE_SHARE_READ, 0x1, nullptr},
        {"a template handle", nullptr, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, other},
    };
    for (const auto& c : unimplemented) {
        SetLastError(0);
        EXPECT_EQ(CreateFileA(file.c_str(), GENERIC_READ, c.share, c.attributes, OPEN_EXISTING, c.flags, c.templateFile),
                  INVALID_HANDLE_VALUE)
            << c.name;
        EXPECT_EQ(GetLastError(), 87u) << c.name;
    }
    EXPECT_TRUE(CloseHandle(other));
    DWORD count = 99;
    char byte = 0;
    EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(4000), &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), 6u);
}

// Which of the file's pages at these offsets the cache holds.
std::vector<bool> cached(int fd, std::uint64_t size, const std::vector<std::uint64_t>& offsets) {
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);  // looked at, never touched
    if (map == MAP_FAILED) return {};
    std::vector<unsigned char> pages((size + 4095) / 4096);
    const bool ok = ::mincore(map, size, pages.data()) == 0;
    ::munmap(map, size);
    if (!ok) return {};
    std::vector<bool> out;
    for (const std::uint64_t at : offsets) out.push_back((pages[at / 4096] & 1) != 0);
    return out;
}

// A file read from start to end through FILE_FLAG_SEQUENTIAL_SCAN: the cache's scattered
// pages ahead of the reads (a walk over chunk headers leaves them) are let go before
// the read-ahead comes to them, a block the cache holds whole is kept, so is what
// another part's handle made ready, and every byte read is the file's.
TEST(PosixFilesTest, SequentialScanLetsScatteredPagesGoAheadOfItsReads) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20, kSize = 24 * kMiB;
    test::TempDir dir;
    Bytes bytes(kSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    const std::string path = dir.write("walked.avi", bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);  // each read below brings in its page alone
    std::vector<std::uint64_t> scattered;
    for (std::uint64_t at = 8 * kMiB; at < kSize; at += kMiB / 2) {
        if (at < 16 * kMiB || at >= 18 * kMiB) scattered.push_back(at);
    }
    const std::vector<bool> before = cached(fd, kSize, scattered);
    const long cachestat = ::syscall(451, fd, nullptr, nullptr, 0);  // EFAULT where the kernel has it
    if (before.empty() || std::count(before.begin(), before.end(), true) != 0 || (cachestat != 0 && errno == ENOSYS)) {
        ::close(fd);
        GTEST_SKIP() << "this file system or kernel keeps its pages, or cannot tell which it holds";
    }
    char one = 0;
    for (const std::uint64_t at : scattered) ASSERT_EQ(::pread(fd, &one, 1, static_cast<off_t>(at)), 1);
    std::vector<char> whole(2 * kMiB);
    ASSERT_EQ(::pread(fd, whole.data(), whole.size(), static_cast<off_t>(16 * kMiB)), static_cast<ssize_t>(whole.size()));
    ASSERT_EQ(cached(fd, kSize, scattered), std::vector<bool>(scattered.size(), true));

    EXPECT_EQ(CreateFileA(dir.file("new.avi").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 87u) << "a new file is written, not scanned";
    const auto open = [&path] {
        return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    };
    Bytes read(4096);
    DWORD got = 0;
    // A second part of the file, read side by side from 12 MiB: what it made ready is
    // its own, even where scattered pages turn up there again before it reads them.
    HANDLE part = open();
    ASSERT_NE(part, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(12 * kMiB);
    ASSERT_TRUE(SetFilePointerEx(part, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(ReadFile(part, read.data(), 4096, &got, nullptr));
    const std::vector<std::uint64_t> again = {13 * kMiB, 19 * kMiB + kMiB / 2};
    for (const std::uint64_t place : again) ASSERT_EQ(::pread(fd, &one, 1, static_cast<off_t>(place)), 1);
    HANDLE file = open();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(ReadFile(file, read.data(), 4096, &got, nullptr));
    // The first read, at the start, reaches far short of 8 MiB: what the cache holds
    // from there is what the scans left (and the page the other part read).
    std::vector<std::uint64_t> gone;
    for (const std::uint64_t place : scattered) {
        if (place != 12 * kMiB && std::find(again.begin(), again.end(), place) == again.end()) gone.push_back(place);
    }
    EXPECT_EQ(cached(fd, kSize, gone), std::vector<bool>(gone.size(), false));
    EXPECT_EQ(cached(fd, kSize, {16 * kMiB, 17 * kMiB, 18 * kMiB - 4096}), std::vector<bool>(3, true));
    EXPECT_EQ(cached(fd, kSize, again), std::vector<bool>(again.size(), true)) << "the other part's to read";
    EXPECT_TRUE(CloseHandle(part));
    read.resize(kSize);
    for (std::uint64_t at = 4096; at < kSize; at += got) {
        ASSERT_TRUE(ReadFile(file, read.data() + at, static_cast<DWORD>(std::min<std::uint64_t>(kMiB, kSize - at)), &got, nullptr));
        ASSERT_GT(got, 0u);
    }
    EXPECT_TRUE(read == bytes);
    EXPECT_TRUE(CloseHandle(file));
    ::close(fd);
}

// ---- What the undo record needs: new files, length, identity, names, renames ----

TEST(PosixFilesTest, NewFilesAndFoldersAreTheOwnersAlone) {
    test::TempDir dir;
    const std::string folder = dir.file("state");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string path = folder + "/record";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    const struct {
        const char* name;
        std::function<BOOL()> call;
        DWORD code;
    } refusals[] = {
        {"CREATE_NEW over a file", [&] {
             return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr) !=
                    INVALID_HANDLE_VALUE;
         }, 80},
        {"CREATE_NEW over a link, never followed", [&] {
             return CreateFileA(link.c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr) !=
                    INVALID_HANDLE_VALUE;
         }, 80},
        {"CREATE_NEW in a missing folder", [&] {
             return CreateFileA(dir.file("gone/x").c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr) != INVALID_HANDLE_VALUE;
         }, 3},
        {"a folder that exists", [&] { return CreateDirectoryA(folder.c_str(), nullptr); }, 183},
        {"a folder in a missing one", [&] { return CreateDirectoryA(dir.file("gone/x").c_str(), nullptr); }, 3},
        {"a folder with security attributes", [&] { return CreateDirectoryA(dir.file("x").c_str(), &attributes); }, 87},
        {"deleting a folder", [&] { return DeleteFileA(folder.c_str()); }, 5},
        {"deleting a missing file", [&] { return DeleteFileA(dir.file("gone.avi").c_str()); }, 2},
        {"moving onto a file without REPLACE_EXISTING", [&] { return MoveFileExA(link.c_str(), path.c_str(), 0); }, 183},
        {"moving with an unknown flag", [&] { return MoveFileExA(link.c_str(), path.c_str(), 0x2); }, 87},
        {"moving a folder", [&] { return MoveFileExA(folder.c_str(), dir.file("other").c_str(), 0); }, 5},
    };
    for (const auto& c : refusals) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(GetLastError(), c.code) << c.name;
    }
    EXPECT_EQ(::readlink(link.c_str(), std::vector<char>(10).data(), 10) > 0, true) << "the link is still a link";

    // A replacing, write-through rename takes the new bytes into place whole.
    const std::string next = folder + "/record.new";
    test::writeAll(next, Bytes{1, 2, 3});
    EXPECT_TRUE(MoveFileExA(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(test::readAll(path), (Bytes{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(next));
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PosixFilesTest, LengthIdentityAndFinalName) {
    test::TempDir dir;
    const std::string path = dir.write("clip.avi", test::aviLike(5000, 380, 1, 1));
    const std::string link = dir.file("link.avi");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // The inode's generation, read before the file is held: an open of a held file
    // breaks its hold (the lease), which ends the hold's writes.
    unsigned int generation = 0;
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) generation = 0;
        ::close(fd);
    }
    HANDLE file = CreateFileA(link.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    char small[4];
    EXPECT_EQ(GetFinalPathNameByHandleA(file, small, sizeof small, 0), std::filesystem::canonical(path).string().size() + 1)
        << "the size it needs, with the zero";
    char name[4096];
    const DWORD length = GetFinalPathNameByHandleA(file, name, sizeof name, 0);
    EXPECT_EQ(std::string(name, length), std::filesystem::canonical(path).string()) << "the link resolved";
    EXPECT_EQ(GetFinalPathNameByHandleA(file, name, sizeof name, 1), 0u);
    EXPECT_EQ(GetLastError(), 87u);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(file, &info));
    EXPECT_EQ(info.nFileSizeLow, 5000u);
    // The inode, and its generation above it where the file system keeps one.
    EXPECT_EQ((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
              st.st_ino | (std::uint64_t{generation & 0xFFFFu} << 48));
    const std::uint64_t ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(ticks, (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + 11644473600u) * 10000000u + st.st_mtim.tv_nsec / 100);

    // The file system's own identity, folded to the serial's 32 bits; none on FAT and
    // exFAT, whose f_fsid is the device number. Only the serial is asked for.
    struct statfs fs {};
    ASSERT_EQ(::statfs(path.c_str(), &fs), 0);
    int halves[2];
    std::memcpy(halves, &fs.f_fsid, sizeof halves);
    const bool fat = static_cast<unsigned long>(fs.f_type) == 0x4d44 || static_cast<unsigned long>(fs.f_type) == 0x2011BAB0;
    DWORD serial = 1;
    ASSERT_TRUE(GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(serial, fat ? 0u : static_cast<std::uint32_t>(halves[0]) ^ static_cast<std::uint32_t>(halves[1]));
    DWORD flags = 0;
    EXPECT_FALSE(GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, &flags, nullptr, 0));
    EXPECT_EQ(GetLastError(), 87u);

    // Grown (its blocks reserved), shortened, grown again with zeros; the pointer moves
    // past 4 GiB without touching the file.
    LARGE_INTEGER far{}, reached{};
    far.QuadPart = (LONGLONG{1} << 32) + 10;
    ASSERT_TRUE(SetFilePointerEx(file, far, &reached, FILE_BEGIN));
    EXPECT_EQ(reached.QuadPart, far.QuadPart);
    const struct {
        LONGLONG length;
        DWORD method;
        LONGLONG distance;
    } lengths[] = {{1048586, FILE_BEGIN, 1048586},
                   {4990, FILE_END, 4990 - 1048586},
                   {5000, FILE_CURRENT, 10}};
    for (const auto& c : lengths) {
        LARGE_INTEGER distance{}, position{};
        distance.QuadPart = c.distance;
        ASSERT_TRUE(SetFilePointerEx(file, distance, &position, c.method)) << c.length;
        EXPECT_EQ(position.QuadPart, c.length);
        ASSERT_TRUE(SetEndOfFile(file)) << c.length;
        LARGE_INTEGER size{};
        ASSERT_TRUE(GetFileSizeEx(file, &size));
        EXPECT_EQ(size.QuadPart, c.length);
    }
    LARGE_INTEGER before{};
    before.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(file, before, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), 131u);
    EXPECT_TRUE(CloseHandle(file));
    Bytes expected = test::aviLike(5000, 380, 1, 1);
    expected.resize(4990);
    expected.resize(5000, 0);
    EXPECT_EQ(test::readAll(path), expected) << "shortened, then grown with zeros";
}

// Reads leave the file's access time as it was, as Windows leaves a file's last access
// time by default; through a handle for reading in flight together and a held one
// alike. Set two days back, it is one relatime would move at the first read.
TEST(PosixFilesTest, ReadsLeaveTheAccessTimeAlone) {
    test::TempDir dir;
    const std::string path = dir.write("clip.avi", test::aviLike(5000, 380, 1, 1));
    for (const bool overlapped : {true, false}) {
        SCOPED_TRACE(overlapped ? "read in flight" : "held");
        struct timespec times[2] = {{::time(nullptr) - 2 * 86400, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        HANDLE file = overlapped ? CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr)
                                 : CreateFileA(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        char bytes[64];
        OVERLAPPED at{};
        at.Offset = 100;
        at.hEvent = event;
        DWORD got = 0;
        const BOOL started = ReadFile(file, bytes, sizeof bytes, overlapped ? nullptr : &got, &at);
        ASSERT_TRUE(started || GetLastError() == ERROR_IO_PENDING);
        if (overlapped) {
            ASSERT_TRUE(GetOverlappedResult(file, &at, &got, TRUE));
        }
        EXPECT_EQ(got, sizeof bytes);
        EXPECT_TRUE(CloseHandle(event));
        EXPECT_TRUE(CloseHandle(file));
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
        EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
    }
}

}  // namespace
}  // namespace quellor

namespace quellor {
namespace {

// The system's sentence for each code the layer reports is Windows' own, so a window
// shows the same reason on both systems; a code it has none for says so.
TEST(PosixFilesTest, FormatMessageGivesWindowsOwnSentences) {
    const struct {
        DWORD code;
        const char* text;
    } rows[] = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process.\r\n"},
        {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
        {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
    };
    for (const auto& row : rows) {
        char buffer[256] = {};
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, row.code,
                                            0, buffer, sizeof buffer, nullptr);
        EXPECT_EQ(std::string(buffer, length), row.text) << row.code;
    }
    char small[8] = {};
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_SHARING_VIOLATION,
                             0, small, sizeof small, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char buffer[64] = {};
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 99999, 0, buffer,
                             sizeof buffer, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

}  // namespace
}  // namespace quellor
