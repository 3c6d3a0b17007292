// Overlapped reads through the platform's own file functions: batches of reads in flight
// together over a real file, each read's outcome as Windows gives it. On POSIX the same
// cases run through io_uring and through pread (forced, as where the kernel refuses
// io_uring); the Windows build runs them on the real kernel32, under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32/src/overlapped_reads.h"
#endif

#include "tests/support/test_support.h"

namespace quellor {
namespace {

using test::Bytes;

constexpr std::uint64_t kSize = (std::uint64_t{1} << 20) + 123;

Bytes pattern() {
    Bytes bytes(kSize);
    std::uint32_t x = 2463534242u;
    for (std::uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

// One read of a batch, and what it is to give.
struct Read {
    std::uint64_t offset;
    DWORD count;
    DWORD code = ERROR_SUCCESS;  // its outcome
    DWORD bytes = 0;
    std::vector<std::uint8_t> buffer = {};
    OVERLAPPED at = {};
    HANDLE event = nullptr;
};

// What the read would give, from the file's bytes.
void expect(Read& read) {
    const std::uint64_t left = read.offset < kSize ? kSize - read.offset : 0;
    read.bytes = static_cast<DWORD>(std::min<std::uint64_t>(read.count, left));
    read.code = read.count > 0 && left == 0 ? ERROR_HANDLE_EOF : ERROR_SUCCESS;
}

class OverlappedReadsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
#ifndef _WIN32
        const bool ring = std::string(GetParam()) == "io_uring";
        const posix::ReadPath path = posix::forceReadPath(ring ? posix::ReadPath::Ring : posix::ReadPath::Pread);
        if (ring && path != posix::ReadPath::Ring) GTEST_SKIP() << "this kernel refuses io_uring";
#endif
        path_ = dir_.write("clip.avi", bytes_);
        file_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(file_, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override {
        if (file_ != nullptr && file_ != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file_));
        }
    }

    // Starts every read, each with an event of its own.
    void start(std::vector<Read>& reads) {
        for (Read& read : reads) {
            read.buffer.assign(std::max<DWORD>(read.count, 1), 0xEE);
            read.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            ASSERT_NE(read.event, nullptr) << GetLastError();
            read.at.Offset = static_cast<DWORD>(read.offset);
            read.at.OffsetHigh = static_cast<DWORD>(read.offset >> 32);
            read.at.hEvent = read.event;
            if (ReadFile(file_, read.buffer.data(), read.count, nullptr, &read.at)) {
                read.code = ERROR_SUCCESS;
            } else {
                read.code = GetLastError();
            }
        }
    }

    // Takes each outcome, in the order given, and checks it against the file.
    void finish(std::vector<Read>& reads, const std::vector<std::size_t>& order) {
        for (std::size_t i : order) {
            Read& read = reads[i];
            const std::string label = "read of " + std::to_string(read.count) + " at " + std::to_string(read.offset);
            DWORD got = 0;
            // A read that failed as it started has nothing to wait for.
            if (read.code == ERROR_SUCCESS || read.code == ERROR_IO_PENDING) {
                read.code = GetOverlappedResult(file_, &read.at, &got, TRUE) ? ERROR_SUCCESS : GetLastError();
            }
            Read want = read;
            expect(want);
            EXPECT_EQ(read.code, want.code) << label;
            EXPECT_EQ(got, want.bytes) << label;
            if (want.bytes > 0 && got == want.bytes) {
                EXPECT_TRUE(std::equal(read.buffer.begin(), read.buffer.begin() + got, bytes_.begin() + read.offset))
                    << label;
            }
            EXPECT_TRUE(CloseHandle(read.event)) << label;
        }
    }

    test::TempDir dir_;
    Bytes bytes_ = pattern();
    std::string path_;
    HANDLE file_ = nullptr;
};

TEST_P(OverlappedReadsTest, EachReadOfABatchGetsWhatTheFileHoldsThere) {
    std::vector<Read> reads = {
        {.offset = 0, .count = 4096},
        {.offset = 300001, .count = 12},             // a chunk header, mid-file
        {.offset = 4090, .count = 12},               // across a page
        {.offset = 3 * 65536 + 5, .count = 200000},  // large
        {.offset = kSize - 7, .count = 7},           // the last bytes
        {.offset = kSize - 100, .count = 4096},      // across the end: short
        {.offset = kSize, .count = 16},              // at the end
        {.offset = kSize + 5000, .count = 16},       // past it
        {.offset = std::uint64_t{5} << 30, .count = 8},  // past it, beyond 4 GiB
        {.offset = 77, .count = 0},                  // nothing asked
    };
    start(reads);
    std::vector<std::size_t> backwards;
    for (std::size_t i = reads.size(); i-- > 0;) backwards.push_back(i);
    finish(reads, backwards);
}

TEST_P(OverlappedReadsTest, MoreReadsInFlightThanTheSystemTakesAtOnce) {
    std::vector<Read> reads;
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 1000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        reads.push_back({.offset = x % kSize, .count = 12});
    }
    start(reads);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < reads.size(); ++i) order.push_back(i);
    finish(reads, order);
}

TEST_P(OverlappedReadsTest, ABatchCanFollowABatch) {
    for (int round = 0; round < 3; ++round) {
        std::vector<Read> reads;
        for (int i = 0; i < 64; ++i) reads.push_back({.offset = static_cast<std::uint64_t>(round * 64 + i) * 4099, .count = 16});
        start(reads);
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < reads.size(); ++i) order.push_back(i);
        finish(reads, order);
    }
}

// A file read often is registered with the ring. Closed, its descriptor's number comes
// back for the next file opened: that file's reads give its own bytes, each time.
TEST_P(OverlappedReadsTest, AFileOpenedWhereAnOftenReadOneWasClosedReadsItsOwn) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("file " + std::to_string(round));
        for (int batch = 0; batch < 10; ++batch) {
            std::vector<Read> reads;
            for (int i = 0; i < 64; ++i) reads.push_back({.offset = static_cast<std::uint64_t>(batch * 64 + i) * 1601, .count = 12});
            start(reads);
            std::vector<std::size_t> order;
            for (std::size_t i = 0; i < reads.size(); ++i) order.push_back(i);
            finish(reads, order);
        }
        ASSERT_TRUE(CloseHandle(file_));
        file_ = nullptr;
        for (std::uint8_t& b : bytes_) b = static_cast<std::uint8_t>(b * 7 + 1);  // another file's bytes
        path_ = dir_.write("next" + std::to_string(round) + ".avi", bytes_);
        file_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(file_, INVALID_HANDLE_VALUE) << GetLastError();
    }
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Kernel32, OverlappedReadsTest, ::testing::Values("kernel32"));
#else
INSTANTIATE_TEST_SUITE_P(Posix, OverlappedReadsTest, ::testing::Values("io_uring", "pread"));

// What only our layer promises: misuse refused with the codes of its table, a close
// that waits for the reads still running, and each process's reads its own.
class OverlappedReadsPosixTest : public OverlappedReadsTest {};

TEST_P(OverlappedReadsPosixTest, WhatTheLayerDoesNotTakeIsRefused) {
    char byte = 0;
    DWORD count = 0;
    EXPECT_FALSE(ReadFile(file_, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "no OVERLAPPED";
    OVERLAPPED at{};
    at.hEvent = file_;
    EXPECT_FALSE(ReadFile(file_, &byte, 1, nullptr, &at));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "a file for an event";
    at.hEvent = nullptr;
    EXPECT_FALSE(WriteFile(file_, &byte, 1, nullptr, &at));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "an overlapped write";
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "a named event";
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "an auto-reset event";
    EXPECT_EQ(CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "a new file for overlapped reads";

    HANDLE plain = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(GetOverlappedResult(plain, &at, &count, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "a handle not opened for them";
    EXPECT_TRUE(CloseHandle(plain));
    OVERLAPPED never{};
    never.Internal = 0x103;  // pending, yet started by no read of this process
    EXPECT_FALSE(GetOverlappedResult(file_, &never, &count, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "a read never started";
}

TEST_P(OverlappedReadsPosixTest, CloseWaitsForTheReadsStillRunning) {
    std::vector<Read> reads;
    for (int i = 0; i < 100; ++i) reads.push_back({.offset = static_cast<std::uint64_t>(i) * 10007, .count = 64});
    start(reads);
    EXPECT_TRUE(CloseHandle(file_));
    file_ = nullptr;
    for (Read& read : reads) {
        EXPECT_TRUE(std::equal(read.buffer.begin(), read.buffer.end(), bytes_.begin() + read.offset)) << read.offset;
        EXPECT_TRUE(CloseHandle(read.event));
    }
}

// A forked child drops its copy of the parent's ring and decides its own path, here
// told by the environment to use pread; the parent's reads go on through its own.
TEST_P(OverlappedReadsPosixTest, AForkedChildReadsOnItsOwnPath) {
    std::vector<Read> before;
    for (int i = 0; i < 10; ++i) before.push_back({.offset = static_cast<std::uint64_t>(i) * 333, .count = 8});
    start(before);  // left running across the fork
    const posix::ReadPath parentPath = posix::readPath();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QUELLOR_IO_URING", "0", 1);
        int status = posix::readPath() == posix::ReadPath::Pread ? 0 : 3;
        std::vector<std::uint8_t> buffer(16);
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED at{};
        at.Offset = 1000;
        at.hEvent = event;
        DWORD got = 0;
        const bool started = ReadFile(file_, buffer.data(), 16, nullptr, &at) || GetLastError() == ERROR_IO_PENDING;
        if (!started || !GetOverlappedResult(file_, &at, &got, TRUE) || got != 16 ||
            !std::equal(buffer.begin(), buffer.end(), bytes_.begin() + 1000)) {
            status = 4;
        }
        ::_exit(status);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(posix::readPath(), parentPath);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < before.size(); ++i) order.push_back(i);
    finish(before, order);
}

INSTANTIATE_TEST_SUITE_P(Posix, OverlappedReadsPosixTest, ::testing::Values("io_uring", "pread"));
#endif

}  // namespace
}  // namespace quellor
