#include "platform/win32/src/sequential_scan.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quellor::posix {

namespace {

// The largest piece the read-ahead makes (a huge page), and how far ahead of the reads
// the file is kept ready: past the read-ahead's own reach (twice the device's setting
// once advised sequential), so that it never meets a block not yet looked at.
constexpr std::uint64_t kBlock = std::uint64_t{2} << 20;
constexpr std::uint64_t kWindow = std::uint64_t{64} << 20;
constexpr std::uint64_t kLead = std::uint64_t{32} << 20;
constexpr std::uint64_t kPage = 4096;

// cachestat(2), Linux 6.5: not in every system's headers, its number the same on every
// architecture.
constexpr long kCachestat = 451;
struct CachestatRange {
    std::uint64_t off, len;
};
struct Cachestat {
    std::uint64_t nrCache, nrDirty, nrWriteback, nrEvicted, nrRecentlyEvicted;
};

std::atomic<bool> cachestatRefused{false};

// Lets go of the block at `at` when the cache holds some of it, but scattered: fewer
// than half its pages. False when the kernel has no cachestat.
bool settleBlock(int fd, std::uint64_t at) {
    const CachestatRange range{at, kBlock};
    Cachestat held{};
    if (::syscall(kCachestat, fd, &range, &held, 0) != 0) {
        // An old kernel or a filter: nothing is ever looked at again. Any other failure
        // (a file system without a cache) concerns this file only.
        if (errno == ENOSYS || errno == EPERM) cachestatRefused = true;
        return false;
    }
    if (held.nrCache == 0 || held.nrCache * 2 >= kBlock / kPage || held.nrDirty != 0 || held.nrWriteback != 0) {
        return true;
    }
    ::posix_fadvise(fd, static_cast<off_t>(at), static_cast<off_t>(kBlock), POSIX_FADV_DONTNEED);
    return true;
}

}  // namespace

void adviseSequential(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

ScanAhead prepareAhead(int fd, std::uint64_t offset, ScanAhead ready,
                       const std::function<std::vector<ScanAhead>()>& neighbours) {
    if (cachestatRefused) return ready;
    if (offset >= ready.from && offset < ready.to && ready.to - offset >= kLead) return ready;
    const std::uint64_t base = offset - offset % kBlock;
    // A read inside the ready part goes on from its end; one elsewhere starts anew.
    std::uint64_t at = offset >= ready.from && offset < ready.to ? ready.to : base;
    const std::uint64_t end = base + kWindow;
    const std::vector<ScanAhead> others = neighbours();
    const auto theirs = [&others](std::uint64_t block) {
        for (const ScanAhead& other : others) {
            if (block >= other.from && block < other.to) return true;
        }
        return false;
    };
    for (; at < end; at += kBlock) {
        if (!theirs(at) && !settleBlock(fd, at)) break;
    }
    return {base, at};
}

}  // namespace quellor::posix
