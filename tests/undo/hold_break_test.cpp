// The hold on a file against another program, on the real kernel: a write lease, which
// another program's open breaks and the kernel takes away once the lease break time has
// passed. These tests lower that time (/proc/sys/fs/lease-break-time, one setting for
// the whole machine, put back after each) and so need root; CTest runs them one at a
// time under their own resource lock. The numbers are those of the rules in
// engine/undo/apply_plan.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include "tests/support/avi_builder.h"
#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

using test::Bytes;
using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);
const char* const kBreakTime = "/proc/sys/fs/lease-break-time";

// The lease break time lowered to one second while it lives, then put back.
class ShortLeaseBreak {
public:
    ShortLeaseBreak() {
        std::ifstream in(kBreakTime);
        if (!(in >> saved_) || ::geteuid() != 0) return;
        set_ = write("1");
    }
    ~ShortLeaseBreak() {
        if (set_) write(std::to_string(saved_));
    }
    bool set() const { return set_; }

private:
    static bool write(const std::string& value) {
        std::ofstream out(kBreakTime);
        out << value << "\n";
        out.close();
        return !out.fail();
    }
    long saved_ = 0;
    bool set_ = false;
};

// Until a process holds the file, as /proc/locks shows (reading it opens nothing of the file).
bool waitForHold(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (int i = 0; i < 50000; ++i) {
        std::ifstream locks("/proc/locks");
        const std::string text((std::istreambuf_iterator<char>(locks)), std::istreambuf_iterator<char>());
        if (text.find(inode) != std::string::npos && text.find("LEASE") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

// Runs `body` in a child process and waits for it.
void inChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

DWORD writeAt(HANDLE file, std::uint64_t at, const Bytes& bytes) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &where) ? ERROR_SUCCESS : GetLastError();
}

// Rule 1 in the file layer: a write goes on while the other program is still held off
// (it waits, or gave up), or once it has gone leaving the file as the handle left it;
// it fails, changing nothing, once another program got in and changed the file.
TEST(HoldBreakTest, AWriteStopsOnceAnotherProgramGotInAndNotBefore) {
    const ShortLeaseBreak lowered;
    if (!lowered.set()) GTEST_SKIP() << "lowering " << kBreakTime << " needs root";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> other;  // what another program does meanwhile
        bool waitPastTheBreak;                          // the holder's next write comes after the break time
        DWORD expected;
        std::size_t appended;
    };
    const Case cases[] = {
        {"an open that gave up at once, then a write straight after", [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
             if (fd >= 0) ::close(fd);
         }, false, ERROR_SUCCESS, 0},
        {"an open that gave up, the next write past the break time", [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
             if (fd >= 0) ::close(fd);
         }, true, ERROR_SUCCESS, 0},
        {"a reader that waited out the break and left", [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_RDONLY);
             char byte;
             (void)!::read(fd, &byte, 1);
             ::close(fd);
         }, false, ERROR_SUCCESS, 0},
        {"an appender that waited out the break and appended", [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
             const std::string bytes(1000, 'x');
             (void)!::write(fd, bytes.data(), bytes.size());
             ::close(fd);
         }, false, ERROR_LOCK_VIOLATION, 1000},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const Bytes original = test::aviLike(5000, 380, 1, 1);
        const std::string path = dir.write("clip.avi", original);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.name;
        ASSERT_EQ(writeAt(file, 0, {'R', 'I', 'F', 'F'}), ERROR_SUCCESS) << c.name;
        inChild([&] { c.other(path); });
        if (c.waitPastTheBreak) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        EXPECT_EQ(writeAt(file, 8, {'A', 'V', 'I', ' '}), c.expected) << c.name;
        LARGE_INTEGER end{};
        end.QuadPart = 4000;
        ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
        EXPECT_EQ(SetEndOfFile(file) ? ERROR_SUCCESS : GetLastError(), c.expected) << c.name << ": the length too";
        if (c.expected != ERROR_SUCCESS) {
            EXPECT_EQ(writeAt(file, 8, {'A', 'V', 'I', ' '}), c.expected) << c.name << ": for good";
        }
        EXPECT_TRUE(CloseHandle(file));
        const Bytes now = test::readAll(path);
        if (c.expected == ERROR_SUCCESS) {
            EXPECT_EQ(now.size(), 4000u) << c.name;
        } else {
            ASSERT_EQ(now.size(), original.size() + c.appended) << c.name << ": the other program's bytes stay";
            EXPECT_EQ(Bytes(now.begin() + 8, now.begin() + 12), Bytes(original.begin() + 8, original.begin() + 12))
                << c.name << ": nothing written once the hold was lost";
        }
    }
}

Bytes neverClosed(std::size_t frames) {
    const test::BuiltAvi built = test::AviBuilder().video().audio().interleaved(frames, {1000, 640}).withoutIdx1().build();
    Bytes bytes = built.bytes();
    test::putU32(bytes, 4, 0);
    test::putU32(bytes, built.layout.moviOffsets[0] + 4, 4);
    return bytes;
}

// Rule 1 through the commands: repair, then undo, stalled by a slow flush of their
// record (strace holds the first fsync back three seconds) while another program waits
// out the break and appends 1,000 bytes. Each stops before writing over them.
TEST(HoldBreakTest, ARepairOrAnUndoStalledPastTheBreakNeverWritesOverAnotherProgramsBytes) {
    if (runProcess({"strace", "-V"}).exitCode != 0) GTEST_SKIP() << "strace is missing (scripts/packages-build.txt)";
    const ShortLeaseBreak lowered;
    if (!lowered.set()) GTEST_SKIP() << "lowering " << kBreakTime << " needs root";
    test::StateHome::clearRecords();
    test::TempDir dir;
    const Bytes original = neverClosed(60);
    const std::string file = dir.write("clip.avi", original);
    const auto repaired = runProcess({kCli, "repair", file});
    ASSERT_EQ(repaired.exitCode, 0) << repaired.out << repaired.err;
    const Bytes afterRepair = test::readAll(file);
    ASSERT_EQ(test::StateHome::records().size(), 1u);
    const Bytes appended(1000, ' ');
    struct Case {
        const char* name;
        std::vector<std::string> command;
        Bytes before;
        std::string line;
        std::string recordAfter;
    };
    const Case cases[] = {
        {"undo", {kCli, "undo", file}, afterRepair,
         "   Refused: the file changed while its undo record was being marked (another program had it). Nothing was "
         "changed.\n", "complete"},
        {"repair", {kCli, "repair", file}, original,
         "   Refused: the file changed while its undo record was written (another program had it). Nothing was "
         "changed.\n", "none"},
    };
    for (const Case& c : cases) {
        if (std::string(c.name) == "repair") {
            test::StateHome::clearRecords();
            test::writeAll(file, original);
        }
        std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                         "inject=fsync:delay_exit=3000000:when=1"};
        argv.insert(argv.end(), c.command.begin(), c.command.end());
        test::ProcessResult run;
        std::thread stalled([&] { run = runProcess(argv); });
        const bool held = waitForHold(file);
        const auto append = runProcess({"sh", "-c", "printf '%1000s' '' >> \"$0\"", file});
        stalled.join();
        ASSERT_TRUE(held) << c.name << ": never seen holding the file\n" << run.out << run.err;
        EXPECT_EQ(append.exitCode, 0) << append.err;
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << c.name << "\n" << run.out;
        Bytes expected = c.before;
        expected.insert(expected.end(), appended.begin(), appended.end());
        EXPECT_EQ(test::readAll(file), expected) << c.name << ": the other program's bytes where it put them, ours not";
        const auto records = test::StateHome::records();
        EXPECT_EQ(records.empty() ? std::string("none") : test::recordState(records.front()), c.recordAfter) << c.name;
    }
    test::StateHome::clearRecords();
}

}  // namespace
}  // namespace quellor
