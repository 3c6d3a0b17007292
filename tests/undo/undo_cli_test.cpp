// quellor-cli copy and undo as processes: the records they keep, the folder they keep
// them in, and copies killed at any moment.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/undo/undo_record.h"
#include "tests/support/avi_builder.h"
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
    const auto unknown = runProcess({kCli, "undo", "--every", t1});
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

// Frames of a coding the fit check does not know, which a donor of the same settings
// fits with a warning; the target's header (and the JUNK after it) zeroed.
struct Clips {
    Bytes donor, target;
};
Clips clips(std::size_t frames = 30) {
    const auto clip = [](std::size_t n) {
        return test::AviBuilder().video(320, 240, 25, "QLRT").audio().junkAfterHeader(300).interleaved(n, {1000, 640})
            .build()
            .bytes();
    };
    Clips c{clip(10), clip(frames)};
    std::fill(c.target.begin(), c.target.begin() + 600, 0);
    return c;
}

// A recording never closed (no idx1, sizes as a writer leaves them at its start): its
// repair rewrites fields and appends an index after the last chunk.
Bytes neverClosed(std::size_t frames, std::vector<std::uint32_t> sizes = {1000, 640}) {
    const test::BuiltAvi built = test::AviBuilder().video().audio().interleaved(frames, sizes).withoutIdx1().build();
    Bytes bytes = built.bytes();
    test::putU32(bytes, 4, 0);
    test::putU32(bytes, built.layout.moviOffsets[0] + 4, 4);
    return bytes;
}

// A record is found by the bytes its change wrote only for a file that can be its own:
// one of the same name, while nothing with the record's identity is at its path (a card
// attached again). A twin of the changed file (a clip rescued from its donor holds the
// donor's very bytes) never takes another file's record.
TEST(UndoCliTest, ARecordIsFoundByTheBytesItsChangeWroteOnlyForAFileThatCanBeItsOwn) {
    clearRecords();
    test::TempDir dir;
    fs::create_directory(dir.file("copies"));
    const Bytes original = neverClosed(12);
    const std::string file = dir.write("clip.avi", original);
    ASSERT_EQ(runProcess({kCli, "repair", file}).exitCode, 0);
    const Bytes repaired = test::readAll(file);
    const auto twin = [&](const std::string& path) {
        test::writeAll(path, repaired);
        fs::last_write_time(path, fs::last_write_time(file));
        return path;
    };
    const std::string noRecord = "   No undo record for this file in ";
    for (const std::string& other : {twin(dir.file("twin.avi")), twin(dir.file("copies/clip.avi"))}) {
        const auto undo = runProcess({kCli, "undo", other});
        EXPECT_EQ(undo.exitCode, 1) << other;
        EXPECT_NE(undo.out.find(noRecord), std::string::npos) << undo.out;
        EXPECT_EQ(test::readAll(other), repaired) << other;
    }
    // The changed file gone, its copy of the same name is what is left of it: found by
    // its bytes, and said so.
    fs::remove(file);
    const std::string copy = dir.file("copies/clip.avi");
    const auto undo = runProcess({kCli, "undo", copy});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_NE(undo.out.find(" was found by the bytes its change wrote alone: it was made for \"" + file + "\""),
              std::string::npos) << undo.out;
    EXPECT_EQ(test::readAll(copy), original);
    EXPECT_EQ(test::readAll(dir.file("twin.avi")), repaired);
    EXPECT_TRUE(records().empty());
}

// Hard links (or a bind mount) give one file two names: it has one record, so a copy
// through one name and a repair through the other are undone together.
TEST(UndoCliTest, OneFileHasOneHistoryWhateverNameItIsReachedBy) {
    clearRecords();
    test::TempDir dir;
    const Clips c = clips();
    const std::string donor = dir.write("good.avi", c.donor);
    const std::string first = dir.write("CLIP0001.AVI", c.target);
    const std::string second = dir.file("second-name.avi");
    fs::create_hard_link(first, second);

    EXPECT_EQ(runProcess({kCli, "copy", donor, first}).exitCode, 0);
    const auto repair = runProcess({kCli, "repair", second});
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    EXPECT_EQ(records().size(), 1u) << "one file, one record";
    const auto undo = runProcess({kCli, "undo", first});
    EXPECT_EQ(undo.exitCode, 0) << undo.out;
    EXPECT_EQ(test::readAll(second), c.target);
    EXPECT_TRUE(records().empty());
}

// A change whose record was prepared and never sealed (a power cut): every command that
// would change the file says so before anything else, names the undo, and changes
// nothing; undo then puts it back.
TEST(UndoCliTest, AnInterruptedChangeIsToldBeforeAnythingElseAndStopsEveryChange) {
    clearRecords();
    test::TempDir dir;
    const Clips c = clips();
    const std::string donor = dir.write("good.avi", c.donor);
    const std::string target = dir.write("t.avi", c.target);
    ASSERT_EQ(runProcess({kCli, "copy", "--repair", donor, target}).exitCode, 0);
    ASSERT_EQ(records().size(), 1u);
    const fs::path record = records().front();
    fs::resize_file(record, fs::file_size(record) - 40);  // its seal lost, as to a power cut
    ASSERT_EQ(test::recordState(record), "prepared");
    const Bytes changed = test::readAll(target);

    const std::string notice = "quellor-cli: \"" + target + "\": an earlier change of this file was interrupted (its " +
                               "undo record " + record.string() + " was never completed); quellor-cli undo '" + target +
                               "' puts it back first. Nothing was changed.\n";
    const std::vector<std::vector<std::string>> commands = {
        {"copy", donor, target},         {"copy", "--no-undo", donor, target},
        {"copy", "--repair", donor, target}, {"copy", "--check", donor, target},
        {"repair", target},              {"repair", "--no-undo", target},
        {"rescue", target, "--donors", donor},
    };
    for (const auto& args : commands) {
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto run = runProcess(argv);
        EXPECT_EQ(run.exitCode, 1) << args.front();
        EXPECT_EQ(run.out, "") << args.front();
        EXPECT_EQ(run.err, notice) << args.front();
        EXPECT_EQ(test::readAll(target), changed) << args.front();
    }
    const auto undo = runProcess({kCli, "undo", target});
    EXPECT_EQ(undo.exitCode, 0) << undo.out;
    EXPECT_EQ(test::readAll(target), c.target);
}

// A change without a record over a file with a complete one says so as it begins; the
// record, stale from then on, is named with undo --force by the change that meets it.
TEST(UndoCliTest, AChangeWithoutARecordSaysItLeavesTheRecordStale) {
    clearRecords();
    test::TempDir dir;
    const Clips c = clips();
    const std::string donor = dir.write("good.avi", c.donor);
    const std::string target = dir.write("t.avi", c.target);
    ASSERT_EQ(runProcess({kCli, "copy", "--repair", donor, target}).exitCode, 0);
    ASSERT_EQ(records().size(), 1u);
    const std::string record = records().front().string();

    const auto copy = runProcess({kCli, "copy", "--no-undo", donor, target});
    EXPECT_EQ(copy.exitCode, 0) << copy.out << copy.err;
    EXPECT_NE(copy.err.find("\nquellor-cli: \"" + target + "\": its undo record " + record +
                            " of an earlier change is left as it is, and no longer matches the file once this change "
                            "is made without one: undo then refuses it (undo --force puts back the bytes it holds), "
                            "and a change with a record refuses until it is used or removed.\n"),
              std::string::npos) << copy.err;
    const Bytes copied = test::readAll(target);
    const auto repair = runProcess({kCli, "repair", target});
    EXPECT_EQ(repair.exitCode, 1);
    EXPECT_NE(repair.out.find("the file changed since its undo record " + record +
                              " was written; undo --force (or removing the record) comes first. Nothing was changed."),
              std::string::npos) << repair.out;
    EXPECT_EQ(test::readAll(target), copied);
    EXPECT_EQ(runProcess({kCli, "undo", target}).exitCode, 1);
    const auto force = runProcess({kCli, "undo", "--force", target});
    EXPECT_EQ(force.exitCode, 0) << force.out;
    EXPECT_EQ(test::readAll(target), c.target);
}

// Two changes of one file at once: the second finds it held (code 32) and writes
// nothing, never a change without a record; undo takes back whatever was done.
TEST(UndoCliTest, ConcurrentChangesOfOneFileNeverGoWithoutARecord) {
    clearRecords();
    test::TempDir dir;
    const Clips c = clips(200);
    const std::string donor = dir.write("good.avi", c.donor);
    const std::string target = dir.file("t.avi");
    int held = 0;
    for (int round = 0; round < 12; ++round) {
        test::writeAll(target, c.target);
        clearRecords();
        test::ProcessResult runs[2];
        std::thread other([&] { runs[1] = runProcess({kCli, "copy", "--repair", donor, target}); });
        runs[0] = runProcess({kCli, "copy", "--repair", donor, target});
        other.join();
        for (const test::ProcessResult& run : runs) {
            EXPECT_EQ(run.err.find("interrupted"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("no undo record"), std::string::npos) << run.err;
            if (run.exitCode != 0) {
                EXPECT_NE(run.out.find("   Failed opening the file. code is 32"), std::string::npos) << run.out << run.err;
                ++held;
            }
        }
        // Each may find the other holding the file (one's check reads it while the
        // other's change holds it, and the other way round): then neither changed it.
        if (runs[0].exitCode != 0 && runs[1].exitCode != 0) {
            EXPECT_TRUE(records().empty()) << "round " << round;
            EXPECT_EQ(test::readAll(target), c.target) << "round " << round;
            continue;
        }
        ASSERT_EQ(records().size(), 1u) << "round " << round;
        EXPECT_EQ(test::recordState(records().front()), "complete") << "round " << round;
        const auto undo = runProcess({kCli, "undo", target});
        EXPECT_EQ(undo.exitCode, 0) << undo.out;
        EXPECT_EQ(test::readAll(target), c.target) << "round " << round;
    }
    std::cout << held << " of 24 commands found the file held by the other\n";
}

// Another program appends to a clip while repair holds it: the append waits for the
// repair to let go (or, where the system grants no lease, the repair refuses a file whose
// length changed; or, where the lease break time is short, as while undo_root_tests
// lower it, the repair stops once the append got in), and its bytes are never written
// over.
TEST(UndoCliTest, BytesAppendedWhileARepairHoldsTheFileAreNeverWrittenOver) {
    clearRecords();
    test::TempDir dir;
    const Bytes original = neverClosed(300000, {16, 16});
    const std::string file = dir.write("clip.avi", original);
    test::ProcessResult repair;
    std::thread repairing([&] { repair = runProcess({kCli, "repair", file}); });
    // Appended once the repair holds the file, as /proc/locks shows its lease (looking
    // there opens nothing that would be in the repair's way; the shared lock of a read
    // alone would let the append in before the repair's first read).
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    bool sawHold = false;
    for (int i = 0; i < 20000 && !sawHold; ++i) {
        std::ifstream locks("/proc/locks");
        for (std::string line; !sawHold && std::getline(locks, line);) {
            sawHold = line.find(inode) != std::string::npos && line.find("LEASE") != std::string::npos;
        }
        if (!sawHold) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const auto append = runProcess({"sh", "-c", "printf '%500s' '' >> \"$0\"", file});
    repairing.join();
    ASSERT_TRUE(sawHold) << "the repair was over before it was seen holding the file";
    EXPECT_EQ(append.exitCode, 0) << append.err;
    const Bytes now = test::readAll(file);
    ASSERT_GE(now.size(), 500u);
    EXPECT_EQ(Bytes(now.end() - 500, now.end()), Bytes(500, ' ')) << "the appended bytes are the file's last";
    const bool stopped = repair.out.find("   Another program opened the file while this change held it; the change "
                                         "stopped before its next write.") != std::string::npos;
    std::cout << (repair.exitCode == 0 ? "the append waited for the repair\n"
                  : stopped            ? "the repair stopped once the append got in\n"
                                       : "the repair refused the grown file\n");
    if (repair.exitCode == 0) {
        EXPECT_EQ(repair.out.substr(repair.out.size() - 6), " O.K.\n");
        EXPECT_GT(now.size(), original.size() + 500) << "the index went before the appended bytes";
    } else {
        EXPECT_TRUE(stopped || repair.out.find("the file's length changed since it was read") != std::string::npos)
            << repair.out;
        EXPECT_EQ(Bytes(now.begin(), now.end() - 500), original);
    }
}

// The flushes a change costs: the record, its folder entry and the file; none for the
// record's seal, and the file's alone without a record.
TEST(UndoCliTest, ACopyFlushesTheRecordItsFolderAndTheFileOnly) {
    if (runProcess({"strace", "-V"}).exitCode != 0) GTEST_SKIP() << "strace is missing (scripts/packages-test.txt)";
    clearRecords();
    test::TempDir dir;
    const std::string source = dir.write("good.avi", test::aviLike(9000, 4664, 5000, 9));
    // A first copy makes the state folder, as any first use does.
    EXPECT_EQ(runProcess({kCli, "copy", source, dir.write("first.avi", test::aviLike(9000, 4664, 7000, 1))}).exitCode, 0);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::size_t flushes;
    };
    for (const Case& c : {Case{"with a record", {}, 3}, Case{"--no-undo", {"--no-undo"}, 1}}) {
        const std::string target = dir.write("t.avi", test::aviLike(9000, 4664, 7000, 2));
        const std::string trace = dir.file("trace");
        // LeakSanitizer cannot run under ptrace; a sanitizer build's leak check is off here.
        std::vector<std::string> argv = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-e",
                                         "trace=fsync,fdatasync,syncfs,sync,sync_file_range", "-o", trace, kCli, "copy"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(source);
        argv.push_back(target);
        const auto run = runProcess(argv);
        EXPECT_EQ(run.exitCode, 0) << c.name << run.err;
        std::size_t flushes = 0;
        for (const char byte : test::readAll(trace)) flushes += byte == '\n';
        EXPECT_EQ(flushes, c.flushes) << c.name << "\n" << std::string(test::readAll(trace).begin(), test::readAll(trace).end());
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
    if (runProcess({"strace", "-V"}).exitCode != 0) GTEST_SKIP() << "strace is missing (scripts/packages-test.txt)";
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
