// FILE_FLAG_SEQUENTIAL_SCAN on POSIX: the kernel told the file is read from start to end,
// and the cache made ready ahead of the reads so that its read-ahead fills it in large
// pieces.
#ifndef QUELLOR_PLATFORM_WIN32_SRC_SEQUENTIAL_SCAN_H
#define QUELLOR_PLATFORM_WIN32_SRC_SEQUENTIAL_SCAN_H

#include <cstdint>
#include <functional>
#include <vector>

namespace quellor::posix {

// The part of the file made ready so far: [from, to).
struct ScanAhead {
    std::uint64_t from = 0, to = 0;
};

// At the open: a larger read-ahead, and pages behind the reads let go early.
void adviseSequential(int fd);

// Before a read at offset on a sequential handle, keeps the file ready a window ahead
// of it: a block of the file of which the cache holds only scattered pages (what a walk
// over chunk headers leaves behind) is let go, so that the read-ahead reads it whole
// into large pages, where otherwise it would fill the gaps between those pages one small
// page at a time, and every later read of them would cost as much again. Blocks the
// cache holds mostly or not at all, or with changes not yet written, are left alone, and
// so are those another sequential handle of the file made ready (`neighbours`, asked
// as the window moves on): that one reads them now, a part of the file read side by
// side with this one's. Without the kernel's cachestat (before Linux 6.5, or refused)
// it does nothing.
ScanAhead prepareAhead(int fd, std::uint64_t offset, ScanAhead ready,
                       const std::function<std::vector<ScanAhead>()>& neighbours);

}  // namespace quellor::posix

#endif
