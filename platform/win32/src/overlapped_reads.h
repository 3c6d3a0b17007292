// Overlapped reads on POSIX, behind ReadFile and GetOverlappedResult: io_uring where the
// kernel allows it, one pread each where it does not.
#ifndef QUELLOR_PLATFORM_WIN32_SRC_OVERLAPPED_READS_H
#define QUELLOR_PLATFORM_WIN32_SRC_OVERLAPPED_READS_H

#include <windows.h>

#include <cstdint>

namespace quellor::posix {

// How this process's overlapped reads run. Decided at the first one: Pread where
// QUELLOR_IO_URING=0 is set in the environment, or the kernel refuses io_uring (an old
// kernel, a container's seccomp filter, io_uring_disabled) or its read operation.
enum class ReadPath { Ring, Pread };
ReadPath readPath();

// For the layer's own tests: runs later reads on `path` (Ring only where the kernel
// allows it; returns the path in force). Reads still pending finish first.
ReadPath forceReadPath(ReadPath path);

// Starts a read of `count` bytes at `offset` for the overlapped handle `file`, whose
// descriptor is `fd`. Returns ERROR_IO_PENDING when the read is queued: queued reads go
// to the kernel together, in one system call, when GetOverlappedResult is first called
// (or the queue is full). Otherwise the read is over: ERROR_SUCCESS, ERROR_HANDLE_EOF or
// the failure's code. Either way `overlapped` carries the outcome for finishRead.
DWORD startRead(HANDLE file, int fd, void* buffer, DWORD count, std::uint64_t offset, OVERLAPPED* overlapped);

// The outcome of the read `overlapped` carries, waiting for it when `wait` is set:
// ERROR_SUCCESS with the bytes read, ERROR_HANDLE_EOF, ERROR_IO_INCOMPLETE (still
// running, not waited for), ERROR_INVALID_PARAMETER (no read of this process), or the
// read's failure (with the bytes it read before it).
DWORD finishRead(OVERLAPPED* overlapped, bool wait, DWORD& bytes);

// Waits for every read still running on `file`, before its descriptor is closed.
void drainReads(HANDLE file);

// The handle table's part: sets the event of a read that finished (an event closed
// meanwhile is left alone).
void signalEvent(HANDLE event);

}  // namespace quellor::posix

#endif
