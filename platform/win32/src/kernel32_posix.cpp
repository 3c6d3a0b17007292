// The kernel32 file functions on POSIX: what <windows.h> promises, on file descriptors.

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_error.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// Handles are small multiples of 4 (as Windows hands out) indexing a table of file
// descriptors, so a stale or made-up handle is recognised instead of closing some
// unrelated descriptor.
class HandleTable {
public:
    HANDLE add(int fd) {
        std::lock_guard lock(mutex_);
        std::size_t index = 0;
        while (index < fds_.size() && fds_[index] >= 0) ++index;
        if (index == fds_.size()) fds_.push_back(fd);
        else fds_[index] = fd;
        return reinterpret_cast<HANDLE>((index + 1) * 4);
    }

    int find(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const auto slot = indexOf(handle);
        return slot < fds_.size() ? fds_[slot] : -1;
    }

    int remove(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const auto slot = indexOf(handle);
        if (slot >= fds_.size()) return -1;
        const int fd = fds_[slot];
        fds_[slot] = -1;
        return fd;
    }

private:
    static std::size_t indexOf(HANDLE handle) {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        if (value == 0 || value % 4 != 0) return std::numeric_limits<std::size_t>::max();
        return value / 4 - 1;
    }

    std::mutex mutex_;
    std::vector<int> fds_;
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

HANDLE failOpenAndClose(int fd, DWORD code) {
    ::close(fd);
    return failOpen(code);
}

constexpr DWORD kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kPermissionRights = WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

// Windows lets the owner (and an administrator) change a file's permissions; here
// that is the owner or root.
bool mayChangePermissions(const struct stat& st) {
    const uid_t user = ::geteuid();
    return user == 0 || user == st.st_uid;
}

// Share mode 0 keeps every other open out; other share modes only keep out an
// exclusive holder. Both kinds of advisory lock are taken so that programs using
// either see us, and neither ever waits.
DWORD lockForShareMode(int fd, DWORD shareMode, bool writable) {
    const bool exclusive = shareMode == 0;
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        return quellor::posix::win32ErrorFromErrno(errno, nullptr);
    }
    struct flock range {};
    range.l_type = exclusive && writable ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;  // the whole file, however it grows
    if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        // A conflicting lock is reported as EACCES by some systems and EAGAIN by others.
        const int err = errno == EACCES ? EAGAIN : errno;
        return quellor::posix::win32ErrorFromErrno(err, nullptr);
    }
    return ERROR_SUCCESS;
}

bool toOffset(const OVERLAPPED* overlapped, off_t& offset) {
    const std::uint64_t value = (std::uint64_t{overlapped->OffsetHigh} << 32) | overlapped->Offset;
    if (value > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    offset = static_cast<off_t>(value);
    return true;
}

// Reads or writes the whole count unless the file ends (a read) or the system refuses
// more; interrupted and partial transfers are continued here.
template <typename Transfer>
BOOL transferAll(HANDLE handle, DWORD count, LPDWORD transferred, LPOVERLAPPED overlapped, Transfer transfer) {
    if (transferred != nullptr) *transferred = 0;
    const int fd = handles().find(handle);
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    off_t offset = 0;
    if (overlapped != nullptr && !toOffset(overlapped, offset)) return fail(ERROR_INVALID_PARAMETER);

    DWORD done = 0;
    while (done < count) {
        const ssize_t n = transfer(fd, done, count - done, overlapped != nullptr, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            if (transferred != nullptr) *transferred = done;
            return fail(quellor::posix::win32ErrorFromErrno(err, nullptr));
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    // A positioned transfer on a synchronous handle leaves the file pointer after it.
    if (overlapped != nullptr && ::lseek(fd, offset + done, SEEK_SET) < 0) {
        return fail(quellor::posix::win32ErrorFromErrno(errno, nullptr));
    }
    if (transferred != nullptr) *transferred = done;
    return TRUE;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                          DWORD /*dwFlagsAndAttributes*/, HANDLE /*hTemplateFile*/) {
    if (lpFileName == nullptr || dwCreationDisposition != OPEN_EXISTING) {
        return failOpen(ERROR_INVALID_PARAMETER);
    }
    if (*lpFileName == '\0') return failOpen(ERROR_PATH_NOT_FOUND);

    const bool wantWrite = (dwDesiredAccess & kWriteRights) != 0;
    const bool wantPermissions = (dwDesiredAccess & kPermissionRights) != 0;

    // Only regular files are opened; looking first keeps devices from ever being
    // opened, and O_NONBLOCK keeps a FIFO swapped in meanwhile from blocking us.
    struct stat st {};
    if (::stat(lpFileName, &st) != 0) {
        return failOpen(quellor::posix::win32ErrorFromErrno(errno, lpFileName));
    }
    if (!S_ISREG(st.st_mode)) return failOpen(ERROR_ACCESS_DENIED);

    const int fd = ::open(lpFileName, (wantWrite ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failOpen(quellor::posix::win32ErrorFromErrno(errno, lpFileName));
    if (::fstat(fd, &st) != 0) return failOpenAndClose(fd, quellor::posix::win32ErrorFromErrno(errno, nullptr));
    if (!S_ISREG(st.st_mode)) return failOpenAndClose(fd, ERROR_ACCESS_DENIED);

    // The read-only attribute stops every writer on Windows, administrators included;
    // a file without any write bit is its counterpart.
    if (wantWrite && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return failOpenAndClose(fd, ERROR_ACCESS_DENIED);
    }
    if (wantPermissions && !mayChangePermissions(st)) return failOpenAndClose(fd, ERROR_ACCESS_DENIED);

    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return failOpenAndClose(fd, quellor::posix::win32ErrorFromErrno(errno, nullptr));
    }
    if (const DWORD code = lockForShareMode(fd, dwShareMode, wantWrite); code != ERROR_SUCCESS) {
        return failOpenAndClose(fd, code);
    }
    lastError = ERROR_SUCCESS;
    return handles().add(fd);
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
    if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) return fail(ERROR_INVALID_PARAMETER);
    auto* bytes = static_cast<unsigned char*>(lpBuffer);
    return transferAll(hFile, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped,
                       [bytes](int fd, DWORD done, DWORD left, bool positioned, off_t at) {
                           return positioned ? ::pread(fd, bytes + done, left, at) : ::read(fd, bytes + done, left);
                       });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
    if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) return fail(ERROR_INVALID_PARAMETER);
    const auto* bytes = static_cast<const unsigned char*>(lpBuffer);
    return transferAll(hFile, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped,
                       [bytes](int fd, DWORD done, DWORD left, bool positioned, off_t at) {
                           return positioned ? ::pwrite(fd, bytes + done, left, at) : ::write(fd, bytes + done, left);
                       });
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    if (lpFileSize == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const int fd = handles().find(hFile);
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(quellor::posix::win32ErrorFromErrno(errno, nullptr));
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

DWORD WINAPI GetFileType(HANDLE hFile) {
    const int fd = handles().find(hFile);
    if (fd < 0) {
        lastError = ERROR_INVALID_HANDLE;
        return FILE_TYPE_UNKNOWN;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        lastError = quellor::posix::win32ErrorFromErrno(errno, nullptr);
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISREG(st.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    lastError = ERROR_SUCCESS;
    return FILE_TYPE_UNKNOWN;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    const int fd = handles().find(hFile);
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    // Data only: the size never changes and the times need not be on the medium.
    if (::fdatasync(fd) != 0) return fail(quellor::posix::win32ErrorFromErrno(errno, nullptr));
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    const int fd = handles().remove(hObject);
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    // Closing the only descriptor of the open file releases both of its locks. The
    // descriptor is gone even when close reports an error, so the handle is too.
    if (::close(fd) != 0 && errno != EINTR) return fail(quellor::posix::win32ErrorFromErrno(errno, nullptr));
    return TRUE;
}

DWORD WINAPI GetLastError() { return lastError; }

void WINAPI SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }
