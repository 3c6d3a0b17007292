// A quellor-cli command that changes one file, killed (SIGKILL) at chosen moments: on
// entering each of its file calls in turn (strace delivers the signal), or after random
// delays. After each kill the file must be as before, or undo must make it so, byte for
// byte. Shared by the tests of copy, repair and copy --repair.
#ifndef QUELLOR_TESTS_SUPPORT_KILLED_COMMAND_H
#define QUELLOR_TESTS_SUPPORT_KILLED_COMMAND_H

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace quellor::test {

// Keeps every quellor-cli a test program starts to a state folder of its own
// ($XDG_STATE_HOME), never the home folder of whoever runs the suite.
class StateHome : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override { dir_.reset(); }
    static std::filesystem::path undoFolder();
    static std::vector<std::filesystem::path> records();
    static void clearRecords();

private:
    std::unique_ptr<TempDir> dir_;
};

// The state a record's bytes say it is in: "prepared", "complete", "undoing".
std::string recordState(const std::filesystem::path& record);

// Moments reached (e.g. "killed, record prepared, file as before") and how often.
using Moments = std::map<std::string, int>;

class KilledCommand {
public:
    // `argv` changes the file at `target` from `original` to `done`; `cli` undoes it.
    KilledCommand(std::string cli, std::vector<std::string> argv, std::string target, Bytes original, Bytes done)
        : cli_(std::move(cli)), argv_(std::move(argv)), target_(std::move(target)), original_(std::move(original)),
          done_(std::move(done)) {}

    // Killed on entering each call that touches a file or a folder, every one in turn.
    Moments atEveryFileCall() const;
    // Killed after random delays up to the time a whole run takes; the seed is printed.
    Moments atRandomMoments(int rounds) const;

    static void print(const std::string& title, const Moments& reached);

private:
    void reset() const;
    // The file as before, or undo makes it so; returns the moment reached.
    std::string check(bool killed, const std::string& label) const;

    std::string cli_;
    std::vector<std::string> argv_;
    std::string target_;
    Bytes original_, done_;
};

}  // namespace quellor::test

#endif
