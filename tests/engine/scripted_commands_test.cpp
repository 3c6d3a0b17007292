// The commands against the scripted stand-in: failures a real disk rarely gives and
// the exact order of the file calls on every path.
#include <gtest/gtest.h>

#include "engine/header_commands.h"
#include "tests/support/scripted_file_api.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

using test::Bytes;
using test::Fault;
using test::FileCall;
using test::Lines;
using test::ScriptedFile;
using Calls = std::vector<std::string>;
using Faults = std::vector<Fault>;

const std::string kTarget = "target";
const std::string kSource = "source";

class ScriptedCommandsTest : public ::testing::Test {
protected:
    // The message after << is built only when the check fails, so misuse.front() is not called on
    // an empty list. A test that loops replaces api for each case, and this sees just the last
    // one, so a loop that cares about open handles has to check them itself.
    void TearDown() override {
        EXPECT_TRUE(api.misuse.empty()) << api.misuse.front();
        EXPECT_EQ(api.openHandles(), 0) << "a handle was left open";
    }
    // The header a Copy moves is listSize + 16 bytes long: 380 gives 396, 4664 gives 4680 and -16
    // gives 0. Target and source get different seeds, so a check can tell whose bytes ended up
    // where. The reference points into api.files; copy the bytes out before a command runs or api
    // is replaced.
    ScriptedFile& file(const std::string& name, std::int32_t listSize, std::size_t size, std::uint8_t seed) {
        ScriptedFile& f = api.files[name];
        f.bytes = test::aviLike(size, listSize, 1000 + seed, seed);
        return f;
    }
    Lines copy(bool* ok = nullptr) {
        test::RecordingLog log;
        const bool result = runCopyCommand(kTarget, kSource, log, api);
        if (ok) *ok = result;
        return log.lines;
    }
    const Calls& calls() { return api.calls; }

    test::ScriptedFileApi api;
};

// Both blocks read; before the write the Copy looks at the target's length and at the
// bytes it is about to overwrite (as the apply of every change does).
const Calls kUpToWrite = {"open target", "read target 4096", "open source", "read source 4096"};

// The list is taken by value, so the shared prefix stays unchanged for the next caller.
Calls then(Calls calls, std::initializer_list<std::string> more) {
    calls.insert(calls.end(), more);
    return calls;
}

TEST_F(ScriptedCommandsTest, SuccessfulCopyCallsInOrder) {
    file(kTarget, 380, 8000, 1);
    const Bytes source = file(kSource, 380, 5000, 2).bytes;
    const Bytes target = api.files[kTarget].bytes;
    bool ok = false;
    const Lines lines = copy(&ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.back(), " O.K.");
    EXPECT_EQ(calls(), then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "flush target", "close target", "close source"}));
    const Bytes& after = api.files[kTarget].bytes;
    ASSERT_EQ(after.size(), target.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 396, source.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 396, after.end(), target.begin() + 396));
}

TEST_F(ScriptedCommandsTest, HeaderOfZeroWritesNothingAndSucceeds) {
    file(kTarget, -16, 4096, 1);
    file(kSource, -16, 4096, 2);
    const Bytes before = api.files[kTarget].bytes;
    const Lines lines = copy();
    EXPECT_EQ(lines.back(), " O.K.");
    // A header of no bytes writes nothing at all.
    EXPECT_EQ(calls(), then(kUpToWrite, {"close target", "close source"}));
    EXPECT_EQ(api.files[kTarget].bytes, before);
}

TEST_F(ScriptedCommandsTest, LongHeaderReadsTheRestFromBothFiles) {
    file(kTarget, 4664, 9000, 1);
    const Bytes source = file(kSource, 4664, 7000, 2).bytes;
    const Lines lines = copy();
    EXPECT_EQ(lines.back(), " O.K.");
    EXPECT_EQ(calls(), then(kUpToWrite, {"size target", "size source", "read source 584", "read target 584",
                                         "info target", "read target 4680 at 0", "write target 4680 at 0", "flush target", "close target", "close source"}));
    const Bytes& after = api.files[kTarget].bytes;
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 4680, source.begin()));
}

TEST_F(ScriptedCommandsTest, EachFailureLogsItsLinesAndLeavesTheTargetAsItWas) {
    const std::string restoreFailed = "   Could not restore the original header: code is ";
    const Calls longUpToWrite = then(kUpToWrite, {"size target", "size source", "read source 584", "read target 584"});
    struct Case {
        const char* name;
        std::int32_t listSize;
        Faults faults;
        std::size_t lineCount;
        Lines lastLines;  // the last lines, from the failure on
        Calls calls;
        bool targetAsBefore = true;
        std::size_t sourceSize = 9000;
    };
    const Case cases[] = {
        {"target open fails", 380, {{FileCall::Open, 1, 5}}, 3, {"   Failed opening the file. code is 5"}, {"open target"}},
        {"target read fails", 380, {{FileCall::Read, 1, 1117, 0}}, 3, {"   Failed reading the file. code is 1117"},
         {"open target", "read target 4096", "close target"}},
        {"target read short", 380, {{FileCall::Read, 1, 0, 4095}}, 3, {"   Failed reading the file. only 4095 bytes read."},
         {"open target", "read target 4096", "close target"}},
        {"source open fails", 380, {{FileCall::Open, 2, 32}}, 10, {"   Failed opening the file. code is 32"},
         {"open target", "read target 4096", "open source", "close target"}},
        {"source read fails", 380, {{FileCall::Read, 2, 23, 0}}, 10, {"   Failed reading the file. code is 23"},
         then(kUpToWrite, {"close target", "close source"})},
        {"source read short", 380, {{FileCall::Read, 2, 0, 7}}, 10, {"   Failed reading the file. only 7 bytes read."},
         then(kUpToWrite, {"close target", "close source"})},
        {"write fails, nothing written", 380, {{FileCall::Write, 1, 112, 0}}, 16, {"   Failed writing the file. code is 112"},
         then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "close target", "close source"})},
        {"write fails part way", 4664, {{FileCall::Write, 1, 112, 4096}}, 16, {"   Failed writing the file. code is 112"},
         then(longUpToWrite, {"info target", "read target 4680 at 0", "write target 4680 at 0", "write target 4096 at 0", "flush target", "close target",
                              "close source"})},
        {"write short", 380, {{FileCall::Write, 1, 0, 100}}, 16, {"   Failed writing the file. only 100 bytes copied."},
         then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "write target 100 at 0", "flush target", "close target",
                           "close source"})},
        {"write of nothing", 380, {{FileCall::Write, 1, 0, 0}}, 16, {"   Failed writing the file. only 0 bytes copied."},
         then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "close target", "close source"})},
        {"flush fails", 380, {{FileCall::Flush, 1, 1117}}, 16, {"   Failed writing the file. code is 1117"},
         then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "flush target", "write target 396 at 0", "flush target",
                           "close target", "close source"})},
        {"put-back written in two parts", 380, {{FileCall::Write, 1, 0, 100}, {FileCall::Write, 2, 0, 60}}, 16,
         {"   Failed writing the file. only 100 bytes copied."},
         then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "write target 100 at 0", "write target 40 at 60", "flush target",
                           "close target", "close source"})},
        {"put-back fails", 380, {{FileCall::Flush, 1, 1117}, {FileCall::Write, 2, 112, 10}}, 17,
         {"   Failed writing the file. code is 1117", restoreFailed + "112."},
         then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "flush target", "write target 396 at 0", "close target",
                           "close source"}),
         false},
        {"put-back makes no progress", 380, {{FileCall::Write, 1, 0, 100}, {FileCall::Write, 2, 0, 0}}, 17,
         {"   Failed writing the file. only 100 bytes copied.", restoreFailed + "29."},
         then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "write target 100 at 0", "close target", "close source"}), false},
        {"put-back flush fails", 380, {{FileCall::Write, 1, 112, 200}, {FileCall::Flush, 1, 1117}}, 17,
         {"   Failed writing the file. code is 112", restoreFailed + "1117."},
         then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "write target 200 at 0", "flush target", "close target",
                           "close source"}),
         true},
        {"closing the written target fails", 380, {{FileCall::Close, 1, 1117}}, 17,
         {"   Failed writing the file. code is 1117", restoreFailed + "1117."},
         then(kUpToWrite, {"info target", "read target 396 at 0", "write target 396 at 0", "flush target", "close target", "close source"}), false},
        {"target size fails", 4664, {{FileCall::Size, 1, 1117}}, 16, {"   Failed reading the file. code is 1117"},
         then(kUpToWrite, {"size target", "close target", "close source"})},
        {"source size fails", 4664, {{FileCall::Size, 2, 6}}, 16, {"   Failed reading the file. code is 6"},
         then(kUpToWrite, {"size target", "size source", "close target", "close source"})},
        {"rest of long header fails", 4664, {{FileCall::Read, 3, 1117, 0}}, 16, {"   Failed reading the file. code is 1117"},
         then(kUpToWrite, {"size target", "size source", "read source 584", "close target", "close source"})},
        {"rest of long header short", 4664, {{FileCall::Read, 3, 0, 500}}, 16,
         {"   Failed reading the file. only 4596 bytes read."},
         then(kUpToWrite, {"size target", "size source", "read source 584", "close target", "close source"})},
        {"target's own rest fails", 4664, {{FileCall::Read, 4, 1117, 0}}, 16, {"   Failed reading the file. code is 1117"},
         then(longUpToWrite, {"close target", "close source"})},
        {"long header in shorter file", 4664, {}, 16, {"   Failed writing the file. header length 4680 is out of range."},
         then(kUpToWrite, {"size target", "size source", "close target", "close source"}), true, 4679},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.faults = c.faults;
        const Bytes before = file(kTarget, c.listSize, 9000, 1).bytes;
        file(kSource, c.listSize, c.sourceSize, 2);
        bool ok = true;
        const Lines lines = copy(&ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(lines.size(), c.lineCount) << c.name << "\n" << test::describe(lines);
        ASSERT_GE(lines.size(), c.lastLines.size()) << c.name;
        EXPECT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(c.lastLines.size()), lines.end()), c.lastLines)
            << c.name << "\n" << test::describe(lines);
        EXPECT_EQ(calls(), c.calls) << c.name;
        EXPECT_EQ(api.openHandles(), 0) << c.name;
        EXPECT_EQ(api.files[kTarget].bytes == before, c.targetAsBefore) << c.name;
    }
}

// No exact outcome is written down here, only the rule that holds for all of them: a Copy that
// reports failure leaves the target as it was or says in its last line that it could not.
TEST_F(ScriptedCommandsTest, AFaultAtEveryWriteFlushAndCloseInTurnNeverLeavesASilentChange) {
    for (const std::int32_t listSize : {380, 4664}) {
        // A run without faults supplies the number of calls of each kind, so the loops follow the
        // command if it gains a write or a close. At present that is 1 write, 1 flush and 2
        // closes, which with two limits makes 8 faulted runs for each header length.
        test::ScriptedFileApi clean;
        clean.files[kTarget].bytes = test::aviLike(9000, listSize, 1, 1);
        clean.files[kSource].bytes = test::aviLike(9000, listSize, 2, 2);
        test::RecordingLog cleanLog;
        ASSERT_TRUE(runCopyCommand(kTarget, kSource, cleanLog, clean));
        for (const FileCall kind : {FileCall::Write, FileCall::Flush, FileCall::Close}) {
            for (int nth = 1; nth <= clean.made(kind); ++nth) {
                // With 0 a failing write leaves the target untouched; with 10 it leaves ten new
                // bytes that have to be put back.
                for (const DWORD limit : {0u, 10u}) {
                    const std::string label = "list " + std::to_string(listSize) + " call kind " +
                                              std::to_string(static_cast<int>(kind)) + " #" + std::to_string(nth) +
                                              " limit " + std::to_string(limit);
                    api = test::ScriptedFileApi{};
                    api.faults = {{kind, nth, 1117, limit}};
                    const Bytes before = file(kTarget, listSize, 9000, 1).bytes;
                    file(kSource, listSize, 9000, 2);
                    bool ok = true;
                    const Lines lines = copy(&ok);
                    EXPECT_EQ(api.openHandles(), 0) << label;
                    if (ok) {
                        // Only the source's close may fail without harm to the target.
                        EXPECT_EQ(lines.back(), " O.K.") << label;
                        continue;
                    }
                    // Either condition is enough. After a failed close of the target the new
                    // header is in place, and this line is all that tells the user so.
                    const bool saysTorn = lines.back().starts_with("   Could not restore the original header");
                    EXPECT_TRUE(saysTorn || api.files[kTarget].bytes == before) << label << "\n" << test::describe(lines);
                }
            }
        }
    }
}

// The read command needs one block and does not ask the size. A failed open leaves no handle, so
// no close may follow it; a failed, a short and a full read must each be followed by one.
TEST_F(ScriptedCommandsTest, ReadCommandClosesOnEveryPath) {
    struct Case {
        const char* name;
        Faults faults;
        Calls calls;
        std::string lastLine;
    };
    // 4294967295 is the largest 32-bit code and must be logged unsigned, not as -1. The short read
    // delivers 0 bytes without an error and still counts as a failure. 396 is 380 + 16.
    const Case cases[] = {
        {"open fails", {{FileCall::Open, 1, 3}}, {"open target"}, "   Failed opening the file. code is 3"},
        {"read fails", {{FileCall::Read, 1, 4294967295u, 0}}, {"open target", "read target 4096", "close target"},
         "   Failed reading the file. code is 4294967295"},
        {"read short", {{FileCall::Read, 1, 0, 0}}, {"open target", "read target 4096", "close target"},
         "   Failed reading the file. only 0 bytes read."},
        {"full block", {}, {"open target", "read target 4096", "close target"}, "   Total header length to set is : 396"},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.faults = c.faults;
        file(kTarget, 380, 5000, 1);
        test::RecordingLog log;
        runReadCommand(kTarget, SummaryWording::Set, log, api);
        EXPECT_EQ(calls(), c.calls) << c.name;
        EXPECT_EQ(log.lines.back(), c.lastLine) << c.name;
        EXPECT_EQ(api.openHandles(), 0) << c.name;
    }
}

TEST_F(ScriptedCommandsTest, ZeroByteInPathNeverReachesCreateFile) {
    // The system would open "target", the name up to the zero byte.
    file(kTarget, 380, 5000, 1);
    // The zero byte is added as a string of length 1, because a literal with a zero inside would
    // be cut off there when joined to a std::string.
    const std::string path = kTarget + std::string(1, '\0') + "x";
    test::RecordingLog log;
    EXPECT_FALSE(runReadCommand(path, SummaryWording::Set, log, api));
    EXPECT_EQ(log.lines, (Lines{"Reading \"" + path + "\"", "   Failed opening the file. code is 123"}));
    test::RecordingLog copyLog;
    EXPECT_FALSE(runCopyCommand(kTarget, path, copyLog, api));
    EXPECT_EQ(copyLog.lines.back(), "   Failed opening the file. code is 123");
    // All three calls come from the Copy, which opens and reads the target before it gets to the
    // source's path, and must then close it. The refused read command made no call.
    EXPECT_EQ(calls(), (Calls{"open target", "read target 4096", "close target"}));
}

TEST_F(ScriptedCommandsTest, DeviceIsClosedAndRefusedBeforeAnyRead) {
    // COM1 or NUL open in any folder; a port's read may never return.
    file(kTarget, 380, 5000, 1).fileType = FILE_TYPE_CHAR;
    // The source is an ordinary file, so the refusal can come only from the target.
    file(kSource, 380, 5000, 2);
    EXPECT_EQ(copy(), (Lines{"Copying from \"source\" to \"target\"", "  Reading \"target\"",
                             "   Failed opening the file. code is 5"}));
    // The file type is learned from an open handle, so the open has to happen first. The source is
    // not opened at all.
    EXPECT_EQ(calls(), (Calls{"open target", "close target"}));
}

// On Windows only: elsewhere these are ordinary paths and all reach CreateFileA.
TEST_F(ScriptedCommandsTest, DeviceNamespacePathsNeverReachCreateFile) {
#ifdef _WIN32
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    // The same prefix can be refused or let through. What follows decides: a drive with a path or
    // a UNC share passes, while a bare drive, a physical disk, a port, a pipe or GLOBALROOT does
    // not.
    static const struct {
        std::string path;
        bool reachesCreateFile;
    } cases[] = {
        {"\\\\.\\PhysicalDrive0", false},
        {"\\\\.\\C:", false},
        {"//./COM1", false},
        {"\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition0", false},
        {"\\\\.\\pipe\\clip", false},
        {"\\\\?\\C:\\clips\\a.avi", true},
        {"\\\\.\\d:/clips/a.avi", true},
        {"\\\\?\\UNC\\server\\share\\a.avi", true},
        {"\\\\server\\share\\a.avi", true},
    };
    for (const auto& c : cases) {
        // No file is added, so each path fails and only the code tells the two outcomes apart.
        api = test::ScriptedFileApi{};
        test::RecordingLog log;
        EXPECT_FALSE(runReadCommand(c.path, SummaryWording::Set, log, api)) << c.path;
        // Not in the script, so a path that reaches CreateFileA is "not found".
        const bool reaches = c.reachesCreateFile || !windows;
        EXPECT_EQ(log.lines.back(), std::string("   Failed opening the file. code is ") + (reaches ? "2" : "5"))
            << c.path;
        // The code alone would not prove that the open was skipped; an empty call list does.
        EXPECT_EQ(calls(), reaches ? Calls{"open " + c.path} : Calls{}) << c.path;
    }
}

}  // namespace
}  // namespace quellor
