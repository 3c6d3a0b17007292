// Applying a change plan and undoing it against the scripted stand-in: the order of the
// record's and the file's steps, a fault at each of them in turn, and what undo accepts.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/header_commands.h"
#include "engine/undo/apply_plan.h"
#include "engine/undo/copy_undo.h"
#include "engine/undo/undo_command.h"
#include "tests/support/scripted_file_api.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

using test::Bytes;
using test::Fault;
using test::FileCall;
using test::Lines;
using Calls = std::vector<std::string>;

const std::string kTarget = "target";
const std::string kSource = "source";
const UndoStore kStore("state/undo");
const std::string kRecord = kStore.recordPath("/scripted/target");

Bytes pattern(std::size_t size, std::uint8_t seed) { return test::aviLike(size, 380, 1000 + seed, seed); }

// A repair-like plan: two fields inside the file and an index appended past its end.
ChangePlan growingPlan(std::uint64_t size) {
    ChangePlan plan;
    plan.writes.push_back({4, {1, 2, 3, 4}, "RIFF size", "1001", "67305985", {}});
    plan.writes.push_back({100, Bytes(16, 0xAB), "strh.dwLength", "0", "x", {}});
    plan.writes.push_back({size, Bytes(40, 0xCD), "idx1", "", "", {}});
    plan.newLength = size + 40;
    return plan;
}

Bytes applied(Bytes bytes, const ChangePlan& plan) {
    if (plan.newLength) bytes.resize(*plan.newLength);
    for (const PlannedWrite& w : plan.writes) std::copy(w.bytes.begin(), w.bytes.end(), bytes.begin() + static_cast<long>(w.offset));
    return bytes;
}

class ScriptedUndoTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(api.misuse.empty()) << api.misuse.front();
        EXPECT_EQ(api.openHandles(), 0) << "a handle was left open";
    }
    Lines undo(bool force = false, bool* ok = nullptr) {
        test::RecordingLog log;
        const bool result = runUndoCommand(kTarget, force, kStore, log, api);
        if (ok) *ok = result;
        return log.lines;
    }
    Lines copy(test::RecordingLog& notes, bool* ok = nullptr) {
        test::RecordingLog log;
        CopyUndo observer(api, kStore, notes);
        const bool result = runCopyCommand(kTarget, kSource, log, api, &observer);
        if (ok) *ok = result;
        return log.lines;
    }
    // A fresh stand-in holding the files and the records of `from`, without its faults.
    void carryOver(const test::ScriptedFileApi& from) {
        api = test::ScriptedFileApi{};
        api.files = from.files;
        api.folders = from.folders;
    }
    bool hasRecord() { return api.files.count(kRecord) != 0; }

    test::ScriptedFileApi api;
};

TEST_F(ScriptedUndoTest, RecordIsDurableBeforeTheFileChangesAndCompletedAfterItIsFlushed) {
    api.files[kTarget].bytes = pattern(200, 1);
    const ChangePlan plan = growingPlan(200);
    const ApplyResult result = applyPlan(api, kTarget, plan, &kStore);
    EXPECT_EQ(result.status, ApplyStatus::Applied) << test::describe(result.lines);
    EXPECT_TRUE(result.lines.empty()) << test::describe(result.lines);
    const std::string temp = kRecord + ".new";
    const Calls saveRecord = {"create " + temp, "write " + temp + " " + std::to_string(api.files[kRecord].bytes.size()) + " at 0",
                              "flush " + temp, "close " + temp, "rename " + temp + " to " + kRecord};
    Calls expected = {"open target", "info target", "read target 4 at 4", "read target 16 at 100", "info target",
                      "name target", "open to read " + kRecord, "read target 4 at 4", "read target 16 at 100",
                      "create " + temp, "mkdir state", "mkdir state/undo"};
    expected.insert(expected.end(), saveRecord.begin(), saveRecord.end());
    for (const char* call : {"seek target 240", "end target at 240", "write target 4 at 4", "write target 16 at 100",
                             "write target 40 at 200", "flush target", "close target", "open to read target",
                             "info target", "read target 4 at 4", "read target 16 at 100", "close target"}) {
        expected.push_back(call);
    }
    expected.insert(expected.end(), saveRecord.begin(), saveRecord.end());
    EXPECT_EQ(api.calls, expected);
    EXPECT_EQ(api.files[kTarget].bytes, applied(pattern(200, 1), plan));
}

TEST_F(ScriptedUndoTest, PlansThatDoNotFitAreRefusedWithNothingChanged) {
    struct Case {
        const char* name;
        ChangePlan plan;
        std::string line;
    };
    const Case cases[] = {
        {"shorter", {{}, 199}, "   Refused: the plan would shorten the file from 200 to 199 bytes. Nothing was changed."},
        {"past the end", {{{190, Bytes(11, 1), "idx1", "", "", {}}}, std::nullopt},
         "   Refused: the write of idx1 (11 bytes at 190) lies past the end of the file. Nothing was changed."},
        {"past the new length", {{{195, Bytes(11, 1), "idx1", "", "", {}}}, 205},
         "   Refused: the write of idx1 (11 bytes at 195) lies past the end of the file. Nothing was changed."},
        {"offset beyond any length", {{{~std::uint64_t{0} - 2, Bytes(4, 1), "f", "", "", {}}}, std::nullopt},
         "   Refused: the write of f (4 bytes at 18446744073709551613) lies past the end of the file. Nothing was changed."},
        {"the file changed since it was planned", {{{20, Bytes(4, 1), "LIST size", "", "", Bytes(4, 0)}}, std::nullopt},
         "   Refused: the file changed since it was read (LIST size at 20). Nothing was changed."},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = pattern(200, 1);
        const ApplyResult result = applyPlan(api, kTarget, c.plan, &kStore);
        EXPECT_EQ(result.status, ApplyStatus::Refused) << c.name;
        EXPECT_EQ(result.lines, Lines{c.line}) << c.name;
        EXPECT_EQ(api.files[kTarget].bytes, pattern(200, 1)) << c.name;
        EXPECT_FALSE(hasRecord()) << c.name;
        EXPECT_EQ(api.made(FileCall::Write), 0) << c.name;
    }
}

// The heart of it: whichever single step fails, the file is afterwards as before, or
// undo makes it so; and undo itself, failing at any step, can be run again.
TEST_F(ScriptedUndoTest, AFaultAtEveryStepInTurnLeavesTheFileAsBeforeOrUndoable) {
    const Bytes original = pattern(300, 3);
    const ChangePlan first = growingPlan(300);
    ChangePlan second = growingPlan(340);  // a later change over the first: both undone together
    second.writes[0].bytes = {9, 9, 9, 9};
    second.writes.push_back({150, Bytes(30, 0x77), "JUNK", "", "", {}});

    // The file and its records after the first change, when the second is being tested.
    test::ScriptedFileApi afterFirst;
    afterFirst.files[kTarget].bytes = original;
    ASSERT_EQ(applyPlan(afterFirst, kTarget, first, &kStore).status, ApplyStatus::Applied);

    struct Stage {
        const char* name;
        const ChangePlan& plan;
        bool onTopOfFirst;
    };
    std::set<ApplyStatus> seen;  // the loop must reach every outcome, or it proves little
    for (const Stage& stage : {Stage{"first change", first, false}, Stage{"second change", second, true}}) {
        test::ScriptedFileApi clean;
        if (stage.onTopOfFirst) {
            clean.files = afterFirst.files;
            clean.folders = afterFirst.folders;
        } else {
            clean.files[kTarget].bytes = original;
        }
        const Bytes before = clean.files[kTarget].bytes;
        const test::ScriptedFileApi start = clean;
        ASSERT_EQ(applyPlan(clean, kTarget, stage.plan, &kStore).status, ApplyStatus::Applied) << stage.name;
        for (int kind = 0; kind < test::kFileCallKinds; ++kind) {
            for (int nth = 1; nth <= clean.made(static_cast<FileCall>(kind)); ++nth) {
                for (const DWORD limit : {0u, 2u}) {
                    const std::string label = std::string(stage.name) + ", call kind " + std::to_string(kind) + " #" +
                                              std::to_string(nth) + " limit " + std::to_string(limit);
                    carryOver(start);
                    api.faults = {{static_cast<FileCall>(kind), nth, 1117, limit}};
                    const ApplyResult result = applyPlan(api, kTarget, stage.plan, &kStore);
                    EXPECT_EQ(api.openHandles(), 0) << label;
                    EXPECT_TRUE(api.misuse.empty()) << label;
                    const Bytes now = api.files[kTarget].bytes;
                    seen.insert(result.status);
                    switch (result.status) {
                        case ApplyStatus::Applied:
                            EXPECT_EQ(now, applied(before, stage.plan)) << label;
                            break;
                        case ApplyStatus::Refused:
                        case ApplyStatus::Failed:
                            EXPECT_EQ(now, before) << label << "\n" << test::describe(result.lines);
                            break;
                        case ApplyStatus::Torn:
                            EXPECT_TRUE(result.recorded) << label;
                            break;
                    }
                    // Whatever happened, undo brings back the bytes before the first change.
                    const test::ScriptedFileApi faulted = api;
                    carryOver(faulted);
                    bool ok = false;
                    const Lines lines = undo(false, &ok);
                    const bool changedAtAll = now != original;
                    if (changedAtAll || hasRecord()) {
                        EXPECT_TRUE(ok) << label << "\n" << test::describe(lines);
                    }
                    EXPECT_EQ(api.files[kTarget].bytes, original) << label << "\n" << test::describe(lines);
                    EXPECT_FALSE(hasRecord()) << label;
                }
            }
        }
    }

    EXPECT_EQ(seen, (std::set<ApplyStatus>{ApplyStatus::Applied, ApplyStatus::Refused, ApplyStatus::Failed,
                                           ApplyStatus::Torn}));

    // Undo failing at each of its own steps: run again, it finishes the job.
    test::ScriptedFileApi cleanUndo;
    cleanUndo.files = afterFirst.files;
    cleanUndo.folders = afterFirst.folders;
    {
        test::RecordingLog log;
        ASSERT_TRUE(runUndoCommand(kTarget, false, kStore, log, cleanUndo));
    }
    for (int kind = 0; kind < test::kFileCallKinds; ++kind) {
        for (int nth = 1; nth <= cleanUndo.made(static_cast<FileCall>(kind)); ++nth) {
            const std::string label = "undo, call kind " + std::to_string(kind) + " #" + std::to_string(nth);
            carryOver(afterFirst);
            api.faults = {{static_cast<FileCall>(kind), nth, 1117, 2}};
            undo();
            EXPECT_EQ(api.openHandles(), 0) << label;
            const test::ScriptedFileApi faulted = api;
            carryOver(faulted);
            const Lines again = undo();
            EXPECT_EQ(api.files[kTarget].bytes, original) << label << "\n" << test::describe(again);
        }
    }
}

TEST_F(ScriptedUndoTest, UndoRestoresWhatTheRecordAccountsForAndRefusesTheRest) {
    const Bytes original = pattern(300, 3);
    const ChangePlan plan = growingPlan(300);
    const Bytes changed = applied(original, plan);
    const std::string refused = "   Refused: the file changed since its undo record was written (";
    const std::string tail = "). Nothing was changed; undo --force puts the recorded bytes back anyway.";
    const std::string putBack = "   Put back 20 bytes in 2 ranges and the length of 300 bytes.";
    struct Case {
        const char* name;
        std::function<void(test::ScriptedFileApi&)> meddle;  // after the change
        bool force;
        Lines lines;  // after "Undoing"
        bool restored;
    };
    auto poke = [](std::size_t at, std::uint8_t value) {
        return [=](test::ScriptedFileApi& a) { a.files[kTarget].bytes[at] = value; };
    };
    const Case cases[] = {
        {"as the change left it", [](test::ScriptedFileApi&) {}, false, {putBack, " O.K."}, true},
        {"written to elsewhere", [](test::ScriptedFileApi& a) { a.files[kTarget].modified += 5; }, false,
         {refused + "it was written to after the change" + tail}, false},
        {"grown", [](test::ScriptedFileApi& a) { a.files[kTarget].bytes.push_back(0); }, false,
         {refused + "its size is 341 bytes, not 340" + tail}, false},
        {"a changed byte, same time", poke(101, 0), false,
         {refused + "its byte at offset 101 is not the change's" + tail}, false},
        {"a changed byte, forced", poke(101, 0), true, {putBack, " O.K."}, true},
        {"the record interrupted, the file torn",
         [&](test::ScriptedFileApi& a) {
             a.files[kTarget].bytes = original;
             a.files[kTarget].bytes[5] = 2;  // one byte of the change made it
             UndoRecord record;
             std::string problem;
             ASSERT_EQ(kStore.load(a, "/scripted/target", record, problem), UndoStore::Found::Yes);
             record.state = UndoState::Prepared;
             ASSERT_TRUE(kStore.save(a, record, problem));
         },
         false, {putBack, " O.K."}, true},
        {"the record interrupted, a byte neither old nor new",
         [&](test::ScriptedFileApi& a) {
             UndoRecord record;
             std::string problem;
             ASSERT_EQ(kStore.load(a, "/scripted/target", record, problem), UndoStore::Found::Yes);
             record.state = UndoState::Prepared;
             ASSERT_TRUE(kStore.save(a, record, problem));
             a.files[kTarget].bytes[6] = 0x55;
         },
         false, {refused + "its byte at offset 6 is not the change's" + tail}, false},
        {"already put back by hand",
         [&](test::ScriptedFileApi& a) { a.files[kTarget].bytes = original; }, false,
         {"   The file is already as it was before the change.", " O.K."}, true},
        {"a damaged record",
         [](test::ScriptedFileApi& a) { a.files[kRecord].bytes[60] ^= 1; }, true,
         {"   Refused: the undo record " + kRecord +
          " cannot be used: its checksum does not match (the record is damaged or cut short). Nothing was changed."},
         false},
        {"no record", [](test::ScriptedFileApi& a) { a.files.erase(kRecord); }, false,
         {"   No undo record for this file in state/undo."}, false},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = original;
        ASSERT_EQ(applyPlan(api, kTarget, plan, &kStore).status, ApplyStatus::Applied) << c.name;
        c.meddle(api);
        const Bytes meddled = api.files[kTarget].bytes;
        const bool hadRecord = hasRecord();
        bool ok = false;
        Lines lines = undo(c.force, &ok);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Undoing \"target\"") << c.name;
        EXPECT_EQ(Lines(lines.begin() + 1, lines.end()), c.lines) << c.name;
        EXPECT_EQ(ok, c.restored) << c.name;
        EXPECT_EQ(api.files[kTarget].bytes, c.restored ? original : meddled) << c.name;
        EXPECT_EQ(hasRecord(), hadRecord && !c.restored) << c.name;
    }
    (void)changed;
}

TEST_F(ScriptedUndoTest, AStaleOrUnfinishedRecordIsNeverAddedTo) {
    struct Case {
        const char* name;
        std::function<void(test::ScriptedFileApi&)> meddle;
        std::string problem;
    };
    const Case cases[] = {
        {"the file changed since", [](test::ScriptedFileApi& a) { a.files[kTarget].modified += 1; },
         "the file changed since its undo record " + kRecord + " was written; undo --force or removing the record comes first"},
        {"an earlier change interrupted",
         [](test::ScriptedFileApi& a) {
             UndoRecord record;
             std::string problem;
             ASSERT_EQ(kStore.load(a, "/scripted/target", record, problem), UndoStore::Found::Yes);
             record.state = UndoState::Prepared;
             ASSERT_TRUE(kStore.save(a, record, problem));
         },
         "an earlier change of this file was interrupted; its undo record " + kRecord + " must be used (undo) first"},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = pattern(300, 3);
        ASSERT_EQ(applyPlan(api, kTarget, growingPlan(300), &kStore).status, ApplyStatus::Applied);
        c.meddle(api);
        const auto before = api.files;
        const ApplyResult result = applyPlan(api, kTarget, growingPlan(340), &kStore);
        EXPECT_EQ(result.status, ApplyStatus::Refused) << c.name;
        EXPECT_TRUE(result.recordRefused) << c.name;
        EXPECT_EQ(result.lines, Lines{"   No undo record: " + c.problem + ". Nothing was changed."}) << c.name;
        EXPECT_EQ(api.files[kTarget].bytes, before.at(kTarget).bytes) << c.name;
        EXPECT_EQ(api.files[kRecord].bytes, before.at(kRecord).bytes) << c.name;
    }
    // Without a store the same plan is applied, and no record is touched.
    const auto records = api.files[kRecord].bytes;
    EXPECT_EQ(applyPlan(api, kTarget, growingPlan(340), nullptr).status, ApplyStatus::Applied);
    EXPECT_EQ(api.files[kRecord].bytes, records);
}

TEST_F(ScriptedUndoTest, CopyKeepsItsLinesAndCallsAndAddsTheRecord) {
    for (const bool recordFails : {false, true}) {
        const std::string label = recordFails ? "record refused" : "record kept";
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = test::aviLike(9000, 4664, 1, 1);
        api.files[kSource].bytes = test::aviLike(9000, 4664, 2, 2);
        test::ScriptedFileApi plain = api;
        test::RecordingLog plainLog;
        ASSERT_TRUE(runCopyCommand(kTarget, kSource, plainLog, plain));
        if (recordFails) api.faults = {{FileCall::MakeFolder, 2, 5}};  // the state folder cannot be made

        test::RecordingLog notes;
        bool ok = false;
        EXPECT_EQ(copy(notes, &ok), plainLog.lines) << label;
        EXPECT_TRUE(ok) << label;
        EXPECT_EQ(api.files[kTarget].bytes, plain.files[kTarget].bytes) << label;
        // The Copy's own calls are as without a record, in the same order; the record's
        // come between them and after the source is closed.
        Calls own;
        for (const std::string& call : api.calls) {
            const bool observers = call.find("state/") != std::string::npos || call.starts_with("mkdir") ||
                                   call.starts_with("info") || call.starts_with("name") ||
                                   call.starts_with("open to read") ||
                                   (call.starts_with("read") && call.find(" at ") != std::string::npos);
            if (!observers) own.push_back(call);
            if (call == "close source") break;
        }
        EXPECT_EQ(own, plain.calls) << label;
        EXPECT_EQ(hasRecord(), !recordFails) << label;
        if (recordFails) {
            EXPECT_EQ(notes.lines, Lines{"no undo record for \"target\": cannot write the undo record " + kRecord +
                                         ": code is 3; the copy goes on without one"});
        } else {
            EXPECT_TRUE(notes.lines.empty()) << test::describe(notes.lines);
            const test::ScriptedFileApi copied = api;
            carryOver(copied);
            EXPECT_EQ(undo(), (Lines{"Undoing \"target\"", "   Put back 4680 bytes in 1 range and the length of 9000 bytes.",
                                     " O.K."}));
            EXPECT_EQ(api.files[kTarget].bytes, test::aviLike(9000, 4664, 1, 1));
        }
    }
}

// What rescue relies on: a Copy that must keep a record writes nothing without one.
TEST_F(ScriptedUndoTest, ARequiredRecordThatCannotBeKeptStopsTheCopyBeforeItWrites) {
    api.files[kTarget].bytes = test::aviLike(9000, 4664, 1, 1);
    api.files[kSource].bytes = test::aviLike(9000, 4664, 2, 2);
    test::ScriptedFileApi plain = api;
    test::RecordingLog plainLog;
    ASSERT_TRUE(runCopyCommand(kTarget, kSource, plainLog, plain));
    api.faults = {{FileCall::MakeFolder, 2, 5}};

    test::RecordingLog log, notes;
    CopyUndo observer(api, kStore, notes, /*recordRequired=*/true);
    EXPECT_FALSE(runCopyCommand(kTarget, kSource, log, api, &observer));
    Lines expected = plainLog.lines;
    expected.pop_back();  // " O.K."
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(notes.lines, Lines{"no undo record for \"target\": cannot write the undo record " + kRecord +
                                 ": code is 3; nothing is written without one"});
    EXPECT_EQ(api.files[kTarget].bytes, test::aviLike(9000, 4664, 1, 1));
    EXPECT_FALSE(hasRecord());
    for (const std::string& call : api.calls) EXPECT_FALSE(call.starts_with("write target")) << call;
    EXPECT_EQ(api.calls.back(), "close source");
}

TEST_F(ScriptedUndoTest, ACopyThatFailsTakesItsRecordBackOrKeepsItWhenTorn) {
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        bool recordKept;
        Lines notes;
    };
    const Case cases[] = {
        // The record's own write is the first write; the Copy's header is the second.
        {"write fails, put back", {{FileCall::Write, 2, 112, 100}}, false, {}},
        {"write and put-back fail", {{FileCall::Write, 2, 112, 100}, {FileCall::Write, 3, 112, 0}}, true,
         {"the undo record " + kRecord + " is kept: quellor-cli undo \"target\" puts the bytes back"}},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = test::aviLike(9000, 380, 1, 1);
        api.files[kSource].bytes = test::aviLike(9000, 380, 2, 2);
        api.faults = c.faults;
        test::RecordingLog notes;
        bool ok = true;
        copy(notes, &ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(hasRecord(), c.recordKept) << c.name;
        EXPECT_EQ(notes.lines, c.notes) << c.name;
        const test::ScriptedFileApi after = api;
        carryOver(after);
        undo();
        EXPECT_EQ(api.files[kTarget].bytes, test::aviLike(9000, 380, 1, 1)) << c.name;
    }
}

// copy, then a repair of the same file: undo goes back to before the copy.
TEST_F(ScriptedUndoTest, ChangesAccumulateAndUndoGoesBackToBeforeTheFirst) {
    api.files[kTarget].bytes = test::aviLike(9000, 380, 1, 1);
    api.files[kSource].bytes = test::aviLike(9000, 380, 2, 2);
    const Bytes original = api.files[kTarget].bytes;
    test::RecordingLog notes;
    bool ok = false;
    copy(notes, &ok);
    ASSERT_TRUE(ok);
    ChangePlan repair = growingPlan(9000);
    repair.writes.push_back({390, Bytes(20, 0x11), "past the header", "", "", {}});  // half over the copied header
    ASSERT_EQ(applyPlan(api, kTarget, repair, &kStore).status, ApplyStatus::Applied);
    EXPECT_EQ(undo(), (Lines{"Undoing \"target\"", "   Put back 410 bytes in 1 range and the length of 9000 bytes.",
                             " O.K."}));
    EXPECT_EQ(api.files[kTarget].bytes, original);
}

}  // namespace
}  // namespace quellor
