// quellor-cli copy and undo as processes: the records they keep, the folder they keep
// them in, and copies killed at any moment.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;

const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);

std::vector<fs::path> records() { return test::StateHome::records(); }
void clearRecords() { test::StateHome::clearRecords(); }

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
    // Standard error holds the fit check's lines alone (these targets hold no AVI data).
    for (std::size_t at = 0; at < copy.err.size(); at = copy.err.find('\n', at) + 1) {
        EXPECT_EQ(copy.err.compare(at, 22, "quellor-cli: check of "), 0) << copy.err;
    }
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
                            "was written to after the change). Nothing was changed.\n   undo --force would write the " +
                            "4680 recorded bytes over what is there now, and nothing else.\n");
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

// A copy of a 64 KiB header, killed at chosen moments.
test::KilledCommand killedCopy(const test::TempDir& dir) {
    const std::string source = dir.write("good.avi", test::aviLike(65536 + 8192, 65520, 5000, 9));
    const Bytes original = test::aviLike(65536 + 8192, 65520, 7000, 1);
    Bytes copied = original;
    const Bytes header = test::readAll(source);
    std::copy(header.begin(), header.begin() + 65536, copied.begin());
    const std::string target = dir.file("t.avi");
    return test::KilledCommand(kCli, {kCli, "copy", source, target}, target, original, copied);
}

// Killed on entering each call that touches a file or a folder, every one in turn
// (strace delivers the signal): every phase of the copy and of its record is met.
TEST(UndoCliTest, CopyKilledAtEveryFileCallIsUndoneByteForByte) {
    if (runProcess({"strace", "-V"}).exitCode != 0) GTEST_SKIP() << "strace is missing (scripts/packages-build.txt)";
    test::TempDir dir;
    const test::Moments reached = killedCopy(dir).atEveryFileCall();
    test::KilledCommand::print("moments reached, killed at each file call in turn:", reached);
    for (const char* phase : {"killed, no record, file as before", "killed, record prepared, file as before",
                              "killed, record prepared, file changed", "killed, record complete, file changed"}) {
        EXPECT_EQ(reached.count(phase), 1u) << "never killed at: " << phase;
    }
}

// Killed after a random delay, as a power cut or a closed terminal would: the moments
// met are printed with the seed.
TEST(UndoCliTest, CopyKilledAtRandomMomentsIsUndoneByteForByte) {
    test::TempDir dir;
    killedCopy(dir).atRandomMoments(60);
}

}  // namespace
}  // namespace quellor
