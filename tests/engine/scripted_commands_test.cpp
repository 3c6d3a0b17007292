// The commands against the scripted stand-in: failures a real disk rarely gives and
// the exact order of the file calls on every path.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "ScriptedKernel32.h"
#include "engine/HeaderCommands.h"

namespace quellor {
namespace {

using test::Bytes;
using test::Lines;
using test::ScriptedFile;
using Calls = std::vector<std::string>;

const std::string kTarget = "target";
const std::string kSource = "source";

class ScriptedCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { test::script() = test::Script{}; }
    void TearDown() override {
        EXPECT_TRUE(test::script().misuse.empty()) << test::script().misuse.front();
        EXPECT_EQ(test::script().openHandles, 0) << "a handle was left open";
    }
    ScriptedFile& file(const std::string& name, std::int32_t listSize, std::size_t size, std::uint8_t seed) {
        ScriptedFile& f = test::script().files[name];
        f.bytes = test::aviLike(size, listSize, 1000 + seed, seed);
        return f;
    }
    Lines copy(bool* ok = nullptr) {
        test::RecordingLog log;
        const bool result = runCopyCommand(kTarget, kSource, log);
        if (ok) *ok = result;
        return log.lines;
    }
    const Calls& calls() { return test::script().calls; }
};

const Calls kUpToWrite = {"open target", "read target 4096", "open source", "read source 4096"};

Calls then(Calls calls, std::initializer_list<std::string> more) {
    calls.insert(calls.end(), more);
    return calls;
}

TEST_F(ScriptedCommandsTest, SuccessfulCopyCallsInOrder) {
    file(kTarget, 380, 8000, 1);
    const Bytes source = file(kSource, 380, 5000, 2).bytes;
    const Bytes target = test::script().files[kTarget].bytes;
    bool ok = false;
    const Lines lines = copy(&ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.back(), " O.K.");
    EXPECT_EQ(calls(), then(kUpToWrite, {"write target 396 at 0", "close target", "close source"}));
    const Bytes& after = test::script().files[kTarget].bytes;
    ASSERT_EQ(after.size(), target.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 396, source.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 396, after.end(), target.begin() + 396));
}

TEST_F(ScriptedCommandsTest, HeaderOfZeroWritesNothingAndSucceeds) {
    file(kTarget, -16, 4096, 1);
    file(kSource, -16, 4096, 2);
    const Bytes before = test::script().files[kTarget].bytes;
    const Lines lines = copy();
    EXPECT_EQ(lines.back(), " O.K.");
    EXPECT_EQ(calls(), then(kUpToWrite, {"write target 0 at 0", "close target", "close source"}));
    EXPECT_EQ(test::script().files[kTarget].bytes, before);
}

TEST_F(ScriptedCommandsTest, LongHeaderReadsTheRestFromTheSource) {
    file(kTarget, 4664, 9000, 1);
    const Bytes source = file(kSource, 4664, 7000, 2).bytes;
    const Lines lines = copy();
    EXPECT_EQ(lines.back(), " O.K.");
    EXPECT_EQ(calls(), then(kUpToWrite, {"size target", "size source", "read source 584", "write target 4680 at 0",
                                         "close target", "close source"}));
    const Bytes& after = test::script().files[kTarget].bytes;
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 4680, source.begin()));
}

TEST_F(ScriptedCommandsTest, EachFailureLogsOneLineAndClosesTargetFirst) {
    struct Case {
        const char* name;
        std::int32_t listSize;
        void (*arrange)(ScriptedFile& target, ScriptedFile& source);
        std::string lastLine;
        Calls calls;
        std::size_t lineCount;
    };
    const Case cases[] = {
        {"target open fails", 380, [](ScriptedFile& t, ScriptedFile&) { t.openError = 5; },
         "   Failed opening the file. code is 5", {"open target"}, 3},
        {"target read fails", 380, [](ScriptedFile& t, ScriptedFile&) { t.readErrors = {1117}; },
         "   Failed reading the file. code is 1117", {"open target", "read target 4096", "close target"}, 3},
        {"target read short", 380, [](ScriptedFile& t, ScriptedFile&) { t.readCaps = {4095}; },
         "   Failed reading the file. only 4095 bytes read.", {"open target", "read target 4096", "close target"}, 3},
        {"source open fails", 380, [](ScriptedFile&, ScriptedFile& s) { s.openError = 32; },
         "   Failed opening the file. code is 32",
         {"open target", "read target 4096", "open source", "close target"}, 10},
        {"source read fails", 380, [](ScriptedFile&, ScriptedFile& s) { s.readErrors = {23}; },
         "   Failed reading the file. code is 23", then(kUpToWrite, {"close target", "close source"}), 10},
        {"source read short", 380, [](ScriptedFile&, ScriptedFile& s) { s.readCaps = {7}; },
         "   Failed reading the file. only 7 bytes read.", then(kUpToWrite, {"close target", "close source"}), 10},
        {"write fails", 380, [](ScriptedFile& t, ScriptedFile&) { t.writeError = 112; },
         "   Failed writing the file. code is 112",
         then(kUpToWrite, {"write target 396 at 0", "close target", "close source"}), 16},
        {"write short", 380, [](ScriptedFile& t, ScriptedFile&) { t.writeCap = 100; },
         "   Failed writing the file. only 100 bytes copied.",
         then(kUpToWrite, {"write target 396 at 0", "close target", "close source"}), 16},
        {"write of nothing", 380, [](ScriptedFile& t, ScriptedFile&) { t.writeCap = 0; },
         "   Failed writing the file. only 0 bytes copied.",
         then(kUpToWrite, {"write target 396 at 0", "close target", "close source"}), 16},
        {"target size fails", 4664, [](ScriptedFile& t, ScriptedFile&) { t.sizeError = 1117; },
         "   Failed reading the file. code is 1117",
         then(kUpToWrite, {"size target", "close target", "close source"}), 16},
        {"source size fails", 4664, [](ScriptedFile&, ScriptedFile& s) { s.sizeError = 6; },
         "   Failed reading the file. code is 6",
         then(kUpToWrite, {"size target", "size source", "close target", "close source"}), 16},
        {"rest of long header fails", 4664, [](ScriptedFile&, ScriptedFile& s) { s.readErrors = {std::nullopt, 1117}; },
         "   Failed reading the file. code is 1117",
         then(kUpToWrite, {"size target", "size source", "read source 584", "close target", "close source"}), 16},
        {"rest of long header short", 4664, [](ScriptedFile&, ScriptedFile& s) { s.readCaps = {std::nullopt, 500}; },
         "   Failed reading the file. only 4596 bytes read.",
         then(kUpToWrite, {"size target", "size source", "read source 584", "close target", "close source"}), 16},
        {"long header in shorter file", 4664, [](ScriptedFile&, ScriptedFile& s) { s.bytes.resize(4679); },
         "   Failed writing the file. header length 4680 is out of range.",
         then(kUpToWrite, {"size target", "size source", "close target", "close source"}), 16},
    };
    for (const Case& c : cases) {
        test::script() = test::Script{};
        ScriptedFile& target = file(kTarget, c.listSize, 9000, 1);
        ScriptedFile& source = file(kSource, c.listSize, 9000, 2);
        c.arrange(target, source);
        const Bytes before = target.bytes;
        bool ok = true;
        const Lines lines = copy(&ok);
        EXPECT_FALSE(ok) << c.name;
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back(), c.lastLine) << c.name;
        EXPECT_EQ(lines.size(), c.lineCount) << c.name << "\n" << test::describe(lines);
        EXPECT_EQ(calls(), c.calls) << c.name;
        EXPECT_EQ(test::script().openHandles, 0) << c.name;
        if (c.calls.size() < 5 || c.calls[4].rfind("write", 0) != 0) {
            EXPECT_EQ(test::script().files[kTarget].bytes, before) << c.name << ": target written";
        }
    }
    test::script() = test::Script{};
}

TEST_F(ScriptedCommandsTest, ReadCommandClosesOnEveryPath) {
    struct Case {
        const char* name;
        void (*arrange)(ScriptedFile&);
        Calls calls;
        std::string lastLine;
    };
    const Case cases[] = {
        {"open fails", [](ScriptedFile& f) { f.openError = 3; }, {"open target"},
         "   Failed opening the file. code is 3"},
        {"read fails", [](ScriptedFile& f) { f.readErrors = {4294967295u}; },
         {"open target", "read target 4096", "close target"}, "   Failed reading the file. code is 4294967295"},
        {"read short", [](ScriptedFile& f) { f.readCaps = {0}; }, {"open target", "read target 4096", "close target"},
         "   Failed reading the file. only 0 bytes read."},
        {"full block", [](ScriptedFile&) {}, {"open target", "read target 4096", "close target"},
         "   Total header length to set is : 396"},
    };
    for (const Case& c : cases) {
        test::script() = test::Script{};
        c.arrange(file(kTarget, 380, 5000, 1));
        test::RecordingLog log;
        runReadCommand(kTarget, SummaryWording::Set, log);
        EXPECT_EQ(calls(), c.calls) << c.name;
        EXPECT_EQ(log.lines.back(), c.lastLine) << c.name;
        EXPECT_EQ(test::script().openHandles, 0) << c.name;
    }
    test::script() = test::Script{};
}

TEST_F(ScriptedCommandsTest, ZeroByteInPathNeverReachesCreateFile) {
    // The system would open "target", the name up to the zero byte.
    file(kTarget, 380, 5000, 1);
    const std::string path = kTarget + std::string(1, '\0') + "x";
    test::RecordingLog log;
    EXPECT_FALSE(runReadCommand(path, SummaryWording::Set, log));
    EXPECT_EQ(log.lines, (Lines{"Reading \"" + path + "\"", "   Failed opening the file. code is 123"}));
    test::RecordingLog copyLog;
    EXPECT_FALSE(runCopyCommand(kTarget, path, copyLog));
    EXPECT_EQ(copyLog.lines.back(), "   Failed opening the file. code is 123");
    EXPECT_EQ(calls(), (Calls{"open target", "read target 4096", "close target"}));
}

TEST_F(ScriptedCommandsTest, DeviceIsClosedAndRefusedBeforeAnyRead) {
    // COM1 or NUL open in any folder; a port's read may never return.
    file(kTarget, 380, 5000, 1).fileType = FILE_TYPE_CHAR;
    file(kSource, 380, 5000, 2);
    EXPECT_EQ(copy(), (Lines{"Copying from \"source\" to \"target\"", "  Reading \"target\"",
                             "   Failed opening the file. code is 5"}));
    EXPECT_EQ(calls(), (Calls{"open target", "close target"}));
}

TEST_F(ScriptedCommandsTest, DeviceNamespacePathsNeverReachCreateFile) {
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
        test::script() = test::Script{};
        test::RecordingLog log;
        EXPECT_FALSE(runReadCommand(c.path, SummaryWording::Set, log)) << c.path;
        // Not in the script, so a path that reaches CreateFileA is "not found".
        EXPECT_EQ(log.lines.back(), std::string("   Failed opening the file. code is ") +
                                        (c.reachesCreateFile ? "2" : "5"))
            << c.path;
        EXPECT_EQ(calls(), c.reachesCreateFile ? Calls{"open " + c.path} : Calls{}) << c.path;
    }
}

}  // namespace
}  // namespace quellor
