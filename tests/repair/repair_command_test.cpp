// The Repair command against the scripted file functions: its lines, the undo record it
// leaves, and a fault at every file call of the reading, the record and the writing in
// turn, after which the file is as before, or undo makes it so.
#include <gtest/gtest.h>

#include <set>

#include "engine/repair/repair_command.h"
#include "engine/undo/undo_command.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/apply_at.h"
#include "tests/support/scripted_file_api.h"
#include "tests/support/test_support.h"

namespace quellor::repair {
namespace {

using test::FileCall;
using test::Lines;

// Each test puts bytes under kClip in the fixture's scripted files, runs the command through
// repair(), then compares bytes and log lines with what it expects. repair() and undo() share api,
// so the record the first one writes is what the second one reads back. The tests that loop over
// cases assign a new ScriptedFileApi at the start of each pass, since files, records and call
// counts would otherwise carry over.
const std::string kClip = "clip.avi";
const UndoStore kStore("state/undo");

// Looks in the reader's table first, then in the repair's own. An unknown name records a failure
// and gives empty bytes, so the test runs on but cannot pass.
test::Bytes tableFile(const std::string& name) {
    std::vector<test::NamedAvi> files = test::damageTable();
    for (test::NamedAvi& file : test::repairTable()) files.push_back(std::move(file));
    for (const test::NamedAvi& file : files) {
        if (file.name == name) return file.bytes;
    }
    ADD_FAILURE() << "no file " << name;
    return {};
}

class RepairCommandTest : public ::testing::Test {
protected:
    // The message is only built when the check fails, so front() is not called on an empty list.
    // This sees the api in place at the end of the test, not those a loop has replaced.
    void TearDown() override {
        EXPECT_TRUE(api.misuse.empty()) << api.misuse.front();
        EXPECT_EQ(api.openHandles(), 0) << "a handle was left open";
    }
    // Clears the log first, so that its lines come from this run alone. A null store runs the
    // command without an undo record.
    bool repair(const UndoStore* store = &kStore) {
        log.lines.clear();
        return runRepairCommand(kClip, store, log, api);
    }
    // Logs to its own object, so log still holds the repair's lines.
    bool undo() {
        test::RecordingLog undoLog;
        return runUndoCommand(kClip, false, kStore, undoLog, api);
    }

    test::ScriptedFileApi api;
    test::RecordingLog log;
};

TEST_F(RepairCommandTest, ListsEachChangeAndWhatIsLeftAndUndoTakesThemBack) {
    struct Case {
        const char* file;
        bool healthy;
        Lines lines;
    };
    const Case cases[] = {
        {"header_from_other_clip",
         true,
         {"Repairing \"clip.avi\"", "   RIFF 'AVI ' size at 4: 7608 -> 19182",
          "   stream 0 strh dwLength at 140: 4 -> 10", "   stream 0 strh dwSuggestedBufferSize at 144: 1111 -> 1333",
          "   stream 1 strh dwLength at 264: 1280 -> 3200", "   avih dwTotalFrames at 48: 4 -> 10", " O.K."}},
        {"two_streams",
         true,
         {"Repairing \"clip.avi\"", "   Nothing to change: the header agrees with the data.", " O.K."}},
        {"gap_too_small",
         false,
         {"Repairing \"clip.avi\"",
          "   The 4 bytes at offset 312 between the header and the next chunk cannot be made a chunk (a JUNK chunk "
          "takes an even number of bytes, 8 or more): left as they are.",
          "   Nothing here can be changed.",
          "   Left: gap_after_header: 4 bytes at offset 312, between the end of the header and the next chunk, are not "
          "a chunk.",
          "   1 problem is left."}},
        {"zeroed_header",
         false,
         {"Repairing \"clip.avi\"",
          "   The header is damaged: give \"clip.avi\" the header of a good clip from the same camera and settings "
          "with quellor-cli rescue \"clip.avi\" --donors GOOD.avi, or quellor-cli copy --repair GOOD.avi \"clip.avi\".",
          "   Left: header_damaged: The file does not start with a RIFF 'AVI ' header.",
          "   Left: header_damaged: There is no LIST 'hdrl' header list.",
          "   Left: header_damaged: 620 bytes at offset 0 in the header are not chunks."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        api = test::ScriptedFileApi{};
        const test::Bytes original = tableFile(c.file);
        api.files[kClip].bytes = original;
        EXPECT_EQ(repair(), c.healthy);
        EXPECT_EQ(log.lines, c.lines) << test::describe(log.lines);
        const bool changed = api.files[kClip].bytes != original;
        EXPECT_EQ(api.files.count(test::scriptedRecord(api, kStore, kClip)), changed ? 1u : 0u)
            << "a record for a change only";
        if (changed) {
            EXPECT_TRUE(undo());
            EXPECT_EQ(api.files[kClip].bytes, original);
        }
    }
}

TEST_F(RepairCommandTest, NoRecordNoChangeUnlessAskedFor) {
    const test::Bytes original = tableFile("header_from_other_clip");
    api.files[kClip].bytes = original;
    api.files["state"].bytes = {1};  // a file where the record's folder should be
    EXPECT_FALSE(repair());
    EXPECT_EQ(api.files[kClip].bytes, original);
    // Keeps size() - 2 below from wrapping around when there are fewer than two lines.
    ASSERT_GE(log.lines.size(), 2u);
    // rfind with position 0 matches only at the start of the line; the reason that follows the
    // prefix is left open.
    EXPECT_EQ(log.lines[log.lines.size() - 2].rfind("   No undo record: ", 0), 0u) << test::describe(log.lines);
    EXPECT_EQ(log.lines.back(), "   (quellor-cli repair --no-undo changes the file without an undo record.)");
    // The file named state is still in the way, but without a store the repair has no need of that
    // folder.
    EXPECT_TRUE(repair(nullptr)) << test::describe(log.lines);
    EXPECT_NE(api.files[kClip].bytes, original);
}

// The repair of a file cut short grows it (a JUNK header, then idx1 after it): every
// call of the command fails in turn, as its only fault.
TEST_F(RepairCommandTest, AFaultAtEveryFileCallLeavesTheFileAsBeforeOrUndoable) {
    const test::Bytes original = tableFile("truncated_last_chunk");
    // A run without faults gives the number of calls of each kind, which bounds the loops below,
    // and the bytes a full repair must produce.
    test::ScriptedFileApi clean;
    clean.files[kClip].bytes = original;
    test::RecordingLog cleanLog;
    ASSERT_TRUE(runRepairCommand(kClip, &kStore, cleanLog, clean)) << test::describe(cleanLog.lines);
    const test::Bytes repaired = clean.files[kClip].bytes;
    ASSERT_GT(repaired.size(), original.size());

    std::set<std::string> outcomes;  // the loop must reach each, or it proves little
    for (int kind = 0; kind < test::kFileCallKinds; ++kind) {
        // nth counts from 1 up to the calls the clean run made, so each fault meets a call the
        // command makes; a kind it did not use is passed over.
        for (int nth = 1; nth <= clean.made(static_cast<FileCall>(kind)); ++nth) {
            const std::string label = "call kind " + std::to_string(kind) + " #" + std::to_string(nth);
            api = test::ScriptedFileApi{};
            api.files[kClip].bytes = original;
            api.faults = {{static_cast<FileCall>(kind), nth, 1117, 2}};
            const bool ok = repair();
            // Checked in each pass, because the next one replaces api before TearDown can look at
            // it.
            EXPECT_EQ(api.openHandles(), 0) << label;
            const test::Bytes now = api.files[kClip].bytes;
            // A fault the command can do without may still end in success, but then the repair
            // must be complete, byte for byte.
            if (ok) {
                EXPECT_EQ(now, repaired) << label << test::describe(log.lines);
                outcomes.insert("repaired");
                continue;
            }
            EXPECT_NE(log.lines.back(), " O.K.") << label;
            if (now == original) {
                outcomes.insert("as before");
                continue;
            }
            // Only files and folders are taken over: undo finds the disk just as the failed run
            // left it, with no fault waiting.
            test::ScriptedFileApi after;  // the same files, without the fault
            after.files = api.files;
            after.folders = api.folders;
            api = after;
            EXPECT_TRUE(undo()) << label;
            EXPECT_EQ(api.files[kClip].bytes, original) << label;
            outcomes.insert("undone");
        }
    }
    EXPECT_EQ(outcomes, (std::set<std::string>{"as before", "repaired", "undone"}));
}

}  // namespace
}  // namespace quellor::repair
