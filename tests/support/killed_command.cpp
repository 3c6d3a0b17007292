#include "tests/support/killed_command.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/undo/undo_record.h"
#include "tests/support/run_process.h"

namespace quellor::test {

namespace fs = std::filesystem;

void StateHome::SetUp() {
    dir_ = std::make_unique<TempDir>();
    ::setenv("XDG_STATE_HOME", dir_->path().c_str(), 1);
}

fs::path StateHome::undoFolder() { return fs::path(std::getenv("XDG_STATE_HOME")) / "quellor" / "undo"; }

std::vector<fs::path> StateHome::records() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(undoFolder(), ec)) found.push_back(entry.path());
    return found;
}

void StateHome::clearRecords() {
    for (const fs::path& record : records()) fs::remove(record);
}

// As undo reads it: the body's state, then the last intact seal's.
std::string recordState(const fs::path& record) {
    UndoRecord decoded;
    if (!decodeUndoRecord(readAll(record.string()), decoded).empty()) return "unreadable";
    switch (decoded.state) {
        case UndoState::Prepared: return "prepared";
        case UndoState::Complete: return "complete";
        case UndoState::Undoing: return "undoing";
    }
    return "unknown";
}

namespace {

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

}  // namespace

void KilledCommand::reset() const {
    writeAll(target_, original_);
    StateHome::clearRecords();
}

std::string KilledCommand::check(bool killed, const std::string& label) const {
    const Bytes now = readAll(target_);
    const std::string file = now == original_ ? "file as before" : now == done_ ? "file changed" : "file part changed";
    std::string record = "no record";
    for (const fs::path& path : StateHome::records()) {
        if (path.extension() == ".undo") record = "record " + recordState(path);
    }
    const std::string moment = (killed ? "killed, " : "finished, ") + record + ", " + file;
    if (record == "no record") {
        EXPECT_EQ(now, original_) << label << ": " << moment;
    } else {
        const auto undo = runProcess({cli_, "undo", target_});
        EXPECT_EQ(undo.exitCode, 0) << label << ": " << moment << "\n" << undo.out;
        EXPECT_EQ(readAll(target_), original_) << label << ": " << moment;
    }
    return moment;
}

Moments KilledCommand::atEveryFileCall() const {
    Moments reached;
    if (runProcess({"strace", "-V"}).exitCode != 0) {
        ADD_FAILURE() << "strace is missing (scripts/packages-test.txt)";
        return reached;
    }
    // LeakSanitizer cannot run under a tracer; the sanitizer build's quellor-cli would
    // fail at its exit for that alone.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", ((asan != nullptr ? std::string(asan) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
    TempDir traces;
    reset();
    fs::remove_all(StateHome::undoFolder());  // the folders are made too
    const std::string trace = traces.file("calls");
    std::vector<std::string> traced = {"strace", "-qq", "-o", trace};
    traced.insert(traced.end(), argv_.begin(), argv_.end());
    EXPECT_EQ(runProcess(traced).exitCode, 0);
    std::map<std::string, int> calls;
    const Bytes log = readAll(trace);
    std::istringstream lines(std::string(log.begin(), log.end()));
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('('));
        for (const char* kind : {"openat", "pread64", "pwrite64", "fallocate", "ftruncate", "fsync", "fdatasync",
                                 "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "close"}) {
            if (name == kind) ++calls[name];
        }
    }
    EXPECT_EQ(readAll(target_), done_) << "the run traced";
    for (const auto& [call, count] : calls) {
        for (int nth = 1; nth <= count; ++nth) {
            reset();
            if (nth == 1) fs::remove_all(StateHome::undoFolder());
            std::vector<std::string> argv = {"strace", "-qq", "-o", "/dev/null", "-e",
                                             "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(nth)};
            argv.insert(argv.end(), argv_.begin(), argv_.end());
            const pid_t pid = start(argv);
            int status = 0;
            ::waitpid(pid, &status, 0);
            // strace ends as its child did; a child killed makes strace end by the same signal.
            const bool killed = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            ++reached[check(killed, call + " #" + std::to_string(nth))];
        }
    }
    return reached;
}

Moments KilledCommand::atRandomMoments(int rounds) const {
    reset();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(runProcess(argv_).exitCode, 0);
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count();

    std::random_device seeder;
    const unsigned seed = seeder();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, whole);
    Moments reached;
    for (int round = 0; round < rounds; ++round) {
        reset();
        const pid_t pid = start(argv_);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const bool killed = WIFSIGNALED(status);
        ++reached[check(killed, "seed " + std::to_string(seed) + " round " + std::to_string(round))];
    }
    print("moments reached (seed " + std::to_string(seed) + ", a whole run " + std::to_string(whole) + " us):", reached);
    StateHome::clearRecords();
    return reached;
}

void KilledCommand::print(const std::string& title, const Moments& reached) {
    std::cout << title << "\n";
    for (const auto& [moment, count] : reached) std::cout << "  " << count << "  " << moment << "\n";
}

}  // namespace quellor::test
