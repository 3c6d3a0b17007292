// What only a POSIX system can show of the file layer: other users, other processes'
// locks, links, FIFOs and devices, a read-only mount, and the errno table. Expected
// codes are the Win32 ones, as the log prints them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EngineTestSupport.h"
#include "engine/HeaderCommands.h"
#include "posix_error.h"

namespace quellor {
namespace {

using test::Bytes;
using test::Lines;

std::string openFailed(DWORD code) { return "   Failed opening the file. code is " + std::to_string(code); }

// The result of the command itself is dropped; tests judge it by the lines it logged. For the
// fixtures here a successful read logs seven lines, while a refused open logs two: the "Reading"
// line and the failure with its code.
Lines readLines(const std::string& path) {
    test::RecordingLog log;
    runReadCommand(path, SummaryWording::Set, log);
    return log.lines;
}

// Runs `work` in a child process and returns the lines it produced (joined by "\n"
// through a pipe). The child gets `setup` first; if setup fails the child reports it
// as the single line "SETUP FAILED: ...".
Lines inChild(const std::function<std::string()>& setup, const std::function<Lines()>& work) {
    // The pipe is made before the fork so that both processes inherit it. Each then closes the end
    // it does not use.
    int fds[2];
    if (::pipe(fds) != 0) return {"pipe failed"};
    const pid_t pid = ::fork();
    // The child is a copy of the whole test process, so an EXPECT failing in it would be counted
    // only in the child's memory. That is why callbacks report by returning lines. It leaves
    // through _exit, which runs no destructors for the objects copied by the fork, among them the
    // caller's TempDir, so the parent keeps sole charge of them.
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(20);  // a hang becomes a failure, not a stuck suite
        std::string out;
        if (const std::string problem = setup(); !problem.empty()) {
            out = "SETUP FAILED: " + problem;
        } else {
            // Each line ends in a newline, which is also the separator the parent splits on. A
            // line holding a newline itself would come back as two.
            for (const std::string& line : work()) out += line + "\n";
        }
        const char* p = out.data();
        std::size_t left = out.size();
        // A write to a pipe may take fewer bytes than asked, so the loop goes on from where the
        // last one stopped. On an error it gives up and the parent sees a shortened text.
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's copy of the write end must be closed by now, or read would not see the end of
    // the data after the child exits. Reading comes before waitpid for a reason: a child with more
    // output than the pipe holds blocks in write until somebody drains it, and waiting first would
    // leave both processes stuck.
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal is reported instead of its output. A timeout, for instance,
    // arrives as SIGALRM, which Linux numbers 14, so the single line reads "child died, status
    // 14".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"child died, status " + std::to_string(status)};
    Lines lines;
    std::size_t start = 0;
    // Cuts the text at each newline: "a\nb\n" gives "a" and "b", leaving start equal to the size,
    // so no empty line is added at the end. A setup failure carries no newline and is picked up as
    // the remainder after the loop.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Gives up root for good in the calling process, so it belongs in a child. The order matters:
// groups first, then the group id, and the user id last, because after setuid the process no
// longer has the right to change the other two. Clearing the supplementary groups keeps root's
// memberships from granting access that nobody would not have.
std::string becomeNobody() {
    const passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) return "no user nobody";
    if (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) return "setuid";
    return {};
}

// ---- Users: writing and changing permissions ----

TEST(PosixFilesTest, AnotherUserNeedsWriteAndOwnership) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const passwd* pw = ::getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    struct Case {
        const char* name;
        mode_t mode;
        bool ownedByNobody;
        bool opens;
    };
    const Case cases[] = {
        {"readable, not writable by the user", 0644, false, false},
        {"writable by all, but another's permissions", 0666, false, false},
        {"the user's own file", 0644, true, true},
        {"the user's own file without any write bit", 0444, true, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(std::string("f") + std::to_string(&c - cases) + ".avi",
                                           test::aviLike(4096, 380, 1, 1));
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

TEST(PosixFilesTest, ReadOnlyFileSystemDeniesAccess) {
    test::TempDir dir;
    const std::string path = dir.write("clip.avi", test::aviLike(4096, 380, 1, 1));
    const std::string folder = dir.path().string();
    const Lines lines = inChild(
        [&]() -> std::string {
            if (::unshare(CLONE_NEWNS) != 0) return "unshare";
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "private";
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return "bind";
            if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) return "ro";
            return {};
        },
        [&] { return readLines(path); });
    if (!lines.empty() && lines[0].starts_with("SETUP FAILED")) GTEST_SKIP() << "no mount namespace: " << lines[0];
    EXPECT_EQ(lines, (Lines{"Reading \"" + path + "\"", openFailed(5)})) << test::describe(lines);
}

// A real failed write: a target whose start is a hole, on a file system with no room
// left, so the write at position 0 has nowhere to go.
TEST(PosixFilesTest, WriteOnFullFileSystemFailsWithDiskFull) {
    test::TempDir dir;
    const std::string source = dir.write("source.avi", test::aviLike(5000, 380, 1, 2));
    const std::string folder = dir.file("small");
    std::filesystem::create_directory(folder);
    const std::string target = folder + "/target.avi";
    const Lines lines = inChild(
        [&]() -> std::string {
            if (::unshare(CLONE_NEWNS) != 0) return "unshare";
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "private";
            if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return "mount";
            return {};
        },
        [&] {
            // 8 KiB of nothing but a hole: it reads as zeros and holds no page yet.
            const int fd = ::open(target.c_str(), O_RDWR | O_CREAT, 0644);
            if (fd < 0 || ::ftruncate(fd, 8192) != 0) return Lines{"cannot make the target"};
            ::close(fd);
            const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
            const std::vector<char> page(4096, 'x');
            while (::write(filler, page.data(), page.size()) > 0) {
            }
            ::close(filler);
            test::RecordingLog log;
            runCopyCommand(target, source, log);
            log.lines.push_back(test::readAll(target) == Bytes(8192, 0) ? "target unchanged" : "target changed");
            return log.lines;
        });
    if (!lines.empty() && lines[0].starts_with("SETUP FAILED")) GTEST_SKIP() << "no mount namespace: " << lines[0];
    ASSERT_EQ(lines.size(), 18u) << test::describe(lines);
    EXPECT_EQ(lines[9], "   Warning : Headers have different length.");
    EXPECT_EQ(lines[16], "   Failed writing the file. code is 112");
    EXPECT_EQ(lines[17], "target unchanged");
}

// ---- Files that are not regular: nothing may block ----

TEST(PosixFilesTest, NonRegularFilesAreDeniedWithoutBlocking) {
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

    for (const std::string& path : {fifo, linkToFifo, socketPath, std::string("/dev/null"), std::string("/dev/zero")}) {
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
    // The holder is in this same process, so the refusals below cannot rest on ordinary fcntl
    // record locks: those do not conflict within one process. A share mode of 0 lets nobody else
    // in.
    HANDLE holder = CreateFileA(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The symbolic link resolves to the file and the hard link is a second name for the same
    // inode, so a hold must act on the file and not on the path used to open it.
    for (const std::string& name : {path, symlink, hardlink}) {
        EXPECT_EQ(readLines(name), (Lines{"Reading \"" + name + "\"", openFailed(32)})) << name;
    }
    // With the holder gone, any refusal in the copies below comes from the command's own hold on
    // the file it opened first.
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

enum class LockKind { Flock, OfdLock, PosixRecordLock };

bool takeLock(int fd, LockKind kind) {
    if (kind == LockKind::Flock) return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, kind == LockKind::OfdLock ? F_OFD_SETLK : F_SETLK, &range) == 0;
}

TEST(PosixFilesTest, FileLockedByAnotherProcessFailsWithSharingViolation) {
    test::TempDir dir;
    const std::string path = dir.write("clip.avi", test::aviLike(5000, 380, 1, 1));
    const std::pair<LockKind, const char*> kinds[] = {
        {LockKind::Flock, "flock"}, {LockKind::OfdLock, "F_OFD_SETLK"}, {LockKind::PosixRecordLock, "F_SETLK"}};
    for (const auto& [kind, name] : kinds) {
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(20);
            const int fd = ::open(path.c_str(), O_RDWR);
            const char ok = fd >= 0 && takeLock(fd, kind) ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char done;
            (void)!::read(release[0], &done, 1);  // hold the lock until told
            ::_exit(0);
        }
        char ok = 'n';
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y') << name;
        EXPECT_EQ(readLines(path), (Lines{"Reading \"" + path + "\"", openFailed(32)})) << name;
        (void)!::write(release[1], "x", 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
        EXPECT_EQ(readLines(path).size(), 7u) << name << ": free again once the other process let go";
    }
}

TEST(PosixFilesTest, OtherProcessesSeeOurHold) {
    test::TempDir dir;
    const std::string path = dir.write("clip.avi", test::aviLike(5000, 380, 1, 1));
    HANDLE holder = CreateFileA(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Lines seen = inChild([] { return std::string(); },
                               [&] {
                                   Lines out;
                                   for (LockKind kind :
                                        {LockKind::Flock, LockKind::OfdLock, LockKind::PosixRecordLock}) {
                                       const int fd = ::open(path.c_str(), O_RDWR);
                                       out.push_back(takeLock(fd, kind) ? "locked" : "kept out");
                                       ::close(fd);
                                   }
                                   out.push_back(readLines(path).back());
                                   return out;
                               });
    CloseHandle(holder);
    EXPECT_EQ(seen, (Lines{"kept out", "kept out", "kept out", openFailed(32)})) << "flock, OFD, F_SETLK, our open";
    EXPECT_EQ(readLines(path).size(), 7u);
}

TEST(PosixFilesTest, LastErrorBelongsToEachThread) {
    test::TempDir dir;
    const std::string missing = dir.file("missing.avi");
    // The main thread's value is set to 0 first. If the two threads shared one value, the 2 set by
    // the failed open would show up here after the join.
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
    // A name of 300 characters is over the usual limit of 255 bytes for one component, so the open
    // fails with ENAMETOOLONG, reported as 206.
    const std::string longName = dir.file(std::string(300, 'n'));
    EXPECT_EQ(readLines(longName).back(), openFailed(206));
    const std::string loop = dir.file("loop");
    // The link points to itself, so resolving it does not reach a file and the open fails with
    // ELOOP, reported as 1921.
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
        {EINVAL, nullptr, 87},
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
    for (DWORD disposition : {CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(CreateFileA(missing.c_str(), FILE_ALL_ACCESS, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                              nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), 87u) << disposition;
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "never created";
    DWORD count = 99;
    char byte = 0;
    EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(4000), &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), 6u);
}

}  // namespace
}  // namespace quellor
