// The Read and Copy commands on real files: the exact lines of each case and, for
// Copy, the target's bytes before and after. Uses only the Win32 file functions and
// std::filesystem, so it runs the same against our POSIX layer and the real kernel32.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "engine/header_commands.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

namespace fs = std::filesystem;
using test::aviSummary;
using test::Bytes;
using test::Lines;
using test::openableExclusively;
using test::openFailed;
using test::outOfRange;
using test::shortRead;

// Goes into the RIFF size field of the Read cases. It matches neither file length used there (4096
// or 20000), so a summary showing 123456 must come from the stored field.
constexpr std::int32_t kRiffSize = 123456;
// Expected between the source's "Reading" line and its summary when the two LIST sizes differ. A
// copy that warns still carries on.
const std::string kWarning = "   Warning : Headers have different length.";

// Joins the parts in order into one flat list, so an expected report can mix single literal lines
// with whole summaries.
Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Both helpers run a command against a new log, so the lines they return belong to that one call.
// The command's result goes out through `ok` when the caller passes a pointer.
class CommandsTest : public ::testing::Test {
protected:
    Lines read(const std::string& path, SummaryWording wording = SummaryWording::Set, bool* ok = nullptr) {
        test::RecordingLog log;
        const bool result = runReadCommand(path, wording, log);
        if (ok) *ok = result;
        return log.lines;
    }
    Lines copy(const std::string& target, const std::string& source, bool* ok = nullptr) {
        test::RecordingLog log;
        const bool result = runCopyCommand(target, source, log);
        if (ok) *ok = result;
        return log.lines;
    }
    // The bytes have to be written before the write permissions are removed. Cases using such a
    // file expect code 5 even for Read and for a copy's source, so a file that can merely be read
    // is not enough for these commands.
    std::string readOnlyFile(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.write(name, bytes);
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        return path;
    }

    // GoogleTest builds a new fixture object for each test, so each test has its own TempDir and
    // names such as target.avi can recur between tests.
    test::TempDir dir;
};

// ---- Read ----

TEST_F(CommandsTest, ReadReportsEachKindOfFile) {
    // The folder part is what does not exist here, which gives code 3; a missing name inside an
    // existing folder gives code 2.
    const std::string missingFolder = dir.file("no-such-folder") + "/clip.avi";
    struct Case {
        const char* name;
        std::string path;
        Lines after;  // the lines after "Reading \"path\""
        bool ok;
    };
    // Success needs a full 4096-byte block, although a LIST size of 380 means a header of just 396
    // bytes: 4095 bytes fail and report the count obtained, 4096 succeed. In the long file the
    // header is 4664 + 16 = 4680 bytes, beyond the block, and Read still reports it without
    // complaint.
    const Case cases[] = {
        {"empty path", "", {openFailed(3)}, false},
        {"missing file", dir.file("missing.avi"), {openFailed(2)}, false},
        {"missing folder on the way", missingFolder, {openFailed(3)}, false},
        {"empty file", dir.write("empty.avi", {}), {shortRead(0)}, false},
        {"4095 bytes", dir.write("short.avi", test::aviLike(4095, 380, kRiffSize, 1)), {shortRead(4095)}, false},
        {"exactly 4096 bytes", dir.write("block.avi", test::aviLike(4096, 380, kRiffSize, 1)),
         aviSummary(kRiffSize, 380, false), true},
        {"long file, long header", dir.write("long.avi", test::aviLike(20000, 4664, kRiffSize, 1)),
         aviSummary(kRiffSize, 4664, false), true},
        {"a folder", dir.path().string(), {openFailed(5)}, false},
        {"read-only file", readOnlyFile("readonly.avi", test::aviLike(4096, 380, kRiffSize, 1)), {openFailed(5)},
         false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so the check below fails if the command's
        // result is not stored.
        bool ok = !c.ok;
        const Lines lines = read(c.path, SummaryWording::Set, &ok);
        EXPECT_EQ(lines, concat({{"Reading \"" + c.path + "\""}, c.after})) << c.name << "\n" << test::describe(lines);
        EXPECT_EQ(ok, c.ok) << c.name;
    }
}

TEST_F(CommandsTest, SourceReadUsesCopyWording) {
    // The RIFF size of -1 must be printed as a signed number. The `true` passed to aviSummary
    // selects the copy wording of the last line.
    const std::string path = dir.write("source.avi", test::aviLike(5000, 380, -1, 2));
    EXPECT_EQ(read(path, SummaryWording::Copy), concat({{"Reading \"" + path + "\""}, aviSummary(-1, 380, true)}));
}

TEST_F(CommandsTest, PlainTextFileIsSummarisedWithoutComplaint) {
    // Repeated past 4096 bytes so that the block read succeeds. The text begins with "RIFF", and
    // the next fields fall on "s ar", "e no" and "t in", at offsets 4, 8 and 12.
    std::string prose;
    while (prose.size() < 5000) prose += "RIFFs are not in here. Just words, nothing else. ";
    const std::string path = dir.write("notes.txt", Bytes(prose.begin(), prose.end()));
    const Lines lines = read(path);
    // One "Reading" line plus six summary lines. This is an ASSERT because the indexing below
    // needs those lines to exist.
    ASSERT_EQ(lines.size(), 7u) << test::describe(lines);
    EXPECT_EQ(lines[1], "   RIFF : [RIFF]");
    EXPECT_EQ(lines[3], "   TYPE : [e no]");
    EXPECT_EQ(lines[4], "   LIST : [t in]");
}

TEST_F(CommandsTest, ZeroByteInPathFailsWithoutOpeningTheShorterName) {
    // "<dir>/real.avi\0ghost": the part before the zero byte names an existing file.
    const std::string real = dir.write("real.avi", test::aviLike(4096, 380, kRiffSize, 1));
    // The zero byte is added as a one-character std::string, since a literal "\0ghost" would be
    // appended as a C string and stop at once. Code 123 instead of a summary shows that real.avi
    // was not read in its place.
    const std::string path = real + std::string(1, '\0') + "ghost";
    const Lines lines = read(path);
    EXPECT_EQ(lines, (Lines{"Reading \"" + path + "\"", openFailed(123)})) << test::describe(lines);
    // The 10 extra characters are `Reading "` (9) and the closing quote (1), so the logged line
    // keeps the zero byte and the text after it.
    EXPECT_EQ(lines[0].size(), path.size() + 10);
}

TEST_F(CommandsTest, FileHeldOpenElsewhereFailsWithSharingViolation) {
    const std::string path = dir.write("held.avi", test::aviLike(4096, 380, kRiffSize, 1));
    // Share mode 0 refuses further opens of the file until this handle is closed, hence code 32
    // below and a full seven-line report after CloseHandle.
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read(path), (Lines{"Reading \"" + path + "\"", openFailed(32)}));
    CloseHandle(holder);
    EXPECT_EQ(read(path).size(), 7u) << "released by CloseHandle";
}

TEST_F(CommandsTest, ReadingTwiceGivesTheWholeReportTwice) {
    const std::string path = dir.write("twice.avi", test::aviLike(4096, 100, 7, 1));
    // One log serves both calls, unlike in the read() helper, so this shows that the second report
    // is appended after the first and leaves it intact.
    test::RecordingLog log;
    runReadCommand(path, SummaryWording::Set, log);
    runReadCommand(path, SummaryWording::Set, log);
    const Lines once = concat({{"Reading \"" + path + "\""}, aviSummary(7, 100, false)});
    EXPECT_EQ(log.lines, concat({once, once}));
}

// ---- Copy ----

struct CopyFiles {
    // The bytes are kept in memory so that the files on disk can be compared with their state
    // before the copy.
    std::string target, source;
    Bytes targetBefore, sourceBytes;
};

class CopyTest : public CommandsTest {
protected:
    // The two names are fixed, so a second call in the same test replaces the files of the first.
    // Finish checking one CopyFiles before making the next.
    CopyFiles make(const Bytes& target, const Bytes& source) {
        CopyFiles f{dir.write("target.avi", target), dir.write("source.avi", source), target, source};
        return f;
    }
    // After a success: bytes 0..headerLength-1 are the source's, the rest and the
    // length are the target's own.
    void expectTransplanted(const CopyFiles& f, std::size_t headerLength, const char* label) {
        const Bytes after = test::readAll(f.target);
        // The loop indexes targetBefore by the new length, so a changed length has to stop here. A
        // failed ASSERT leaves this helper but not the test that called it. headerLength must not
        // exceed the source's length, because sourceBytes is indexed up to it.
        ASSERT_EQ(after.size(), f.targetBefore.size()) << label << ": length changed";
        for (std::size_t i = 0; i < after.size(); ++i) {
            const std::uint8_t expected = i < headerLength ? f.sourceBytes[i] : f.targetBefore[i];
            ASSERT_EQ(after[i], expected) << label << ": byte " << i;
        }
        EXPECT_EQ(test::readAll(f.source), f.sourceBytes) << label << ": source changed";
    }
    void expectUnchanged(const CopyFiles& f, const char* label) {
        EXPECT_EQ(test::readAll(f.target), f.targetBefore) << label << ": target changed";
        EXPECT_EQ(test::readAll(f.source), f.sourceBytes) << label << ": source changed";
    }
    // The first line names the source before the target, yet the target is the file read first.
    // These two lines appear even when opening the target fails.
    Lines head(const CopyFiles& f) {
        return {"Copying from \"" + f.source + "\" to \"" + f.target + "\"", "  Reading \"" + f.target + "\""};
    }
};

TEST_F(CopyTest, EqualLengthsCopyWithoutWarning) {
    const CopyFiles f = make(test::aviLike(10000, 380, 9000, 1), test::aviLike(6000, 380, 5000, 2));
    bool ok = false;
    const Lines lines = copy(f.target, f.source, &ok);
    const Lines expected = concat({head(f), aviSummary(9000, 380, true), {"  Reading \"" + f.source + "\""},
                                   aviSummary(5000, 380, true), {" O.K."}});
    EXPECT_EQ(lines, expected) << test::describe(lines);
    // 2 opening lines, 6 for the target's summary, 1 for reading the source, 6 for its summary and
    // 1 for "O.K." make 16.
    EXPECT_EQ(lines.size(), 16u);
    EXPECT_TRUE(ok);
    // 396 is the source's LIST size of 380 plus 16.
    expectTransplanted(f, 396, "equal");
    // Reading the target now shows the source's fields.
    EXPECT_EQ(read(f.target), concat({{"Reading \"" + f.target + "\""}, aviSummary(5000, 380, false)}));
}

TEST_F(CopyTest, HonouredLengthsTransplantExactlyTheHeader) {
    struct Case {
        const char* name;
        std::size_t targetSize, sourceSize;
        std::int32_t targetList, sourceList;
    };
    // The length copied is the source's LIST size plus 16, whatever the target's says: 4 gives 20,
    // -16 gives 0, 4080 gives the 4096-byte block and 4081 one byte more. The largest accepted is
    // 1048560 + 16 = 1048576. The zero-length case also expects the warning, since its sizes are
    // 100 and -16.
    const Case cases[] = {
        {"longer source header, warned", 5000, 5000, 380, 1000},
        {"shorter source header, warned", 5000, 5000, 3000, 4},
        {"header of exactly the block", 4096, 4096, 4080, 4080},
        {"header of 20 bytes", 4096, 4096, 4, 4},
        {"header of 0 writes nothing", 4096, 4096, 100, -16},
        {"header one past the block", 4097, 4097, 4081, 4081},
        {"ffmpeg-sized header of 4680", 9000, 8000, 4664, 4664},
        {"header as long as both files", 6000, 6000, 5984, 5984},
        {"header of the largest length", 1048576, 1048576 + 10, 1048560, 1048560},
    };
    for (const Case& c : cases) {
        const CopyFiles f = make(test::aviLike(c.targetSize, c.targetList, 11, 1),
                                 test::aviLike(c.sourceSize, c.sourceList, 22, 2));
        bool ok = false;
        const Lines lines = copy(f.target, f.source, &ok);
        Lines expected = concat({head(f), aviSummary(11, c.targetList, true), {"  Reading \"" + f.source + "\""}});
        if (c.targetList != c.sourceList) expected.push_back(kWarning);
        expected = concat({expected, aviSummary(22, c.sourceList, true), {" O.K."}});
        EXPECT_EQ(lines, expected) << c.name << "\n" << test::describe(lines);
        EXPECT_TRUE(ok) << c.name;
        // The smallest sourceList in the table is -16, so the sum is at least 0. A lower value
        // would become a huge size_t here.
        expectTransplanted(f, static_cast<std::size_t>(c.sourceList + 16), c.name);
        // Checked after each case to show that the command has closed both files by the time it
        // returns.
        EXPECT_TRUE(openableExclusively(f.target) && openableExclusively(f.source)) << c.name << ": left open";
    }
}

TEST_F(CopyTest, LengthsThatCannotBeHonouredWriteNothing) {
    struct Case {
        const char* name;
        std::size_t targetSize, sourceSize;
        std::int32_t sourceList;
    };
    // Lengths after adding 16: -17 gives -1, 2147483647 wraps to -2147483633, and 1048561 gives
    // 1048577, one over the limit. 4664 gives 4680, more than a 4096-byte target or a 4679-byte
    // source, so both files must hold the whole header. 4985 gives 5001 against 5000-byte files.
    const Case cases[] = {
        {"negative length", 5000, 5000, -17},
        {"wrapped negative length", 5000, 5000, 2147483647},
        {"one past the largest length", 1048576 + 100, 1048576 + 100, 1048561},
        {"longer than the target", 4096, 9000, 4664},
        {"longer than the source", 9000, 4680 - 1, 4664},
        {"one past both files", 5000, 5000, 4985},
    };
    for (const Case& c : cases) {
        // Both files get the same LIST size, so no warning is expected and the refusal directly
        // follows the source's summary.
        const CopyFiles f =
            make(test::aviLike(c.targetSize, c.sourceList, 11, 1), test::aviLike(c.sourceSize, c.sourceList, 22, 2));
        bool ok = true;
        const Lines lines = copy(f.target, f.source, &ok);
        // Added as unsigned because signed overflow is undefined in C++. 2147483647 + 16 becomes
        // 0x8000000F, which reads back as -2147483633.
        const std::int32_t length = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.sourceList) + 16u);
        const Lines expected = concat({head(f), aviSummary(11, c.sourceList, true), {"  Reading \"" + f.source + "\""},
                                       aviSummary(22, c.sourceList, true),
                                       {outOfRange(length)}});
        EXPECT_EQ(lines, expected) << c.name << "\n" << test::describe(lines);
        EXPECT_FALSE(ok) << c.name;
        expectUnchanged(f, c.name);
        EXPECT_TRUE(openableExclusively(f.target) && openableExclusively(f.source)) << c.name << ": left open";
    }
}

TEST_F(CopyTest, OutOfRangeLineFollowsTheWarning) {
    // The sizes differ (380 and -100) and the length is -100 + 16 = -84, so both messages are due:
    // the warning before the source's summary, the refusal after it.
    const CopyFiles f = make(test::aviLike(5000, 380, 1, 1), test::aviLike(5000, -100, 2, 2));
    const Lines lines = copy(f.target, f.source);
    const Lines expected = concat({head(f), aviSummary(1, 380, true), {"  Reading \"" + f.source + "\"", kWarning},
                                   aviSummary(2, -100, true), {outOfRange(-84)}});
    EXPECT_EQ(lines, expected) << test::describe(lines);
    expectUnchanged(f, "negative with warning");
}

TEST_F(CopyTest, FailuresBeforeTheWriteLeaveTheTargetUnchanged) {
    const Bytes good = test::aviLike(5000, 380, 1, 1);
    const Bytes other = test::aviLike(5000, 380, 2, 2);
    const std::string missingFolder = dir.file("gone") + "/x.avi";
    struct Case {
        const char* name;
        std::string target, source;
        Lines expected;
    };
    const std::string target = dir.write("t.avi", good);
    const std::string source = dir.write("s.avi", other);
    const std::string shortSource = dir.write("short.avi", test::aviLike(4095, 380, 2, 2));
    const std::string emptySource = dir.write("empty.avi", {});
    const std::string shortTarget = dir.write("shortt.avi", test::aviLike(100, 380, 2, 2));
    const std::string roTarget = readOnlyFile("rot.avi", good);
    const std::string roSource = readOnlyFile("ros.avi", other);
    const std::string folder = dir.path().string();
    // The same two lines as head(), for paths that do not come from a CopyFiles.
    auto start = [](const std::string& t, const std::string& s) {
        return Lines{"Copying from \"" + s + "\" to \"" + t + "\"", "  Reading \"" + t + "\""};
    };
    // The target is opened, read and summarised before the source is tried, so a source failure
    // comes after the target's whole summary. `tail` holds the failure line.
    auto withTarget = [&](const std::string& s, std::initializer_list<std::string> tail) {
        Lines lines = concat({start(target, s), aviSummary(1, 380, true), {"  Reading \"" + s + "\""}});
        lines.insert(lines.end(), tail);
        return lines;
    };
    // Naming one file twice gives code 32 because the target is still held open when the same path
    // is opened as the source. Target failures end the report before any line about reading the
    // source.
    const Case cases[] = {
        {"same file twice", target, target, withTarget(target, {openFailed(32)})},
        {"empty source path", target, "", withTarget("", {openFailed(3)})},
        {"missing source", target, dir.file("nope.avi"), withTarget(dir.file("nope.avi"), {openFailed(2)})},
        {"source in a missing folder", target, missingFolder, withTarget(missingFolder, {openFailed(3)})},
        {"source of 4095 bytes", target, shortSource, withTarget(shortSource, {shortRead(4095)})},
        {"empty source", target, emptySource, withTarget(emptySource, {shortRead(0)})},
        {"source is a folder", target, folder, withTarget(folder, {openFailed(5)})},
        {"read-only source", target, roSource, withTarget(roSource, {openFailed(5)})},
        {"read-only target", roTarget, source, concat({start(roTarget, source), {openFailed(5)}})},
        {"empty target path", "", source, concat({start("", source), {openFailed(3)}})},
        {"missing target", dir.file("nope.avi"), source,
         concat({start(dir.file("nope.avi"), source), {openFailed(2)}})},
        {"short target", shortTarget, source, concat({start(shortTarget, source), {shortRead(100)}})},
        {"target is a folder", folder, source, concat({start(folder, source), {openFailed(5)}})},
    };
    for (const Case& c : cases) {
        // Stays empty when the target is missing, a folder or an empty path, as there are no bytes
        // to compare; the same test guards the checks after the copy.
        Bytes before;
        if (fs::is_regular_file(c.target)) before = test::readAll(c.target);
        bool ok = true;
        const Lines lines = copy(c.target, c.source, &ok);
        EXPECT_EQ(lines, c.expected) << c.name << "\n" << test::describe(lines);
        EXPECT_FALSE(ok) << c.name;
        if (fs::is_regular_file(c.target)) {
            EXPECT_EQ(test::readAll(c.target), before) << c.name << ": target changed";
            EXPECT_TRUE(c.target == roTarget || openableExclusively(c.target)) << c.name << ": target left open";
        }
    }
    // Several cases share this source, so it is compared once after all of them have run.
    EXPECT_EQ(test::readAll(source), other);
}

TEST_F(CopyTest, SourceHeldElsewhereClosesTheTargetUnchanged) {
    const CopyFiles f = make(test::aviLike(5000, 380, 1, 1), test::aviLike(5000, 380, 2, 2));
    HANDLE holder =
        CreateFileA(f.source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Lines lines = copy(f.target, f.source);
    // Closed before expectUnchanged, which has to read the source that this handle keeps others
    // from opening.
    CloseHandle(holder);
    // The target's summary is complete because only the later open of the source fails.
    EXPECT_EQ(lines, concat({head(f), aviSummary(1, 380, true), {"  Reading \"" + f.source + "\"", openFailed(32)}}));
    expectUnchanged(f, "source held");
    EXPECT_TRUE(openableExclusively(f.target));
}

TEST_F(CopyTest, TargetHeldElsewhereFailsAtOnce) {
    const CopyFiles f = make(test::aviLike(5000, 380, 1, 1), test::aviLike(5000, 380, 2, 2));
    HANDLE holder =
        CreateFileA(f.target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Lines lines = copy(f.target, f.source);
    CloseHandle(holder);
    // No summary and no line about the source: the command stops when the target cannot be opened.
    EXPECT_EQ(lines, concat({head(f), {openFailed(32)}}));
    expectUnchanged(f, "target held");
}

}  // namespace
}  // namespace quellor
