// quellor-cli copy and undo as processes: the records they keep, the folder they keep
// them in, and copies killed at any moment.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EngineTestSupport.h"
#include "PosixProcess.h"

namespace quellor {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;

// Every quellor-cli these tests start keeps its records in a folder of their own, never
// in the home folder of whoever runs the suite.
class StateHome : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<test::TempDir>();
        ::setenv("XDG_STATE_HOME", dir_->path().c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }
    static fs::path undoFolder() { return fs::path(std::getenv("XDG_STATE_HOME")) / "quellor" / "undo"; }

private:
    std::unique_ptr<test::TempDir> dir_;
};
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new StateHome);

std::vector<fs::path> records() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(StateHome::undoFolder(), ec)) found.push_back(entry.path());
    return found;
}

void clearRecords() {
    for (const fs::path& record : records()) fs::remove(record);
}

TEST(UndoCliTest, CopyThenUndoGivesTheOriginalBytesAndRefusesAChangedFile) {
    clearRecords();
    test::TempDir dir;
    const std::string source = dir.write("good.avi", test::aviLike(9000, 4664, 5000, 9));
    const Bytes original1 = test::aviLike(12000, 4664, 7000, 1);
    const Bytes original2 = test::aviLike(8000, 380, 7000, 2);
    const std::string t1 = dir.write("t1.avi", original1);
    const std::string t2 = dir.write("t2.avi", original2);

    const auto copy = runProcess({kCli, "copy", source, t1, t2});
    EXPECT_EQ(copy.exitCode, 0) << copy.out << copy.err;
    EXPECT_EQ(copy.err, "");
    ASSERT_EQ(records().size(), 2u);
    for (const fs::path& record : records()) {
        EXPECT_EQ(fs::status(record).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << record << " holds the user's bytes: the owner's alone";
    }

    // t2 is written again by another program: refused until forced; t1 comes back.
    Bytes edited = test::readAll(t2);
    edited[7000] ^= 0xFF;
    test::writeAll(t2, edited);
    fs::last_write_time(t2, fs::last_write_time(t2) + std::chrono::seconds(3));
    const auto undo = runProcess({kCli, "undo", t1, t2});
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_EQ(undo.out, "Undoing \"" + t1 + "\"\n   Put back 4680 bytes in 1 range and the length of 12000 bytes.\n O.K.\n" +
                            "Undoing \"" + t2 + "\"\n   Refused: the file changed since its undo record was written (it " +
                            "was written to after the change). Nothing was changed; undo --force puts the recorded " +
                            "bytes back anyway.\n");
    EXPECT_EQ(test::readAll(t1), original1);
    EXPECT_EQ(test::readAll(t2), edited);

    const auto forced = runProcess({kCli, "undo", "--force", t2});
    EXPECT_EQ(forced.exitCode, 0) << forced.out;
    Bytes expected = original2;
    expected[7000] = edited[7000];
    EXPECT_EQ(test::readAll(t2), expected);
    EXPECT_TRUE(records().empty());

    const auto usage = runProcess({kCli, "undo"});
    EXPECT_EQ(usage.exitCode, 2);
    const auto unknown = runProcess({kCli, "undo", "--all", t1});
    EXPECT_EQ(unknown.exitCode, 2);
}

// Where no record can be kept, copy warns on standard error and writes exactly as the
// window's Copy; undo has nothing to offer.
TEST(UndoCliTest, AStateFolderThatCannotHoldRecords) {
    clearRecords();
    test::TempDir dir;
    const std::string source = dir.write("good.avi", test::aviLike(9000, 380, 5000, 9));
    const Bytes original = test::aviLike(8000, 380, 7000, 1);
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(const std::string& state)> wrap;  // the command around quellor-cli
        std::function<void(const std::string& state)> prepare;
        std::string warning;  // what standard error must hold
    };
    const std::string shell = "mount --bind \"$S\" \"$S\" && mount -o remount,bind,ro \"$S\" \"$S\" && exec \"$@\"";
    const Case cases[] = {
        {"a read-only state folder",
         [&](const std::string& state) {
             return std::vector<std::string>{"unshare", "-m", "--propagation", "private", "env", "S=" + state, "sh", "-c",
                                             shell, "sh"};
         },
         [](const std::string& state) { fs::create_directories(state + "/quellor/undo"); }, "code is 5"},
        {"a state folder others may write",
         [](const std::string&) { return std::vector<std::string>{}; },
         [](const std::string& state) {
             fs::create_directories(state + "/quellor/undo");
             fs::permissions(state + "/quellor/undo", fs::perms::all);
         },
         "is writable by other users"},
    };
    for (const Case& c : cases) {
        const std::string state = dir.file(std::string("state-") + std::to_string(&c - cases));
        c.prepare(state);
        const std::string target = dir.write("t.avi", original);
        std::vector<std::string> argv = c.wrap(state);
        for (const std::string& arg : {std::string("env"), "XDG_STATE_HOME=" + state, kCli, std::string("copy"), source, target}) {
            argv.push_back(arg);
        }
        const auto run = runProcess(argv);
        if (run.exitCode != 0 && run.err.find("unshare") != std::string::npos) GTEST_SKIP() << "no mount namespace: " << run.err;
        EXPECT_EQ(run.exitCode, 0) << c.name << run.err;
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("the copy goes on without"), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.out.substr(run.out.size() - 6), " O.K.\n") << c.name;
        // Standard output is the Copy's lines alone, as with a folder that works.
        const std::string plainTarget = dir.write("plain.avi", original);
        const auto plain = runProcess({kCli, "copy", source, plainTarget});
        std::string expected = plain.out;
        for (std::size_t at; (at = expected.find(plainTarget)) != std::string::npos;) expected.replace(at, plainTarget.size(), target);
        EXPECT_EQ(run.out, expected) << c.name;
        EXPECT_EQ(test::readAll(target), test::readAll(plainTarget)) << c.name;
        EXPECT_TRUE(fs::is_empty(state + "/quellor/undo")) << c.name;

        const auto undo = runProcess({"env", "XDG_STATE_HOME=" + state, kCli, "undo", target});
        EXPECT_EQ(undo.exitCode, 1) << c.name;
    }
    clearRecords();
}

// A process started in the background, its output thrown away.
pid_t start(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// The state a record's bytes say it is in: its fourth field, after the eight-byte mark
// and the version.
std::string recordState(const fs::path& record) {
    const Bytes bytes = test::readAll(record.string());
    if (bytes.size() < 16) return "cut short";
    switch (bytes[12]) {
        case 1: return "prepared";
        case 2: return "complete";
        case 3: return "undoing";
        default: return "unknown";
    }
}

// A copy of a 64 KiB header, killed (SIGKILL) at one moment; then the check that the
// file is as before, or that undo makes it so, byte for byte. Returns the moment reached.
class KilledCopy {
public:
    KilledCopy() {
        source_ = dir_.write("good.avi", test::aviLike(65536 + 8192, 65520, 5000, 9));
        original_ = test::aviLike(65536 + 8192, 65520, 7000, 1);
        copied_ = original_;
        const Bytes source = test::readAll(source_);
        std::copy(source.begin(), source.begin() + 65536, copied_.begin());
        target_ = dir_.file("t.avi");
    }
    std::vector<std::string> copyArgs() const { return {kCli, "copy", source_, target_}; }
    void reset() const {
        test::writeAll(target_, original_);
        clearRecords();
    }
    std::string check(int status, const std::string& label) const {
        const Bytes now = test::readAll(target_);
        const std::string file = now == original_ ? "file as before" : now == copied_ ? "file copied" : "file torn";
        std::string record = "no record";
        for (const fs::path& path : records()) {
            if (path.extension() == ".undo") record = "record " + recordState(path);
        }
        const std::string moment = (WIFEXITED(status) ? "finished, " : "killed, ") + record + ", " + file;
        if (record == "no record") {
            EXPECT_EQ(now, original_) << label << ": " << moment;
        } else {
            const auto undo = runProcess({kCli, "undo", target_});
            EXPECT_EQ(undo.exitCode, 0) << label << ": " << moment << "\n" << undo.out;
            EXPECT_EQ(test::readAll(target_), original_) << label << ": " << moment;
        }
        return moment;
    }

private:
    test::TempDir dir_;
    std::string source_, target_;
    Bytes original_, copied_;
};

void print(const std::string& title, const std::map<std::string, int>& reached) {
    std::cout << title << "\n";
    for (const auto& [moment, count] : reached) std::cout << "  " << count << "  " << moment << "\n";
}

// Killed on entering each call that touches a file or a folder, every one in turn
// (strace delivers the signal): every phase of the copy and of its record is met.
TEST(UndoCliTest, CopyKilledAtEveryFileCallIsUndoneByteForByte) {
    if (runProcess({"strace", "-V"}).exitCode != 0) GTEST_SKIP() << "strace is missing (scripts/packages-build.txt)";
    // LeakSanitizer cannot run under a tracer; the sanitizer build's quellor-cli would
    // fail at its exit for that alone.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", ((asan != nullptr ? std::string(asan) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
    const KilledCopy copy;
    test::TempDir traces;
    copy.reset();
    fs::remove_all(StateHome::undoFolder());  // the folders are made too
    const std::string trace = traces.file("calls");
    std::vector<std::string> traced = {"strace", "-qq", "-o", trace};
    for (const std::string& arg : copy.copyArgs()) traced.push_back(arg);
    ASSERT_EQ(runProcess(traced).exitCode, 0);
    std::map<std::string, int> calls;
    const Bytes log = test::readAll(trace);
    std::istringstream lines(std::string(log.begin(), log.end()));
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('('));
        for (const char* kind : {"openat", "pread64", "pwrite64", "fallocate", "ftruncate", "fsync", "fdatasync",
                                 "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "close"}) {
            if (name == kind) ++calls[name];
        }
    }
    ASSERT_GE(calls["fsync"], 4) << "the record, the folder, the file, the completed record";
    std::map<std::string, int> reached;
    for (const auto& [call, count] : calls) {
        for (int nth = 1; nth <= count; ++nth) {
            copy.reset();
            if (nth == 1) fs::remove_all(StateHome::undoFolder());
            std::vector<std::string> argv = {"strace", "-qq", "-o", "/dev/null", "-e",
                                             "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(nth)};
            for (const std::string& arg : copy.copyArgs()) argv.push_back(arg);
            const pid_t pid = start(argv);
            int status = 0;
            ::waitpid(pid, &status, 0);
            // strace ends as its child did; a child killed makes strace end by the same signal.
            const int childStatus = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : SIGKILL;
            ++reached[copy.check(childStatus, call + " #" + std::to_string(nth))];
        }
    }
    print("moments reached, killed at each file call in turn:", reached);
    for (const char* phase : {"killed, no record, file as before", "killed, record prepared, file as before",
                              "killed, record prepared, file copied", "killed, record complete, file copied"}) {
        EXPECT_EQ(reached.count(phase), 1u) << "never killed at: " << phase;
    }
}

// Killed after a random delay, as a power cut or a closed terminal would: the moments
// met are printed with the seed.
TEST(UndoCliTest, CopyKilledAtRandomMomentsIsUndoneByteForByte) {
    const KilledCopy copy;
    copy.reset();
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(runProcess(copy.copyArgs()).exitCode, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count();

    std::random_device seeder;
    const unsigned seed = seeder();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, whole);
    std::map<std::string, int> reached;
    for (int round = 0; round < 60; ++round) {
        copy.reset();
        const pid_t pid = start(copy.copyArgs());
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++reached[copy.check(status, "seed " + std::to_string(seed) + " round " + std::to_string(round))];
    }
    print("moments reached (seed " + std::to_string(seed) + ", a whole copy " + std::to_string(whole) + " us):", reached);
    clearRecords();
}

}  // namespace
}  // namespace quellor
