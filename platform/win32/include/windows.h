// The subset of the Win32 API that Quellor calls, for POSIX systems.
//
// On Windows the real <windows.h> is used and this folder is not on the include path.
// Signatures follow the Win32 ones, so code written against this header compiles
// unchanged there.
//
// Error codes (GetLastError) on POSIX. Every failure maps its errno to a Win32 code
// in one place (posix_error.cpp), so that the numbers in the log are the ones the
// same failure gives on Windows:
//
//   errno                                   Win32 code
//   ENOENT, ENOTDIR for a name holding
//     * ? < > | " or a control character,
//     ENOTDIR for "file/"                   123  ERROR_INVALID_NAME
//   ENOENT (the file is missing)            2    ERROR_FILE_NOT_FOUND
//   ENOENT (a folder on the way missing),
//     ENOTDIR, an empty path                3    ERROR_PATH_NOT_FOUND
//   EMFILE, ENFILE                          4    ERROR_TOO_MANY_OPEN_FILES
//   EACCES, EPERM, EROFS, EISDIR, ETXTBSY,
//     ENXIO, ENODEV, not a regular file,
//     a file of procfs, sysfs and the like,
//     no write permission bit at all,
//     not allowed to change permissions    5    ERROR_ACCESS_DENIED
//   EBADF, an unknown handle                6    ERROR_INVALID_HANDLE
//   ENOMEM                                  8    ERROR_NOT_ENOUGH_MEMORY
//   EAGAIN/EWOULDBLOCK, a lock or lease
//     held by another open of the file,
//     any other open (share mode 0)        32   ERROR_SHARING_VIOLATION
//   a write or length change of a file held
//     exclusively whose lease another
//     program's open broke                 33   ERROR_LOCK_VIOLATION
//   EEXIST                                  80   ERROR_FILE_EXISTS (CreateFileA)
//                                           183  ERROR_ALREADY_EXISTS (the others)
//   EINVAL, an unsupported argument         87   ERROR_INVALID_PARAMETER
//   ENOTEMPTY                               145  ERROR_DIR_NOT_EMPTY
//   ENOSPC, EDQUOT                          112  ERROR_DISK_FULL
//   ENAMETOOLONG (too long for the system)  206  ERROR_FILENAME_EXCED_RANGE
//   EFBIG                                   223  ERROR_FILE_TOO_LARGE
//   EIO                                     1117 ERROR_IO_DEVICE
//   ELOOP                                   1921 ERROR_CANT_RESOLVE_FILENAME
//   anything else                           31   ERROR_GEN_FAILURE
#ifndef QUELLOR_POSIX_WINDOWS_H
#define QUELLOR_POSIX_WINDOWS_H

#include <cstdarg>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using LONGLONG = std::int64_t;
using UINT = unsigned int;
using BOOL = int;
using ULONG_PTR = std::uintptr_t;
using HANDLE = void*;
using HWND = void*;
using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using LPCSTR = const char*;
using LPSTR = char*;
using WCHAR = wchar_t;
using LPWSTR = WCHAR*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define WINAPI

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
using LPBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Access rights.
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_WRITE_EA = 0x0010;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
constexpr DWORD DELETE = 0x00010000;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD WRITE_OWNER = 0x00080000;
constexpr DWORD FILE_ALL_ACCESS = 0x001F01FF;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_READ = 0x80000000;

// Share modes.
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
// The file is to be read from start to end: a hint to the system's cache.
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
// Opens the name itself where it is a link, never what it points at.
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;

// SetFilePointerEx's starting points.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// MoveFileExA's flags.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Error codes this layer reports.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_FAULT = 29;  // the engine's, for a write that makes no progress
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// kernel32: the file functions.
//
// CreateFileA supports OPEN_EXISTING and CREATE_NEW, no security attributes, no
// template and no flags but FILE_ATTRIBUTE_NORMAL, FILE_FLAG_OPEN_REPARSE_POINT (a
// name that is a symbolic link is then not followed: being no regular file, it is
// refused with ERROR_ACCESS_DENIED) and, with OPEN_EXISTING, FILE_FLAG_OVERLAPPED and
// FILE_FLAG_SEQUENTIAL_SCAN; anything else fails with ERROR_INVALID_PARAMETER. A handle
// opened with FILE_FLAG_SEQUENTIAL_SCAN has the kernel's larger read-ahead, and its
// reads keep the cache ready ahead of them: a 2 MiB block of which the cache holds
// scattered pages only (fewer than half, none changed) is let go before the read-ahead
// comes to it, which then reads it whole in large pages instead of filling the gaps one
// small page at a time (Linux 6.5's cachestat; without it, the read-ahead alone). CREATE_NEW makes a file that must not exist yet (80 when it
// does, whatever it is) and that only its owner may read or write (0600, narrowed by the
// umask), as the default ACL of a user's profile folders makes new files on Windows:
// what Quellor creates are records holding the user's own bytes.
// It opens regular files only, never blocking, and never those of procfs, sysfs and
// the like (kernel settings): the name is resolved once (O_PATH), checked, and the
// file opened through that resolution, so nothing swapped in meanwhile is opened. A
// share mode of 0 holds the file exclusively until CloseHandle: a non-blocking flock
// and an open-file-description lock, both exclusive, and a write lease, which fails
// while any other process has the file open and holds later opens off until the
// handle closes (where leases are not allowed, for a file neither ours nor root's, or
// not supported, the locks alone). Another program's open breaks a lease (the kernel
// lets it in after /proc/sys/fs/lease-break-time): from the moment the break starts,
// WriteFile and SetEndOfFile on the handle fail with ERROR_LOCK_VIOLATION and change
// nothing, so that a change never goes on over a file it no longer holds. Any other share mode takes shared locks, so it
// conflicts only with an exclusive holder. Asking for write access or WRITE_DAC fails
// with ERROR_ACCESS_DENIED where Windows would refuse it: no write permission bit at
// all (the read-only attribute, which binds root too), a read-only file system, no
// write permission for this user, or (for WRITE_DAC) neither owner nor root. A process
// using it calls quellor::platform::prepareProcess() (platform/win32/process.h) first.
HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// A synchronous read or write: the whole count, or less only at end of file (read).
// With an OVERLAPPED the transfer happens at its Offset/OffsetHigh and the file
// pointer is left after the transferred bytes, as a synchronous handle does on Windows.
// A write first reserves the blocks of its whole range (fallocate, keeping the size;
// skipped where the file system has none), so a full disk fails it before any byte
// changes; a failed write reports in its count the bytes it did write.
//
// On a handle opened with FILE_FLAG_OVERLAPPED a read needs an OVERLAPPED (87 without),
// whose hEvent is null or an event from CreateEventA (6 otherwise), reset as the read
// starts and set when it ends; the file pointer is not kept. ReadFile then returns FALSE
// with ERROR_IO_PENDING and GetOverlappedResult gives the count, or it ends at once:
// TRUE, or FALSE with ERROR_HANDLE_EOF (a read at or past the end) or the failure.
// Reads are queued into io_uring and handed to the kernel together at the next
// GetOverlappedResult, so that a batch of them costs one system call; where the kernel
// refuses io_uring (too old, a seccomp filter, io_uring_disabled), or QUELLOR_IO_URING=0
// is set, each read is a pread made at once. Writes on such a handle are refused (87).
// CloseHandle waits for the handle's reads still running.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);

// FILE_TYPE_DISK for every handle CreateFileA gave (it opens regular files only);
// FILE_TYPE_UNKNOWN with ERROR_INVALID_HANDLE for any other.
constexpr DWORD FILE_TYPE_UNKNOWN = 0x0000;
constexpr DWORD FILE_TYPE_DISK = 0x0001;
constexpr DWORD FILE_TYPE_CHAR = 0x0002;
constexpr DWORD FILE_TYPE_PIPE = 0x0003;
DWORD WINAPI GetFileType(HANDLE hFile);

// Writes the file's data and metadata (its length, its modification time) through to
// the medium (fsync) before returning, as Windows does: an undo record compares the
// time, which must survive a power loss with the bytes it dates.
BOOL WINAPI FlushFileBuffers(HANDLE hFile);

// Moves the file pointer; FILE_BEGIN, FILE_CURRENT or FILE_END. A position before the
// start fails with ERROR_NEGATIVE_SEEK.
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod);

// Makes the file pointer the end of the file. Growing the file reserves the new blocks
// (fallocate, where the file system has it), so a full disk fails here, not later; the
// new bytes read as zero.
BOOL WINAPI SetEndOfFile(HANDLE hFile);

// Size, times (ftLastWriteTime from the modification time, to 100 ns; ftCreationTime
// from the birth time where the file system keeps one, else zero), the volume (the
// device number) and the file index (the inode number in the low 48 bits, its
// generation's low 16 bits above, as NTFS keeps a sequence number above its record
// number), the link count, and FILE_ATTRIBUTE_READONLY for a file without any write
// permission bit.
BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);

// The serial number of the file system the file is on (every other out-parameter must
// be null and its size 0, or 87): the file system's own identity (statfs's f_fsid), which
// on ext4, btrfs and xfs comes from its UUID and so stays when the medium is attached
// again as another device. Zero where none does: on FAT and exFAT the kernel makes
// f_fsid from the device number.
BOOL WINAPI GetVolumeInformationByHandleW(HANDLE hFile, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                          LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                          LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer,
                                          DWORD nFileSystemNameSize);

// Sets the file's last-write time (futimens); the creation and last-access times must
// be null (87): POSIX cannot set a birth time, and nothing here sets the access time.
BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                        const FILETIME* lpLastWriteTime);

// The current time, 100 ns ticks since 1601 (CLOCK_REALTIME).
void WINAPI GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime);

// The absolute path of the open file, links resolved, as the system resolved it when
// it opened the file. dwFlags must be 0 (a normalized path, as a name the caller can
// open again). Returns the length without the terminating zero; when the buffer is too
// small, the size it needs with the zero.
DWORD WINAPI GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags);

// Renames a file within its file system. MOVEFILE_REPLACE_EXISTING replaces a file of
// the new name (without it, an existing name fails with ERROR_ALREADY_EXISTS);
// MOVEFILE_WRITE_THROUGH returns only once the rename is on the medium (fsync of the
// folders). Other flags and folders are refused (87, 5).
BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);

// Removes a file (never a folder: 5).
BOOL WINAPI DeleteFileA(LPCSTR lpFileName);

// Makes a folder that only its owner may enter (0700, narrowed by the umask), and flushes
// its parent, so that a record written into it survives a power loss with it (on
// Windows the file system's journal does that with the record's write-through rename).
// No security attributes (87); an existing name fails with ERROR_ALREADY_EXISTS.
BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

// The outcome of an overlapped read: TRUE with the bytes read, or FALSE with
// ERROR_HANDLE_EOF (nothing left to read at its offset), ERROR_IO_INCOMPLETE (still
// running and bWait FALSE) or the read's failure. With bWait it waits for the read.
BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait);

// A manual-reset event, for an OVERLAPPED's hEvent (no attributes, no name: 87, and a
// null handle as on Windows). This layer has no wait function of its own for events:
// GetOverlappedResult is how a read's end is awaited.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);

// Releases the file, its locks and its lease (or the event); reports a failing close.
BOOL WINAPI CloseHandle(HANDLE hObject);

// Per thread, as on Windows.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);

// The system's sentence for one of the error codes this layer reports, word for word as
// Windows words it in English, ending in "\r\n". Only FORMAT_MESSAGE_FROM_SYSTEM with
// FORMAT_MESSAGE_IGNORE_INSERTS into the caller's buffer; returns the length without
// the terminating zero, or 0 with ERROR_MR_MID_NOT_FOUND for a code it has no sentence
// for and ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                            DWORD nSize, va_list* Arguments);

// user32: the message box. Drawn by vcl's FLTK backend (platform/vcl/fltk), so the
// file functions above link no GUI library.
constexpr UINT MB_OK = 0x00000000;
constexpr int IDOK = 1;

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

#endif
