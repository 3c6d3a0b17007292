// The kernel32 file functions on POSIX: what <windows.h> promises, on file descriptors.

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/win32/src/overlapped_reads.h"
#include "platform/win32/src/posix_error.h"
#include "platform/win32/src/posix_process.h"
#include "platform/win32/src/sequential_scan.h"

namespace {

using quellor::posix::win32ErrorFromErrno;

thread_local DWORD lastError = ERROR_SUCCESS;

// One open file, or an event: a file's descriptor and file pointer (kept here so that a
// positioned transfer can leave it where Windows does without a system call of its
// own) and whether it was opened for overlapped reads; an event's state.
struct OpenFile {
    enum class Kind : unsigned char { Free, File, Event };
    int fd = -1;  // -1 for an event, so that no file function takes one
    std::uint64_t position = 0;
    Kind kind = Kind::Free;
    bool overlapped = false;
    bool signalled = false;
    bool leased = false;  // held against programs that take no lock by a write lease
    bool lost = false;    // the lease was broken and the file found changed: no more writes
    // A leased file as this handle last left it: its length and change time.
    std::int64_t size = 0;
    struct timespec changed {};
    std::int64_t heldAt = 0;  // when the lease was last seen standing (CLOCK_MONOTONIC, ns)
    bool sequential = false;  // opened with FILE_FLAG_SEQUENTIAL_SCAN
    quellor::posix::ScanAhead ahead;  // the part its reads made ready
    dev_t device = 0;  // the file a sequential handle reads, for its neighbours
    ino_t inode = 0;
};

// Handles are small multiples of 4 (as Windows hands out) indexing a table of open
// files, so a stale or made-up handle is recognised instead of closing some unrelated
// descriptor.
class HandleTable {
public:
    HANDLE add(int fd, bool overlapped = false, bool leased = false, const struct stat* sequential = nullptr) {
        OpenFile file;
        file.fd = fd;
        file.kind = OpenFile::Kind::File;
        file.overlapped = overlapped;
        file.leased = leased;
        if (sequential != nullptr) {
            file.sequential = true;
            file.device = sequential->st_dev;
            file.inode = sequential->st_ino;
        }
        return add(file);
    }
    HANDLE addEvent(bool signalled) {
        OpenFile event;
        event.kind = OpenFile::Kind::Event;
        event.signalled = signalled;
        return add(event);
    }

    // What a leased file is now, as this handle left it; or that its hold is lost.
    void setLeaseState(HANDLE handle, std::int64_t size, const struct timespec& changed, bool lost) {
        std::lock_guard lock(mutex_);
        const auto slot = indexOf(handle);
        if (slot >= files_.size() || files_[slot].fd < 0) return;
        files_[slot].size = size;
        files_[slot].changed = changed;
        files_[slot].lost = files_[slot].lost || lost;
    }

    void setHeldAt(HANDLE handle, std::int64_t when) {
        std::lock_guard lock(mutex_);
        const auto slot = indexOf(handle);
        if (slot < files_.size() && files_[slot].fd >= 0) files_[slot].heldAt = when;
    }

    // The open file behind a handle, or one whose fd is -1.
    OpenFile find(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const auto slot = indexOf(handle);
        return slot < files_.size() ? files_[slot] : OpenFile{};
    }

    void setPosition(HANDLE handle, std::uint64_t position) {
        std::lock_guard lock(mutex_);
        const auto slot = indexOf(handle);
        if (slot < files_.size() && files_[slot].fd >= 0) files_[slot].position = position;
    }

    // What the other sequential handles of the same file have made ready.
    std::vector<quellor::posix::ScanAhead> neighbours(HANDLE handle, const OpenFile& of) {
        std::lock_guard lock(mutex_);
        std::vector<quellor::posix::ScanAhead> out;
        const auto self = indexOf(handle);
        for (std::size_t slot = 0; slot < files_.size(); ++slot) {
            const OpenFile& other = files_[slot];
            if (slot != self && other.sequential && other.device == of.device && other.inode == of.inode) {
                out.push_back(other.ahead);
            }
        }
        return out;
    }

    void setScanAhead(HANDLE handle, quellor::posix::ScanAhead ahead) {
        std::lock_guard lock(mutex_);
        const auto slot = indexOf(handle);
        if (slot < files_.size() && files_[slot].fd >= 0) files_[slot].ahead = ahead;
    }

    // Sets an event's state where `set`; false where the handle is no event. A read
    // checks its event and resets it in one look at the table.
    bool setEvent(HANDLE handle, bool signalled, bool set = true) {
        std::lock_guard lock(mutex_);
        const auto slot = indexOf(handle);
        if (slot >= files_.size() || files_[slot].kind != OpenFile::Kind::Event) return false;
        if (set) files_[slot].signalled = signalled;
        return true;
    }

    // What the handle held, now released; Kind::Free when it held nothing.
    OpenFile remove(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const auto slot = indexOf(handle);
        if (slot >= files_.size()) return {};
        const OpenFile removed = files_[slot];
        files_[slot] = {};
        return removed;
    }

private:
    HANDLE add(const OpenFile& entry) {
        std::lock_guard lock(mutex_);
        std::size_t index = 0;
        while (index < files_.size() && files_[index].kind != OpenFile::Kind::Free) ++index;
        if (index == files_.size()) files_.push_back(entry);
        else files_[index] = entry;
        return reinterpret_cast<HANDLE>((index + 1) * 4);
    }

    static std::size_t indexOf(HANDLE handle) {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        if (value == 0 || value % 4 != 0) return std::numeric_limits<std::size_t>::max();
        return value / 4 - 1;
    }

    std::mutex mutex_;
    std::vector<OpenFile> files_;
};

HandleTable& handles() {
    static HandleTable table;
    return table;
}

BOOL fail(DWORD code) {
    lastError = code;
    return FALSE;
}

HANDLE failOpen(DWORD code) {
    lastError = code;
    return INVALID_HANDLE_VALUE;
}

// The calls that allocate (the handle table, a path's text, the reads in flight) fail
// as kernel32 does when memory runs out, ERROR_NOT_ENOUGH_MEMORY, never by throwing
// through the caller's steps: an apply must be able to tell which step failed.
template <typename Result, typename Body>
Result guarded(Result failed, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return failed;
    }
}

HANDLE failOpenAndClose(int fd, DWORD code) {
    ::close(fd);
    return failOpen(code);
}

// Refusals of this layer's own (a file that is no file on a disk, a right Windows
// would not grant) are access denials, coded as such in the one table.
DWORD refused() { return win32ErrorFromErrno(EACCES, nullptr); }

constexpr DWORD kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kPermissionRights = WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
constexpr DWORD kShareModes = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows lets the owner (and an administrator) change a file's permissions; here
// that is the owner or root.
bool mayChangePermissions(const struct stat& st) {
    const uid_t user = ::geteuid();
    return user == 0 || user == st.st_uid;
}

// File systems whose regular files are really kernel settings and device registers:
// writing a header into one could change how the machine runs.
bool isPseudoFileSystem(const struct statfs& fs) {
    constexpr unsigned long kConfigfsMagic = 0x62656570;  // not in every <linux/magic.h>
    switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case kConfigfsMagic:
        case SECURITYFS_MAGIC:
        case TRACEFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case EFIVARFS_MAGIC:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
            return true;
        default:
            return false;
    }
}

// Share mode 0 keeps every other open out; other share modes only keep out an
// exclusive holder. Both kinds of advisory lock are taken so that programs using
// either see us, and neither ever waits. `leased` says whether a write lease was taken.
DWORD lockForShareMode(int fd, DWORD shareMode, bool writable, bool& leased) {
    leased = false;
    const bool exclusive = shareMode == 0;
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return win32ErrorFromErrno(errno, nullptr);
    struct flock range {};
    range.l_type = exclusive && writable ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;  // the whole file, however it grows
    if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        // A conflicting lock is reported as EACCES by some systems and EAGAIN by others.
        return win32ErrorFromErrno(errno == EACCES ? EAGAIN : errno, nullptr);
    }
    if (!exclusive) return ERROR_SUCCESS;
    // Programs that take no lock are kept out by a write lease, which is refused
    // (EAGAIN) while any other open of the file exists and makes later opens wait for
    // our close. Only the owner or root may take one, and some file systems have none:
    // there the locks above are all there is, as before.
    quellor::posix::ignoreLeaseBreaks();
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
            return ERROR_SUCCESS;
        }
        return win32ErrorFromErrno(err, nullptr);
    }
    leased = true;
    return ERROR_SUCCESS;
}

// A lease is not a lock: another program's open breaks it, and once the break time
// (/proc/sys/fs/lease-break-time, 45 s by default) has passed from the break's start,
// the kernel lets that program in while we still hold the descriptor. A write after
// that could land over bytes the other program wrote, or a length cut off what it
// appended; so every write and length change of a leased handle first asks whether the
// lease still stands (F_GETLEASE says F_WRLCK until a break starts).
//
// A break that started since the lease was last seen standing holds the other program
// off for the break time from then: within half of it the write goes on (the other
// program waits for our close, as it would for a lease never broken). Later, the lease
// is taken again, which works only while no other open of the file exists (an opener
// that gave up, as a non-blocking open does, is gone; one still waiting is not), and
// the file must still have the length and change time this handle left it with: then
// no other program got at it, and the write goes on. Otherwise the hold is lost for
// good: this and every later write and length change of the handle fail with
// ERROR_LOCK_VIOLATION, changing nothing, so the change stops before its next write.
// Windows, whose share mode cannot be broken, never gives it for a file held
// exclusively.
bool sameTime(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::int64_t monotonicNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The kernel's lease break time in nanoseconds; 0 (no grace at all) when unreadable.
std::int64_t leaseBreakTime() {
    const int fd = ::open("/proc/sys/fs/lease-break-time", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    long seconds = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9' && seconds < 1000000; ++i) seconds = seconds * 10 + (text[i] - '0');
    return std::int64_t{seconds} * 1000000000;
}

DWORD stillHeld(HANDLE handle, const OpenFile& file) {
    if (!file.leased) return ERROR_SUCCESS;
    if (file.lost) return ERROR_LOCK_VIOLATION;
    const std::int64_t now = monotonicNow();
    if (::fcntl(file.fd, F_GETLEASE) == F_WRLCK) {
        handles().setHeldAt(handle, now);
        return ERROR_SUCCESS;
    }
    if (now - file.heldAt < leaseBreakTime() / 2) return ERROR_SUCCESS;
    ::fcntl(file.fd, F_SETLEASE, F_UNLCK);
    struct stat st {};
    const bool again = ::fcntl(file.fd, F_SETLEASE, F_WRLCK) == 0 && ::fstat(file.fd, &st) == 0 &&
                       st.st_size == file.size && sameTime(st.st_ctim, file.changed);
    if (again) {
        handles().setHeldAt(handle, now);
        return ERROR_SUCCESS;
    }
    handles().setLeaseState(handle, file.size, file.changed, true);
    return ERROR_LOCK_VIOLATION;
}

// After this handle changed a leased file: how it left it.
void noteOwnChange(HANDLE handle, const OpenFile& file) {
    if (!file.leased) return;
    struct stat st {};
    if (::fstat(file.fd, &st) == 0) handles().setLeaseState(handle, st.st_size, st.st_ctim, false);
    else handles().setLeaseState(handle, file.size, file.changed, true);  // unknown now: no more writes
}

// The lease just taken: standing now, the file as it is.
void noteLeaseTaken(HANDLE handle) {
    handles().setHeldAt(handle, monotonicNow());
    noteOwnChange(handle, handles().find(handle));
}

// Reads or writes the whole count at the file pointer or the OVERLAPPED's position,
// unless the file ends (a read) or the system refuses more; interrupted and partial
// transfers are continued here. The file pointer is left after the bytes transferred.
template <typename Transfer>
BOOL transferAll(HANDLE handle, DWORD count, LPDWORD transferred, LPOVERLAPPED overlapped, Transfer transfer) {
    if (transferred != nullptr) *transferred = 0;
    const OpenFile file = handles().find(handle);
    if (file.fd < 0) return fail(ERROR_INVALID_HANDLE);
    const std::uint64_t start =
        overlapped != nullptr ? (std::uint64_t{overlapped->OffsetHigh} << 32) | overlapped->Offset : file.position;
    if (start > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() - count)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const auto offset = static_cast<off_t>(start);

    DWORD done = 0;
    BOOL result = TRUE;
    while (done < count) {
        const ssize_t n = transfer(file.fd, done, count - done, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = fail(win32ErrorFromErrno(errno, nullptr));
            break;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    handles().setPosition(handle, start + done);
    if (transferred != nullptr) *transferred = done;
    return result;
}

// ReadFile on a handle opened with FILE_FLAG_OVERLAPPED: the read starts (or, where it
// can, ends) here, and GetOverlappedResult gives its outcome.
BOOL startOverlappedRead(HANDLE handle, const OpenFile& file, LPVOID buffer, DWORD count, LPDWORD read,
                         LPOVERLAPPED overlapped) {
    if (read != nullptr) *read = 0;
    if (overlapped == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const HANDLE event = overlapped->hEvent;
    const std::uint64_t start = (std::uint64_t{overlapped->OffsetHigh} << 32) | overlapped->Offset;
    const bool inRange = start <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() - count);
    // Reset for a read that goes ahead only.
    if (event != nullptr && !handles().setEvent(event, false, inRange)) return fail(ERROR_INVALID_HANDLE);
    if (!inRange) return fail(ERROR_INVALID_PARAMETER);
    const DWORD code = quellor::posix::startRead(handle, file.fd, buffer, count, start, overlapped);
    if (code != ERROR_SUCCESS) return fail(code);
    if (read != nullptr) *read = static_cast<DWORD>(overlapped->InternalHigh);
    return TRUE;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    return guarded<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        // What this layer does not implement is refused, never quietly ignored.
        const bool createNew = dwCreationDisposition == CREATE_NEW;
        const bool overlapped = (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
        const bool sequential = (dwFlagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) != 0;
        if (lpFileName == nullptr || (dwCreationDisposition != OPEN_EXISTING && !createNew) || lpSecurityAttributes != nullptr ||
            hTemplateFile != nullptr || (dwShareMode & ~kShareModes) != 0 ||
            (dwFlagsAndAttributes &
             ~(FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN)) != 0 ||
            ((overlapped || sequential) && createNew)) {
            return failOpen(ERROR_INVALID_PARAMETER);
        }
        const bool followLink = (dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) == 0;
        if (*lpFileName == '\0') return failOpen(ERROR_PATH_NOT_FOUND);

        const bool wantWrite = (dwDesiredAccess & kWriteRights) != 0;
        const bool wantPermissions = (dwDesiredAccess & kPermissionRights) != 0;

        if (createNew) {
            // O_EXCL follows no link and takes no existing name: the file is new, ours, and
            // readable by nobody else.
            const int fd = ::open(lpFileName, (wantWrite ? O_RDWR : O_RDONLY) | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                                  S_IRUSR | S_IWUSR);
            if (fd < 0) {
                const DWORD code = win32ErrorFromErrno(errno, lpFileName);
                return failOpen(code == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : code);
            }
            bool leased = false;
            if (const DWORD code = lockForShareMode(fd, dwShareMode, wantWrite, leased); code != ERROR_SUCCESS) {
                return failOpenAndClose(fd, code);
            }
            HANDLE handle = INVALID_HANDLE_VALUE;
            try {
                handle = handles().add(fd, false, leased);
            } catch (const std::bad_alloc&) {
                return failOpenAndClose(fd, ERROR_NOT_ENOUGH_MEMORY);  // no descriptor left holding the file
            }
            if (leased) noteLeaseTaken(handle);
            lastError = ERROR_SUCCESS;
            return handle;
        }

        // The name is looked up once, into an O_PATH descriptor that opens nothing; what it
        // found is checked there and then opened through the descriptor, never through the
        // name again. So a device, FIFO or kernel setting, even one swapped in for the
        // file meanwhile, is refused before it is ever opened for reading or writing.
        const int pathFd = ::open(lpFileName, O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
        if (pathFd < 0) return failOpen(win32ErrorFromErrno(errno, lpFileName));
        struct stat st {};
        if (::fstat(pathFd, &st) != 0) return failOpenAndClose(pathFd, win32ErrorFromErrno(errno, nullptr));
        if (!S_ISREG(st.st_mode)) return failOpenAndClose(pathFd, refused());
        struct statfs fs {};
        if (::fstatfs(pathFd, &fs) != 0) return failOpenAndClose(pathFd, win32ErrorFromErrno(errno, nullptr));
        if (isPseudoFileSystem(fs)) return failOpenAndClose(pathFd, refused());
        // The read-only attribute stops every writer on Windows, administrators included;
        // a file without any write bit is its counterpart.
        if (wantWrite && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failOpenAndClose(pathFd, refused());
        if (wantPermissions && !mayChangePermissions(st)) return failOpenAndClose(pathFd, refused());

        // O_NONBLOCK matters to this open only (another's lease refuses it at once instead
        // of making it wait); a regular file's reads and writes ignore it, so it stays.
        // Reads leave the file's access time alone, as Windows leaves a file's last access
        // time by default: the owner's file (only the owner may ask) is looked at, never
        // touched, and each read is spared the time check, a fair part of a small one.
        const int keepAccessTime = st.st_uid == ::geteuid() ? O_NOATIME : 0;
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", pathFd);
        const int fd = ::open(self, (wantWrite ? O_RDWR : O_RDONLY) | keepAccessTime | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const int openError = errno;
        ::close(pathFd);
        if (fd < 0) return failOpen(win32ErrorFromErrno(openError, nullptr));

        bool leased = false;
        if (const DWORD code = lockForShareMode(fd, dwShareMode, wantWrite, leased); code != ERROR_SUCCESS) {
            return failOpenAndClose(fd, code);
        }
        HANDLE handle = INVALID_HANDLE_VALUE;
        try {
            handle = handles().add(fd, overlapped, leased, sequential ? &st : nullptr);
        } catch (const std::bad_alloc&) {
            return failOpenAndClose(fd, ERROR_NOT_ENOUGH_MEMORY);  // no descriptor left holding the file
        }
        if (sequential) quellor::posix::adviseSequential(fd);
        if (leased) noteLeaseTaken(handle);
        lastError = ERROR_SUCCESS;
        return handle;
    });
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) return fail(ERROR_INVALID_PARAMETER);
        const OpenFile file = handles().find(hFile);
        if (file.sequential && (lpOverlapped != nullptr || !file.overlapped)) {
            const std::uint64_t start = lpOverlapped != nullptr
                                            ? (std::uint64_t{lpOverlapped->OffsetHigh} << 32) | lpOverlapped->Offset
                                            : file.position;
            const quellor::posix::ScanAhead ahead = quellor::posix::prepareAhead(
                file.fd, start, file.ahead, [&] { return handles().neighbours(hFile, file); });
            if (ahead.from != file.ahead.from || ahead.to != file.ahead.to) handles().setScanAhead(hFile, ahead);
        }
        if (file.overlapped) return startOverlappedRead(hFile, file, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
        auto* bytes = static_cast<unsigned char*>(lpBuffer);
        return transferAll(hFile, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped,
                           [bytes](int fd, DWORD done, DWORD left, off_t at) { return ::pread(fd, bytes + done, left, at + done); });
    });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
    if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) return fail(ERROR_INVALID_PARAMETER);
    const OpenFile target = handles().find(hFile);
    if (target.overlapped) return fail(ERROR_INVALID_PARAMETER);  // overlapped writes: not here
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    if (target.fd >= 0) {
        if (const DWORD code = stillHeld(hFile, target); code != ERROR_SUCCESS) return fail(code);
    }
    const auto* bytes = static_cast<const unsigned char*>(lpBuffer);
    bool reserved = nNumberOfBytesToWrite == 0;  // fallocate takes no empty range
    struct Noted {
        HANDLE handle;
        const OpenFile& file;
        ~Noted() { noteOwnChange(handle, file); }
    } noted{hFile, target};
    return transferAll(hFile, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped,
                       [bytes, &reserved, nNumberOfBytesToWrite](int fd, DWORD done, DWORD left, off_t at) -> ssize_t {
                           // The whole range gets its blocks before the first byte is written,
                           // so a full disk (holes in a sparse file) fails the write while the
                           // file is still untouched. A file system without fallocate goes on.
                           if (!reserved) {
                               if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, nNumberOfBytesToWrite) != 0 &&
                                   errno != EOPNOTSUPP && errno != ENOSYS) {
                                   return -1;  // EINTR brings the reservation round again
                               }
                               reserved = true;
                           }
                           return ::pwrite(fd, bytes + done, left, at + done);
                       });
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    if (lpFileSize == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const int fd = handles().find(hFile).fd;
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(win32ErrorFromErrno(errno, nullptr));
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

DWORD WINAPI GetFileType(HANDLE hFile) {
    if (handles().find(hFile).fd < 0) {
        lastError = ERROR_INVALID_HANDLE;
        return FILE_TYPE_UNKNOWN;
    }
    // CreateFileA opens regular files only, and an open file's type never changes.
    lastError = ERROR_SUCCESS;
    return FILE_TYPE_DISK;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    const int fd = handles().find(hFile).fd;
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    if (::fsync(fd) != 0) return fail(win32ErrorFromErrno(errno, nullptr));
    return TRUE;
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
    const OpenFile file = handles().find(hFile);
    if (file.fd < 0) return fail(ERROR_INVALID_HANDLE);
    std::int64_t base = 0;
    if (dwMoveMethod == FILE_CURRENT) {
        base = static_cast<std::int64_t>(file.position);
    } else if (dwMoveMethod == FILE_END) {
        struct stat st {};
        if (::fstat(file.fd, &st) != 0) return fail(win32ErrorFromErrno(errno, nullptr));
        base = st.st_size;
    } else if (dwMoveMethod != FILE_BEGIN) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const std::int64_t distance = liDistanceToMove.QuadPart;
    if ((distance > 0 && base > std::numeric_limits<std::int64_t>::max() - distance)) return fail(ERROR_INVALID_PARAMETER);
    const std::int64_t position = base + distance;
    if (position < 0) return fail(ERROR_NEGATIVE_SEEK);
    handles().setPosition(hFile, static_cast<std::uint64_t>(position));
    if (lpNewFilePointer != nullptr) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    const OpenFile file = handles().find(hFile);
    if (file.fd < 0) return fail(ERROR_INVALID_HANDLE);
    if (file.position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return fail(ERROR_INVALID_PARAMETER);
    if (const DWORD code = stillHeld(hFile, file); code != ERROR_SUCCESS) return fail(code);
    struct Noted {
        HANDLE handle;
        const OpenFile& file;
        ~Noted() { noteOwnChange(handle, file); }
    } noted{hFile, file};
    const auto end = static_cast<off_t>(file.position);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return fail(win32ErrorFromErrno(errno, nullptr));
    if (end > st.st_size) {
        // Windows allocates what the file grows by; a hole would fail only at a later write.
        int result;
        while ((result = ::fallocate(file.fd, 0, st.st_size, end - st.st_size)) != 0 && errno == EINTR) {
        }
        if (result == 0) return TRUE;
        if (errno != EOPNOTSUPP && errno != ENOSYS) return fail(win32ErrorFromErrno(errno, nullptr));
    }
    int result;
    while ((result = ::ftruncate(file.fd, end)) != 0 && errno == EINTR) {
    }
    if (result != 0) return fail(win32ErrorFromErrno(errno, nullptr));
    return TRUE;
}

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

FILETIME fileTimeOf(std::int64_t seconds, std::int64_t nanoseconds) {
    const std::int64_t ticks = (seconds + kSecondsFrom1601To1970) * 10000000 + nanoseconds / 100;
    const auto value = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}
FILETIME fileTimeOf(const struct timespec& time) { return fileTimeOf(time.tv_sec, time.tv_nsec); }
FILETIME fileTimeOf(const struct statx_timestamp& time) { return fileTimeOf(time.tv_sec, time.tv_nsec); }

struct timespec timespecOf(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    struct timespec out {};
    out.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(ticks / 10000000) - kSecondsFrom1601To1970);
    out.tv_nsec = static_cast<long>(ticks % 10000000 * 100);
    return out;
}

// The folder holding a path's last name, as a path of its own.
std::string folderOf(const char* path) {
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const auto slash = folder.rfind('/');
    if (slash == std::string::npos) return ".";
    folder.resize(slash == 0 ? 1 : slash);
    return folder;
}

// Makes a folder's entries (a new, renamed or removed name) durable.
DWORD flushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return win32ErrorFromErrno(errno, nullptr);
    const int result = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    return result == 0 ? ERROR_SUCCESS : win32ErrorFromErrno(err, nullptr);
}

}  // namespace

BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    if (lpFileInformation == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const int fd = handles().find(hFile).fd;
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        return fail(win32ErrorFromErrno(errno, nullptr));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    info.dwFileAttributes = (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    // The birth time tells a file from a later one that got the same inode number; where
    // the file system keeps none, zero says so rather than a time that changes.
    if ((st.stx_mask & STATX_BTIME) != 0) info.ftCreationTime = fileTimeOf(st.stx_btime);
    info.ftLastAccessTime = fileTimeOf(st.stx_atime);
    info.ftLastWriteTime = fileTimeOf(st.stx_mtime);
    info.dwVolumeSerialNumber = static_cast<DWORD>(makedev(st.stx_dev_major, st.stx_dev_minor));
    const auto size = static_cast<std::uint64_t>(st.stx_size);
    info.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info.nFileSizeLow = static_cast<DWORD>(size);
    info.nNumberOfLinks = static_cast<DWORD>(st.stx_nlink);
    // Like NTFS's record and sequence numbers: the inode, and above it the inode's
    // generation where the file system keeps one, so that a file given an inode number
    // that another had before has another index.
    unsigned int generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) generation = 0;
    const auto index = (static_cast<std::uint64_t>(st.stx_ino) & ((std::uint64_t{1} << 48) - 1)) |
                       (static_cast<std::uint64_t>(generation & 0xFFFFu) << 48);
    info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    info.nFileIndexLow = static_cast<DWORD>(index);
    *lpFileInformation = info;
    return TRUE;
}

BOOL WINAPI GetVolumeInformationByHandleW(HANDLE hFile, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                          LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                          LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer,
                                          DWORD nFileSystemNameSize) {
    if (lpVolumeNameBuffer != nullptr || nVolumeNameSize != 0 || lpMaximumComponentLength != nullptr ||
        lpFileSystemFlags != nullptr || lpFileSystemNameBuffer != nullptr || nFileSystemNameSize != 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const int fd = handles().find(hFile).fd;
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return fail(win32ErrorFromErrno(errno, nullptr));
    // FAT and exFAT keep no identity the kernel hands on: their f_fsid is the device
    // number, which another attach changes, so it would name another file system.
    constexpr unsigned long kExfatMagic = 0x2011BAB0;  // not in every <linux/magic.h>
    const auto type = static_cast<unsigned long>(fs.f_type);
    std::uint32_t serial = 0;
    if (type != MSDOS_SUPER_MAGIC && type != kExfatMagic) {
        int halves[2];
        static_assert(sizeof halves == sizeof fs.f_fsid);
        std::memcpy(halves, &fs.f_fsid, sizeof halves);
        serial = static_cast<std::uint32_t>(halves[0]) ^ static_cast<std::uint32_t>(halves[1]);
    }
    if (lpVolumeSerialNumber != nullptr) *lpVolumeSerialNumber = serial;
    lastError = ERROR_SUCCESS;
    return TRUE;
}

DWORD WINAPI GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) {
    return guarded<DWORD>(0, [&]() -> DWORD {
        if (dwFlags != 0 || (lpszFilePath == nullptr && cchFilePath != 0)) {
            lastError = ERROR_INVALID_PARAMETER;
            return 0;
        }
        const int fd = handles().find(hFile).fd;
        if (fd < 0) {
            lastError = ERROR_INVALID_HANDLE;
            return 0;
        }
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        std::vector<char> target(4096);
        for (;;) {
            const ssize_t n = ::readlink(self, target.data(), target.size());
            if (n < 0) {
                lastError = win32ErrorFromErrno(errno, nullptr);
                return 0;
            }
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        // A removed file has no name left to open again.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            lastError = ERROR_FILE_NOT_FOUND;
            return 0;
        }
        if (target.size() >= cchFilePath) {
            lastError = ERROR_INSUFFICIENT_BUFFER;
            return static_cast<DWORD>(target.size() + 1);
        }
        std::copy(target.begin(), target.end(), lpszFilePath);
        lpszFilePath[target.size()] = '\0';
        lastError = ERROR_SUCCESS;
        return static_cast<DWORD>(target.size());
    });
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (lpExistingFileName == nullptr || lpNewFileName == nullptr ||
            (dwFlags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) {
            return fail(ERROR_INVALID_PARAMETER);
        }
        struct stat st {};
        if (::lstat(lpExistingFileName, &st) != 0) return fail(win32ErrorFromErrno(errno, lpExistingFileName));
        if (S_ISDIR(st.st_mode)) return fail(refused());
        const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
        if (::renameat2(AT_FDCWD, lpExistingFileName, AT_FDCWD, lpNewFileName, replace ? 0 : RENAME_NOREPLACE) != 0) {
            return fail(win32ErrorFromErrno(errno, errno == EEXIST || errno == EISDIR ? nullptr : lpNewFileName));
        }
        if ((dwFlags & MOVEFILE_WRITE_THROUGH) != 0) {
            const std::string to = folderOf(lpNewFileName);
            const std::string from = folderOf(lpExistingFileName);
            DWORD code = flushFolder(to);
            if (code == ERROR_SUCCESS && from != to) code = flushFolder(from);
            if (code != ERROR_SUCCESS) return fail(code);
        }
        return TRUE;
    });
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    if (lpFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    struct stat st {};
    if (::lstat(lpFileName, &st) != 0) return fail(win32ErrorFromErrno(errno, lpFileName));
    if (S_ISDIR(st.st_mode)) return fail(refused());
    if (::unlink(lpFileName) != 0) return fail(win32ErrorFromErrno(errno, lpFileName));
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (lpPathName == nullptr || lpSecurityAttributes != nullptr) return fail(ERROR_INVALID_PARAMETER);
        if (*lpPathName == '\0') return fail(ERROR_PATH_NOT_FOUND);
        if (::mkdir(lpPathName, S_IRWXU) != 0) return fail(win32ErrorFromErrno(errno, lpPathName));
        if (const DWORD code = flushFolder(folderOf(lpPathName)); code != ERROR_SUCCESS) return fail(code);
        return TRUE;
    });
}

BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                        const FILETIME* lpLastWriteTime) {
    if (lpCreationTime != nullptr || lpLastAccessTime != nullptr) return fail(ERROR_INVALID_PARAMETER);
    const OpenFile file = handles().find(hFile);
    const int fd = file.fd;
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    if (lpLastWriteTime == nullptr) return TRUE;
    if (const DWORD code = stillHeld(hFile, file); code != ERROR_SUCCESS) return fail(code);
    const struct timespec times[2] = {{0, UTIME_OMIT}, timespecOf(*lpLastWriteTime)};
    if (::futimens(fd, times) != 0) return fail(win32ErrorFromErrno(errno, nullptr));
    noteOwnChange(hFile, handles().find(hFile));  // the change time moved with it
    return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    *lpSystemTimeAsFileTime = fileTimeOf(now);
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        // The descriptor must not close under a read still running: the kernel could give
        // its number to another file meanwhile.
        if (handles().find(hObject).overlapped) quellor::posix::drainReads(hObject);
        const OpenFile removed = handles().remove(hObject);
        if (removed.kind == OpenFile::Kind::Event) return TRUE;
        const int fd = removed.fd;
        if (fd < 0) return fail(ERROR_INVALID_HANDLE);
        // Closing the only descriptor of the open file releases both of its locks. The
        // descriptor is gone even when close reports an error, so the handle is too.
        if (::close(fd) != 0 && errno != EINTR) return fail(win32ErrorFromErrno(errno, nullptr));
        return TRUE;
    });
}

BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (lpNumberOfBytesTransferred != nullptr) *lpNumberOfBytesTransferred = 0;
        if (lpOverlapped == nullptr) return fail(ERROR_INVALID_PARAMETER);
        const OpenFile file = handles().find(hFile);
        if (file.kind != OpenFile::Kind::File || !file.overlapped) return fail(ERROR_INVALID_HANDLE);
        DWORD bytes = 0;
        const DWORD code = quellor::posix::finishRead(lpOverlapped, bWait != FALSE, bytes);
        if (lpNumberOfBytesTransferred != nullptr) *lpNumberOfBytesTransferred = bytes;
        if (code != ERROR_SUCCESS) return fail(code);
        return TRUE;
    });
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    return guarded<HANDLE>(nullptr, [&]() -> HANDLE {
        if (lpEventAttributes != nullptr || bManualReset == FALSE || lpName != nullptr) {
            lastError = ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        lastError = ERROR_SUCCESS;
        return handles().addEvent(bInitialState != FALSE);
    });
}

namespace quellor::posix {

void signalEvent(HANDLE event) { handles().setEvent(event, true); }

}  // namespace quellor::posix

DWORD WINAPI GetLastError() { return lastError; }

void WINAPI SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

namespace {

// Windows' own English sentences for the codes this layer reports.
struct SystemMessage {
    DWORD code;
    const char* text;
};
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

}  // namespace

DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                            DWORD nSize, va_list* /*Arguments*/) {
    if (dwFlags != (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS) || lpSource != nullptr ||
        dwLanguageId != 0 || lpBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const SystemMessage& message : kSystemMessages) {
        if (message.code != dwMessageId) continue;
        const std::string text = std::string(message.text) + "\r\n";
        if (text.size() + 1 > nSize) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
        return static_cast<DWORD>(text.size());
    }
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}
