// Overlapped reads on POSIX: queued into one io_uring shared by the process and handed to
// the kernel together, so that a batch of small reads costs one system call; one pread
// each where io_uring is refused. Windows completes a cached read at once or later, and
// the caller cannot tell which before it asks: both paths keep that promise.

#include "platform/win32/src/overlapped_reads.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <liburing.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/win32/src/posix_error.h"

namespace quellor::posix {

namespace {

// What OVERLAPPED::Internal holds, as on Windows a status: pending, success, the end of
// the file, or (with the customer bit) a failure carrying its Win32 code. InternalHigh
// holds the bytes read once the read is over, and its slot (plus one) while it runs.
constexpr ULONG_PTR kPending = 0x103;
constexpr ULONG_PTR kSuccess = 0;
constexpr ULONG_PTR kEndOfFile = 0xC0000011;
constexpr ULONG_PTR kFailure = 0xE0000000;

ULONG_PTR failure(DWORD code) { return kFailure | code; }

DWORD codeOf(ULONG_PTR status) {
    if (status == kSuccess) return ERROR_SUCCESS;
    if (status == kEndOfFile) return ERROR_HANDLE_EOF;
    return static_cast<DWORD>(status & ~kFailure);
}

constexpr unsigned kRingEntries = 128;
// A file read this many times through the ring is registered with it, as a fixed file:
// its reads then skip looking the descriptor up and counting its file's references in
// the kernel, a fair part of a small read. Files read a few times (a card's clips) are
// never registered, and never pay the two calls that registering and dropping cost.
constexpr std::uint32_t kFixAfterReads = 256;
constexpr unsigned kFixedFiles = 8;
constexpr int kNotFixed = -1;

// One read started and not yet over.
struct Read {
    OVERLAPPED* overlapped = nullptr;  // null: a free slot
    HANDLE file = nullptr;
    int fd = -1;
    std::uint8_t* buffer = nullptr;
    DWORD count = 0;
    DWORD done = 0;
    std::uint64_t offset = 0;
    int fixed = kNotFixed;  // the file's place among the ring's fixed files
};

// A file whose reads went through the ring, and whether it is fixed there.
struct RingFile {
    HANDLE file = nullptr;
    int fd = -1;
    std::uint32_t reads = 0;
    int fixed = kNotFixed;
};

// Reads the whole count at offset, or up to the end of the file.
ULONG_PTR preadAll(int fd, std::uint8_t* buffer, DWORD count, std::uint64_t offset, DWORD& done) {
    done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(win32ErrorFromErrno(errno, nullptr));
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    return done == 0 && count > 0 ? kEndOfFile : kSuccess;
}

class Reads {
public:
    Reads() { ::pthread_atfork(&Reads::beforeFork, &Reads::afterForkInParent, &Reads::afterForkInChild); }

    static Reads& instance() {
        static Reads reads;
        return reads;
    }

    ReadPath path() {
        std::lock_guard lock(mutex_);
        return decided();
    }

    ReadPath force(ReadPath path) {
        std::lock_guard lock(mutex_);
        decided();
        while (running_ > 0) collect(true);
        if (path == ReadPath::Pread) closeRing();
        if (path == ReadPath::Ring && path_ != ReadPath::Ring) openRing();
        return *path_;
    }

    DWORD start(HANDLE file, int fd, void* buffer, DWORD count, std::uint64_t offset, OVERLAPPED* overlapped) {
        std::lock_guard lock(mutex_);
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        if (decided() == ReadPath::Pread || count == 0) {
            DWORD done = 0;
            const ULONG_PTR status = preadAll(fd, bytes, count, offset, done);
            finish(overlapped, status, done);
            return codeOf(status);
        }
        std::size_t slot = 0;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            slot = reads_.size();
            reads_.emplace_back();
        }
        reads_[slot] = {overlapped, file, fd, bytes, count, 0, offset, fixedPlace(file, fd)};
        ++running_;
        overlapped->Internal = kPending;
        overlapped->InternalHigh = slot + 1;
        queue(slot);
        // Where the kernel refused the ring just now, the read ran at once.
        return overlapped->Internal == kPending ? ERROR_IO_PENDING : codeOf(overlapped->Internal);
    }

    DWORD finishRead(OVERLAPPED* overlapped, bool wait, DWORD& bytes) {
        std::lock_guard lock(mutex_);
        bytes = 0;
        if (overlapped->Internal == kPending) {
            const std::size_t slot = overlapped->InternalHigh - 1;
            if (slot >= reads_.size() || reads_[slot].overlapped != overlapped) return ERROR_INVALID_PARAMETER;
            collect(false);
            while (overlapped->Internal == kPending) {
                if (!wait) return ERROR_IO_INCOMPLETE;
                collect(true);
            }
        }
        bytes = static_cast<DWORD>(overlapped->InternalHigh);
        return codeOf(overlapped->Internal);
    }

    void drain(HANDLE file) {
        std::lock_guard lock(mutex_);
        auto runningOn = [&] {
            for (const Read& read : reads_) {
                if (read.overlapped != nullptr && read.file == file) return true;
            }
            return false;
        };
        while (running_ > 0 && runningOn()) collect(true);
        // The descriptor is closed next, and its number may come back for another file:
        // the ring must not go on reading this one through it.
        forget(file);
    }

private:
    ReadPath decided() {
        if (!path_) {
            const char* setting = std::getenv("QUELLOR_IO_URING");
            if (setting != nullptr && std::strcmp(setting, "0") == 0) {
                path_ = ReadPath::Pread;
            } else {
                openRing();
            }
        }
        return *path_;
    }

    void openRing() {
        path_ = ReadPath::Pread;
        if (::io_uring_queue_init(kRingEntries, &ring_, 0) < 0) return;
        // IORING_OP_READ came with Linux 5.6; an older kernel sets up a ring without it.
        io_uring_probe* probe = ::io_uring_get_probe_ring(&ring_);
        const bool reads = probe != nullptr && ::io_uring_opcode_supported(probe, IORING_OP_READ);
        if (probe != nullptr) ::io_uring_free_probe(probe);
        if (!reads) {
            ::io_uring_queue_exit(&ring_);
            return;
        }
        ringOpen_ = true;
        path_ = ReadPath::Ring;
    }

    void closeRing() {
        if (ringOpen_) ::io_uring_queue_exit(&ring_);  // its fixed files with it
        ringOpen_ = false;
        path_ = ReadPath::Pread;
        ringFiles_.clear();
        fixedTable_ = false;
        fixing_ = true;
    }

    // Where the file's reads find it among the ring's fixed files: counted here, and
    // registered there once it has been read often enough.
    int fixedPlace(HANDLE file, int fd) {
        auto it = std::find_if(ringFiles_.begin(), ringFiles_.end(),
                               [&](const RingFile& f) { return f.file == file && f.fd == fd; });
        if (it == ringFiles_.end()) {
            ringFiles_.push_back({file, fd});
            it = ringFiles_.end() - 1;
        }
        if (it->fixed == kNotFixed && ++it->reads >= kFixAfterReads && fixing_) it->fixed = fix(fd);
        return it->fixed;
    }

    // A place in the ring's table for fd, or kNotFixed (the table full, or refused: a
    // kernel before 5.19 has no table to fill in later, and then none is asked again).
    int fix(int fd) {
        if (!fixedTable_) {
            if (::io_uring_register_files_sparse(&ring_, kFixedFiles) < 0) {
                fixing_ = false;
                return kNotFixed;
            }
            fixedTable_ = true;
        }
        for (int place = 0; place < static_cast<int>(kFixedFiles); ++place) {
            const bool taken = std::any_of(ringFiles_.begin(), ringFiles_.end(),
                                           [&](const RingFile& f) { return f.fixed == place; });
            if (taken) continue;
            if (::io_uring_register_files_update(&ring_, static_cast<unsigned>(place), &fd, 1) != 1) {
                fixing_ = false;
                return kNotFixed;
            }
            return place;
        }
        return kNotFixed;
    }

    // Drops the file's place among the fixed files. Were that refused, the ring would
    // keep reading the old file where a new one takes the number: no file is fixed
    // there again, and reads go by descriptor, which is always right.
    void forget(HANDLE file) {
        for (auto it = ringFiles_.begin(); it != ringFiles_.end();) {
            if (it->file != file) {
                ++it;
                continue;
            }
            if (it->fixed != kNotFixed && ringOpen_) {
                int none = -1;
                if (::io_uring_register_files_update(&ring_, static_cast<unsigned>(it->fixed), &none, 1) != 1) {
                    fixing_ = false;  // the place stays the old file's: never handed out again
                }
            }
            it = ringFiles_.erase(it);
        }
    }

    void queue(std::size_t slot) {
        io_uring_sqe* sqe = ::io_uring_get_sqe(&ring_);
        while (sqe == nullptr) {  // the queue is full: hand it over, or wait for room
            if (!unsubmitted_.empty()) submit();
            else reap(true);
            if (path_ != ReadPath::Ring) {
                runWithoutRing(slot);
                return;
            }
            sqe = ::io_uring_get_sqe(&ring_);
        }
        Read& read = reads_[slot];
        if (read.fixed != kNotFixed) {
            ::io_uring_prep_read(sqe, read.fixed, read.buffer + read.done, read.count - read.done, read.offset + read.done);
            sqe->flags |= IOSQE_FIXED_FILE;
        } else {
            ::io_uring_prep_read(sqe, read.fd, read.buffer + read.done, read.count - read.done, read.offset + read.done);
        }
        ::io_uring_sqe_set_data64(sqe, slot);
        unsubmitted_.push_back(slot);
    }

    // Hands the queued requests to the kernel. Where it refuses them, what it already
    // holds is waited for, and every read left runs with pread, as all do from then on.
    void submit() {
        while (!unsubmitted_.empty()) {
            const int submitted = ::io_uring_submit(&ring_);
            if (submitted > 0) {
                const auto taken = std::min<std::size_t>(unsubmitted_.size(), static_cast<std::size_t>(submitted));
                unsubmitted_.erase(unsubmitted_.begin(), unsubmitted_.begin() + static_cast<std::ptrdiff_t>(taken));
                continue;
            }
            if (submitted == -EINTR) continue;
            const bool inKernel = running_ > unsubmitted_.size();
            if ((submitted == -EAGAIN || submitted == -EBUSY) && inKernel) {
                reap(true);  // room comes back as requests finish
                continue;
            }
            std::vector<std::size_t> left;
            left.swap(unsubmitted_);
            while (ringOpen_ && running_ > left.size()) reap(true);
            closeRing();  // drops the requests it never took
            for (std::size_t slot : left) {
                if (reads_[slot].overlapped != nullptr) runWithoutRing(slot);
            }
            return;
        }
    }

    void runWithoutRing(std::size_t slot) {
        Read& read = reads_[slot];
        DWORD done = 0;
        const ULONG_PTR status = preadAll(read.fd, read.buffer + read.done, read.count - read.done,
                                          read.offset + read.done, done);
        read.done += done;
        complete(slot, read.done > 0 && status == kEndOfFile ? kSuccess : status);
    }

    // Submits what is queued and takes in what has finished; with `wait`, at least one.
    void collect(bool wait) {
        if (path_ != ReadPath::Ring) return;
        submit();
        if (path_ != ReadPath::Ring || running_ == 0) return;
        reap(wait);
    }

    void reap(bool wait) {
        io_uring_cqe* cqe = nullptr;
        if (wait) {
            int result;
            while ((result = ::io_uring_wait_cqe(&ring_, &cqe)) == -EINTR) {
            }
            if (result < 0) {
                failEverything(failure(win32ErrorFromErrno(-result, nullptr)));
                return;
            }
        }
        std::vector<std::size_t> again;
        while (::io_uring_peek_cqe(&ring_, &cqe) == 0 && cqe != nullptr) {
            const auto slot = static_cast<std::size_t>(::io_uring_cqe_get_data64(cqe));
            const int result = cqe->res;
            ::io_uring_cqe_seen(&ring_, cqe);
            if (slot >= reads_.size() || reads_[slot].overlapped == nullptr) continue;
            Read& read = reads_[slot];
            if (result == -EINTR || result == -EAGAIN) {
                again.push_back(slot);
            } else if (result < 0) {
                complete(slot, failure(win32ErrorFromErrno(-result, nullptr)));
            } else if (result == 0) {
                complete(slot, read.done == 0 ? kEndOfFile : kSuccess);
            } else {
                read.done += static_cast<DWORD>(result);
                if (read.done < read.count) again.push_back(slot);  // a short read goes on where it stopped
                else complete(slot, kSuccess);
            }
        }
        for (std::size_t slot : again) {
            if (path_ == ReadPath::Ring) queue(slot);
            else runWithoutRing(slot);
        }
    }

    // The ring itself failed: nothing it holds will come back.
    void failEverything(ULONG_PTR status) {
        for (std::size_t slot = 0; slot < reads_.size(); ++slot) {
            if (reads_[slot].overlapped != nullptr) complete(slot, status);
        }
        unsubmitted_.clear();
        closeRing();
    }

    void complete(std::size_t slot, ULONG_PTR status) {
        Read& read = reads_[slot];
        finish(read.overlapped, status, read.done);
        read = Read{};
        free_.push_back(slot);
        --running_;
    }

    static void finish(OVERLAPPED* overlapped, ULONG_PTR status, DWORD done) {
        overlapped->InternalHigh = done;
        overlapped->Internal = status;
        if (overlapped->hEvent != nullptr) signalEvent(overlapped->hEvent);
    }

    // A forked child gets a copy of the ring's memory that still names the parent's
    // ring: it drops the copy and the parent's reads, and makes its own at its first read.
    static void beforeFork() { instance().mutex_.lock(); }
    static void afterForkInParent() { instance().mutex_.unlock(); }
    static void afterForkInChild() {
        Reads& reads = instance();
        if (reads.ringOpen_) ::io_uring_queue_exit(&reads.ring_);
        reads.ringOpen_ = false;
        reads.path_.reset();
        reads.reads_.clear();
        reads.free_.clear();
        reads.unsubmitted_.clear();
        reads.running_ = 0;
        reads.ringFiles_.clear();
        reads.fixedTable_ = false;
        reads.fixing_ = true;
        reads.mutex_.unlock();
    }

    std::mutex mutex_;
    std::optional<ReadPath> path_;
    io_uring ring_{};
    bool ringOpen_ = false;
    std::vector<Read> reads_;
    std::vector<std::size_t> free_;
    std::vector<std::size_t> unsubmitted_;  // reads whose requests wait to go to the kernel, in order
    std::size_t running_ = 0;               // reads started and not over
    std::vector<RingFile> ringFiles_;       // files read through the ring and not yet closed
    bool fixedTable_ = false;               // the ring has a table of fixed files
    bool fixing_ = true;                    // files may still be fixed there
};

}  // namespace

ReadPath readPath() { return Reads::instance().path(); }

ReadPath forceReadPath(ReadPath path) { return Reads::instance().force(path); }

DWORD startRead(HANDLE file, int fd, void* buffer, DWORD count, std::uint64_t offset, OVERLAPPED* overlapped) {
    return Reads::instance().start(file, fd, buffer, count, offset, overlapped);
}

DWORD finishRead(OVERLAPPED* overlapped, bool wait, DWORD& bytes) {
    return Reads::instance().finishRead(overlapped, wait, bytes);
}

void drainReads(HANDLE file) { Reads::instance().drain(file); }

}  // namespace quellor::posix
