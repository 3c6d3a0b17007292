// Copy, a growing change and undo on real files through the platform's own file
// functions: our POSIX layer here, kernel32 (under Wine) in the Windows build, with the
// same bytes expected of both.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/header_commands.h"
#include "engine/undo/apply_plan.h"
#include "engine/undo/undo_command.h"
#include "tests/support/apply_at.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

using test::Bytes;
using test::Lines;

class UndoFilesTest : public ::testing::Test {
protected:
    test::TempDir dir;
    const UndoStore store{(dir.path() / "state" / "undo").string()};

    std::vector<std::filesystem::path> records() const {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "state" / "undo", ec)) {
            found.push_back(entry.path());
        }
        return found;
    }
    Lines undo(const std::string& path, bool force, bool& ok) {
        test::RecordingLog log;
        ok = runUndoCommand(path, force, store, log);
        return log.lines;
    }
};

TEST_F(UndoFilesTest, CopyThenARepairLikeChangeThenUndoGivesTheOriginalBytes) {
    const Bytes original = test::aviLike(20000, 4664, 7000, 1);
    const Bytes source = test::aviLike(9000, 4664, 5000, 2);
    const std::string target = dir.write("clip.avi", original);
    const std::string sourcePath = dir.write("good.avi", source);

    test::RecordingLog log, notes;
    ASSERT_TRUE(runCopyCommand(target, sourcePath, log, systemFileApi(), {&store, false, &notes}))
        << test::describe(log.lines);
    EXPECT_TRUE(notes.lines.empty()) << test::describe(notes.lines);
    Bytes copied = original;
    std::copy(source.begin(), source.begin() + 4680, copied.begin());
    EXPECT_EQ(test::readAll(target), copied);
    ASSERT_EQ(records().size(), 1u);

    ChangePlan plan;
    plan.writes.push_back({4, {0x10, 0x20, 0x30, 0x40}, "RIFF size", "", "", {source[4], source[5], source[6], source[7]}});
    plan.writes.push_back({20000, Bytes(100, 0x5A), "idx1", "", "", {}});
    plan.newLength = 20100;
    const ApplyResult result = test::applyAt(systemFileApi(), target, plan, &store).result;
    ASSERT_EQ(result.status, ApplyStatus::Applied) << result.refusal;
    EXPECT_TRUE(result.notes.empty()) << test::describe(result.notes);
    Bytes repaired = copied;
    for (std::size_t i = 0; i < 4; ++i) repaired[4 + i] = plan.writes[0].bytes[i];
    repaired.resize(20100, 0x5A);
    EXPECT_EQ(test::readAll(target), repaired);
    ASSERT_EQ(records().size(), 1u) << "one record per file, however many changes";

    bool ok = false;
    const Lines lines = undo(target, false, ok);
    EXPECT_TRUE(ok) << test::describe(lines);
    EXPECT_EQ(lines, (Lines{"Undoing \"" + target + "\"", "   Put back 4680 bytes in 1 range and the length of 20000 bytes.",
                            " O.K."}));
    EXPECT_EQ(test::readAll(target), original);
    EXPECT_TRUE(records().empty()) << "the record goes once used";
    EXPECT_FALSE(undo(target, false, ok).empty());
    EXPECT_FALSE(ok) << "nothing left to undo";
}

TEST_F(UndoFilesTest, AFileChangedSinceIsRefusedUnlessForced) {
    const Bytes original = test::aviLike(9000, 380, 7000, 1);
    const std::string target = dir.write("clip.avi", original);
    const std::string sourcePath = dir.write("good.avi", test::aviLike(9000, 380, 5000, 2));
    test::RecordingLog log, notes;
    ASSERT_TRUE(runCopyCommand(target, sourcePath, log, systemFileApi(), {&store, false, &notes}));

    // Another program writes past the header; the clock may not have moved, so the time
    // is set apart as a later write would set it.
    Bytes edited = test::readAll(target);
    edited[8000] ^= 0xFF;
    test::writeAll(target, edited);
    std::filesystem::last_write_time(target, std::filesystem::last_write_time(target) + std::chrono::seconds(3));

    bool ok = true;
    Lines lines = undo(target, false, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, (Lines{"Undoing \"" + target + "\"",
                            "   Refused: the file changed since its undo record was written (it was written to after "
                            "the change). Nothing was changed.",
                            "   undo --force would write the 396 recorded bytes over what is there now, and nothing else."}));
    EXPECT_EQ(test::readAll(target), edited);
    EXPECT_EQ(records().size(), 1u);

    lines = undo(target, true, ok);
    EXPECT_TRUE(ok) << test::describe(lines);
    Bytes expected = original;
    expected[8000] = edited[8000];  // outside the record: the other program's byte stays
    EXPECT_EQ(test::readAll(target), expected);
}

}  // namespace
}  // namespace quellor
