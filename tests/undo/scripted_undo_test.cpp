// Applying a change plan and undoing it against the scripted stand-in: the order of the
// record's and the file's steps, a fault at each of them in turn, and what undo accepts.
// The numbers are those of the rules at the top of engine/undo/apply_plan.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/header_commands.h"
#include "engine/undo/apply_plan.h"
#include "engine/undo/undo_command.h"
#include "tests/support/apply_at.h"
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
// A name in the store's folder, with the separator the system's paths take.
std::string inStore(const std::string& name) {
#ifdef _WIN32
    return "state/undo\\" + name;
#else
    return "state/undo/" + name;
#endif
}
constexpr std::size_t kSealSize = 40;  // what marking a record complete appends

Bytes pattern(std::size_t size, std::uint8_t seed) { return test::aviLike(size, 380, 1000 + seed, seed); }

// A repair-like plan: two fields inside the file and an index appended past its end.
ChangePlan growingPlan(std::uint64_t size) {
    ChangePlan plan;
    plan.writes.push_back({4, {1, 2, 3, 4}, "RIFF size", "1001", "67305985", {}});
    plan.writes.push_back({100, Bytes(16, 0xAB), "strh.dwLength", "0", "x", {}});
    plan.writes.push_back({size, Bytes(40, 0xCD), "idx1", "", "", {}});
    plan.newLength = size + 40;
    plan.plannedLength = size;
    return plan;
}

Bytes applied(Bytes bytes, const ChangePlan& plan) {
    if (plan.newLength) bytes.resize(*plan.newLength);
    for (const PlannedWrite& w : plan.writes) std::copy(w.bytes.begin(), w.bytes.end(), bytes.begin() + static_cast<long>(w.offset));
    return bytes;
}

class ScriptedUndoTest : public ::testing::Test {
public:  // the tables' rows meddle through the fixture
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
    Lines copy(test::RecordingLog& notes, bool* ok = nullptr, bool recordRequired = false) {
        test::RecordingLog log;
        const bool result = runCopyCommand(kTarget, kSource, log, api, {&kStore, recordRequired, &notes});
        if (ok) *ok = result;
        return log.lines;
    }
    ApplyResult apply(const ChangePlan& plan, const UndoStore* store = &kStore) {
        const test::AppliedAt at = test::applyAt(api, kTarget, plan, store);
        EXPECT_EQ(at.openError, ERROR_SUCCESS);
        return at.result;
    }
    // A fresh stand-in holding the files and the records of `from`, without its faults.
    void carryOver(const test::ScriptedFileApi& from) {
        api = test::ScriptedFileApi{};
        api.files = from.files;
        api.folders = from.folders;
    }
    // Records are named by the file's identity: the scripted volume and its index.
    std::string record() { return test::scriptedRecord(api, kStore, kTarget); }
    bool hasRecord() { return api.files.count(record()) != 0; }
    UndoState recordState() {
        UndoRecord decoded;
        EXPECT_EQ(decodeUndoRecord(api.files[record()].bytes, decoded), "");
        return decoded.state;
    }
    // Takes the record back to prepared, as a change stopped before its seal leaves it.
    void unseal() {
        UndoRecord decoded;
        ASSERT_EQ(decodeUndoRecord(api.files[record()].bytes, decoded), "");
        Bytes& bytes = api.files[record()].bytes;
        bytes.resize(bytes.size() - kSealSize);
        ASSERT_EQ(decodeUndoRecord(bytes, decoded), "");
        ASSERT_EQ(decoded.state, UndoState::Prepared);
    }

    test::ScriptedFileApi api;
};

// Rules 1, 3 and 4: the record is durable (flushed, then renamed into place with its
// folder flushed) before the first write to the file; the file is flushed before the
// record is sealed complete; the seal costs no flush and comes before the file is let go.
TEST_F(ScriptedUndoTest, RecordIsDurableBeforeTheFileChangesAndSealedBeforeItIsLetGo) {
    api.files[kTarget].bytes = pattern(200, 1);
    api.folders = {"state", "state/undo"};
    const ChangePlan plan = growingPlan(200);
    const ApplyResult result = apply(plan);
    EXPECT_EQ(result.status, ApplyStatus::Applied) << result.refusal;
    EXPECT_TRUE(result.notes.empty()) << test::describe(result.notes);
    const std::string rec = record(), temp = rec + ".new";
    const std::size_t body = api.files[rec].bytes.size() - kSealSize;
    const Calls expected = {
        "open target", "info target", "read target 4 at 4", "read target 16 at 100",
        // rule 3: the record, whole and flushed, and its name on the medium
        "name target", "open to read " + rec, "open to read " + inStore(legacyUndoRecordName("/scripted/target")),
        "read target 4 at 4", "read target 16 at 100", "create " + temp,
        "write " + temp + " " + std::to_string(body) + " at 0", "flush " + temp, "close " + temp,
        "rename " + temp + " to " + rec,
        // the file looked at again after the record's flushes, the longest pause (rule 1)
        "info target",
        // the change, dated by its own handle, and flushed (rule 4)
        "seek target 240", "end target at 240", "write target 4 at 4", "write target 16 at 100",
        "write target 40 at 200", "date target", "flush target",
        // the seal, unflushed, while the file is still held (rule 1)
        "info target", "open to update " + rec, "size " + rec, "write " + rec + " " + std::to_string(kSealSize) + " at " + std::to_string(body),
        "close " + rec, "close target"};
    EXPECT_EQ(api.calls, expected);
    EXPECT_EQ(api.files[kTarget].bytes, applied(pattern(200, 1), plan));
    EXPECT_EQ(recordState(), UndoState::Complete);
    // Three flushes in all: the record, its folder entry (the write-through rename), the file.
    EXPECT_EQ(api.made(FileCall::Flush), 2);
    EXPECT_EQ(api.made(FileCall::Rename), 1);
}

// Rule 2: whatever refuses a plan does so before the first byte.
TEST_F(ScriptedUndoTest, PlansThatDoNotFitAreRefusedWithNothingChanged) {
    struct Case {
        const char* name;
        ChangePlan plan;
        std::string line;
    };
    auto planned = [](ChangePlan plan, std::uint64_t length) {
        plan.plannedLength = length;
        return plan;
    };
    const Case cases[] = {
        {"shorter", {{}, 199, std::nullopt}, "   Refused: the plan would shorten the file from 200 to 199 bytes. Nothing was changed."},
        {"past the end", {{{190, Bytes(11, 1), "idx1", "", "", {}}}, std::nullopt, std::nullopt},
         "   Refused: the write of idx1 (11 bytes at 190) lies past the end of the file. Nothing was changed."},
        {"past the new length", {{{195, Bytes(11, 1), "idx1", "", "", {}}}, 205, std::nullopt},
         "   Refused: the write of idx1 (11 bytes at 195) lies past the end of the file. Nothing was changed."},
        {"offset beyond any length", {{{~std::uint64_t{0} - 2, Bytes(4, 1), "f", "", "", {}}}, std::nullopt, std::nullopt},
         "   Refused: the write of f (4 bytes at 18446744073709551613) lies past the end of the file. Nothing was changed."},
        {"the file changed since it was planned", {{{20, Bytes(4, 1), "LIST size", "", "", Bytes(4, 0)}}, std::nullopt, std::nullopt},
         "   Refused: the file changed since it was read (LIST size at 20). Nothing was changed."},
        // Bytes another program appended while the plan was made are never written over.
        {"the file grew since it was planned", planned(growingPlan(180), 180),
         "   Refused: the file's length changed since it was read (from 180 to 200 bytes). Nothing was changed."},
        // One limit for every change, so that its record is one undo can load.
        {"more than one change may write", {{{0, Bytes(kMaxChangeBytes + 1, 1), "f", "", "", {}}}, kMaxChangeBytes + 1, std::nullopt},
         "   Refused: the change would write 268435457 bytes, more than the 268435456 one change may write (so that its "
         "undo record stays one undo can read). Nothing was changed."},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = pattern(200, 1);
        const ApplyResult result = apply(c.plan);
        EXPECT_EQ(result.status, ApplyStatus::Refused) << c.name;
        EXPECT_EQ(applyFailureLines(result, "written", "bytes"), Lines{c.line}) << c.name;
        EXPECT_EQ(api.files[kTarget].bytes, pattern(200, 1)) << c.name;
        EXPECT_FALSE(hasRecord()) << c.name;
        EXPECT_EQ(api.made(FileCall::Write), 0) << c.name;
    }
}

// Rule 1: another program that got at the file while it was held (on Linux, once the
// write lease it broke timed out: the record's flushes on a slow card are the longest
// pause) is noticed before the next write, and the change stops there: as before when
// nothing was written, torn but undoable when the hold went in the middle.
TEST_F(ScriptedUndoTest, AHoldBrokenWhileTheChangeRunsStopsItBeforeItsNextWrite) {
    constexpr DWORD kHoldBroken = ERROR_LOCK_VIOLATION;
    const std::string stopped = "   Another program opened the file while this change held it; the change stopped "
                                "before its next write.";
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        bool appendWhileRecording;
        ApplyStatus status;
        Lines lines;
        bool onTopOfAnEarlierChange = false;
    };
    std::vector<Fault> fromSecondWrite;  // the hold gone after the file's first write, for good
    for (int nth = 3; nth < 12; ++nth) fromSecondWrite.push_back({FileCall::Write, nth, kHoldBroken, 0});
    const Case cases[] = {
        {"the file grown by another program while the record was written", {}, true, ApplyStatus::Refused,
         {"   Refused: the file changed while its undo record was written (another program had it). Nothing was changed."}},
        // The earlier change's record stays, dated as before: undo then sees that the file
        // changed since, and never cuts off what the other program appended.
        {"the same over an earlier change", {}, true, ApplyStatus::Refused,
         {"   Refused: the file changed while its undo record was written (another program had it). Nothing was changed."},
         true},
        {"the hold found broken at the first change", {{FileCall::Truncate, 1, kHoldBroken, 0}}, false,
         ApplyStatus::Failed, {"   Failed writing the file. code is 33", stopped}},
        {"the hold lost after the first write", fromSecondWrite, false, ApplyStatus::Torn,
         {"   Failed writing the file. code is 33", stopped, "   Could not restore the original bytes: code is 33."}},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = pattern(200, 1);
        api.folders = {"state", "state/undo"};
        Bytes start = pattern(200, 1);
        if (c.onTopOfAnEarlierChange) {
            ASSERT_EQ(apply(growingPlan(200)).status, ApplyStatus::Applied);
            start = api.files[kTarget].bytes;
        }
        api.faults = c.faults;
        const Bytes appended(1000, 'x');
        if (c.appendWhileRecording) {
            api.onOpen = [&, once = false](const std::string& call) mutable {
                if (call.starts_with("create ") && !once) {
                    once = true;
                    Bytes& bytes = api.files[kTarget].bytes;
                    bytes.insert(bytes.end(), appended.begin(), appended.end());
                    api.files[kTarget].modified += 7;
                }
            };
        }
        const ApplyResult result = apply(growingPlan(start.size()));
        api.onOpen = nullptr;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(applyFailureLines(result, "written", "bytes"), c.lines) << c.name;
        Bytes expected = start;
        if (c.appendWhileRecording) expected.insert(expected.end(), appended.begin(), appended.end());
        if (c.onTopOfAnEarlierChange) {
            EXPECT_EQ(recordState(), UndoState::Complete) << c.name;
            bool ok = true;
            const Lines lines = undo(false, &ok);
            EXPECT_FALSE(ok) << c.name << test::describe(lines);
            EXPECT_EQ(api.files[kTarget].bytes, expected) << c.name << ": nothing cut off";
            continue;
        }
        if (c.status == ApplyStatus::Torn) {
            EXPECT_TRUE(result.recorded) << c.name;
            api.faults.clear();
            EXPECT_EQ(recordState(), UndoState::Prepared) << c.name;
            bool ok = false;
            undo(false, &ok);
            EXPECT_TRUE(ok) << c.name;
        }
        EXPECT_EQ(api.files[kTarget].bytes, expected) << c.name << ": the other program's bytes kept, ours gone";
        EXPECT_FALSE(hasRecord()) << c.name;
    }
}

// Rule 6, and the heart of it: whichever single step fails, the file is afterwards as
// before, or undo makes it so; and undo itself, failing at any step, can be run again.
TEST_F(ScriptedUndoTest, AFaultAtEveryStepInTurnLeavesTheFileAsBeforeOrUndoable) {
    const Bytes original = pattern(300, 3);
    const ChangePlan first = growingPlan(300);
    ChangePlan second = growingPlan(340);  // a later change over the first: both undone together
    second.writes[0].bytes = {9, 9, 9, 9};
    second.writes.push_back({150, Bytes(30, 0x77), "JUNK", "", "", {}});

    // The file and its records after the first change, when the second is being tested.
    test::ScriptedFileApi afterFirst;
    afterFirst.files[kTarget].bytes = original;
    ASSERT_EQ(test::applyAt(afterFirst, kTarget, first, &kStore).result.status, ApplyStatus::Applied);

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
        ASSERT_EQ(test::applyAt(clean, kTarget, stage.plan, &kStore).result.status, ApplyStatus::Applied) << stage.name;
        for (int kind = 0; kind < test::kFileCallKinds; ++kind) {
            for (int nth = 1; nth <= clean.made(static_cast<FileCall>(kind)); ++nth) {
                // A failed write, alone and with the write after it (its put-back) failing too.
                const bool writes = static_cast<FileCall>(kind) == FileCall::Write;
                for (const int also : writes ? std::vector<int>{0, 1} : std::vector<int>{0}) {
                for (const DWORD limit : {0u, 2u}) {
                    const std::string label = std::string(stage.name) + ", call kind " + std::to_string(kind) + " #" +
                                              std::to_string(nth) + (also ? " and the next" : "") + " limit " +
                                              std::to_string(limit);
                    carryOver(start);
                    api.faults = {{static_cast<FileCall>(kind), nth, 1117, limit}};
                    if (also) api.faults.push_back({FileCall::Write, nth + 1, 1117, 0});
                    const ApplyResult result = test::applyAt(api, kTarget, stage.plan, &kStore).result;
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
                            EXPECT_EQ(now, before) << label << "\n" << result.refusal;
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

// Rule 5, and what undo accepts: the bytes and length the record accounts for, a torn
// change or undo byte for byte; forced, the recorded bytes only, never a length the
// change did not give, never another file.
TEST_F(ScriptedUndoTest, UndoRestoresWhatTheRecordAccountsForAndRefusesTheRest) {
    const Bytes original = pattern(300, 3);
    const ChangePlan plan = growingPlan(300);
    const std::string refused = "   Refused: the file changed since its undo record was written (";
    const std::string tail = "). Nothing was changed.";
    const std::string forceWould = "   undo --force would write the 20 recorded bytes over what is there now, and nothing else.";
    const std::string putBack = "   Put back 20 bytes in 2 ranges and the length of 300 bytes.";
    struct Case {
        const char* name;
        std::function<void(ScriptedUndoTest&)> meddle;  // after the change
        bool force;
        Lines lines;                              // after "Undoing"
        std::function<Bytes(const Bytes&)> then;  // the file afterwards, from the meddled one
        bool ok;
    };
    auto poke = [](std::size_t at, std::uint8_t value) {
        return [=](ScriptedUndoTest& t) { t.api.files[kTarget].bytes[at] = value; };
    };
    const auto same = [](const Bytes& b) { return b; };
    const auto back = [&](const Bytes&) { return original; };
    const Case cases[] = {
        {"as the change left it", [](ScriptedUndoTest&) {}, false, {putBack, " O.K."}, back, true},
        {"written to elsewhere", [](ScriptedUndoTest& t) { t.api.files[kTarget].modified += 5; }, false,
         {refused + "it was written to after the change" + tail, forceWould}, same, false},
        {"grown", [](ScriptedUndoTest& t) { t.api.files[kTarget].bytes.push_back(0); }, false,
         {refused + "its size is 341 bytes, not 340" + tail, forceWould}, same, false},
        // --force never cuts what another program appended: the recorded bytes go back,
        // the length stays.
        {"grown, forced", [](ScriptedUndoTest& t) { t.api.files[kTarget].bytes.resize(440, 0x42); }, true,
         {"   Put back 20 bytes in 2 ranges; the length stays 440 bytes (it was 300 before the change): bytes the "
          "change did not add are never cut.",
          " O.K."},
         [&](const Bytes& b) {
             Bytes out = b;
             std::copy(original.begin(), original.begin() + 300, out.begin());
             return out;
         },
         true},
        {"a changed byte, same time", poke(101, 0), false,
         {refused + "its byte at offset 101 is not the change's" + tail, forceWould}, same, false},
        {"a changed byte, forced", poke(101, 0), true, {putBack, " O.K."}, back, true},
        {"the change interrupted, the file torn",
         [&](ScriptedUndoTest& t) {
             t.unseal();
             t.api.files[kTarget].bytes = original;
             t.api.files[kTarget].bytes[5] = 2;  // one byte of the change made it
         },
         false, {putBack, " O.K."}, back, true},
        {"the change interrupted, a byte neither old nor new",
         [&](ScriptedUndoTest& t) {
             t.unseal();
             t.api.files[kTarget].bytes[6] = 0x55;
         },
         false, {refused + "its byte at offset 6 is not the change's" + tail, forceWould}, same, false},
        {"already put back by hand", [&](ScriptedUndoTest& t) { t.api.files[kTarget].bytes = original; }, false,
         {"   The file is already as it was before the change.", " O.K."}, back, true},
        {"a damaged record", [](ScriptedUndoTest& t) { t.api.files[t.record()].bytes[60] ^= 1; }, true,
         {"   Refused: the undo record " + inStore("file-00000007-") + std::string(16, '?') +
          " cannot be used: its checksum does not match (the record is damaged or cut short). Nothing was changed."},
         same, false},
        {"no record", [](ScriptedUndoTest& t) { t.api.files.erase(t.record()); }, false,
         {"   No undo record for this file in state/undo."}, same, false},
        // Another file at the name (a later recording, or a file given the inode number
        // with another generation): its record is not this file's, forced or not.
        {"another file at its name, forced", [](ScriptedUndoTest& t) { t.api.files[kTarget].id += 1; }, true,
         {"   No undo record for this file in state/undo."}, same, false},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = original;
        ASSERT_EQ(apply(plan).status, ApplyStatus::Applied) << c.name;
        const std::string rec = record();
        c.meddle(*this);
        const Bytes meddled = api.files[kTarget].bytes;
        const bool hadRecord = api.files.count(rec) != 0;
        bool ok = false;
        Lines lines = undo(c.force, &ok);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Undoing \"target\"") << c.name;
        Lines rest(lines.begin() + 1, lines.end());
        for (std::string& line : rest) {  // the record's name holds the file index
            if (const auto at = line.find("file-00000007-"); at != std::string::npos) line.replace(at + 14, 16, 16, '?');
            if (const auto at = line.find("????????????????.undo"); at != std::string::npos) line.erase(at + 16, 5);
        }
        EXPECT_EQ(rest, c.lines) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(api.files[kTarget].bytes, c.then(meddled)) << c.name;
        EXPECT_EQ(api.files.count(rec) != 0, hadRecord && !c.ok) << c.name;
    }
}

// A record is only added to while the file is exactly as its last change left it; one
// whose change never finished stops every change, with or without a record wanted.
TEST_F(ScriptedUndoTest, AStaleOrUnfinishedRecordIsNeverAddedTo) {
    struct Case {
        const char* name;
        std::function<void(ScriptedUndoTest&)> meddle;
        bool interrupted;
        std::string problem;
    };
    const Case cases[] = {
        {"the file changed since", [](ScriptedUndoTest& t) { t.api.files[kTarget].modified += 1; }, false,
         "the file changed since its undo record RECORD was written; undo --force (or removing the record) comes first"},
        {"an earlier change interrupted", [](ScriptedUndoTest& t) { t.unseal(); }, true,
         "an earlier change of this file was interrupted; its undo record RECORD must be used (undo) first"},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = pattern(300, 3);
        ASSERT_EQ(apply(growingPlan(300)).status, ApplyStatus::Applied);
        c.meddle(*this);
        const auto before = api.files;
        std::string problem = c.problem;
        problem.replace(problem.find("RECORD"), 6, record());
        for (const bool required : {true, false}) {
            const ApplyResult result = test::applyAt(api, kTarget, growingPlan(340), &kStore, required).result;
            if (c.interrupted || required) {
                EXPECT_EQ(result.status, ApplyStatus::Refused) << c.name;
                EXPECT_EQ(result.interrupted, c.interrupted) << c.name;
                EXPECT_EQ(result.refusal, problem) << c.name;
                EXPECT_EQ(api.files[kTarget].bytes, before.at(kTarget).bytes) << c.name;
            } else {
                // Not required: the change goes on, and the stale record is left alone.
                EXPECT_EQ(result.status, ApplyStatus::Applied) << c.name;
                EXPECT_EQ(result.recordProblem, problem) << c.name;
            }
            EXPECT_EQ(api.files[record()].bytes, before.at(record()).bytes) << c.name;
        }
    }
}

// The window's Copy and copy with a record print the same lines and write the same bytes.
TEST_F(ScriptedUndoTest, CopyKeepsItsLinesAndAddsTheRecord) {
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
        EXPECT_EQ(hasRecord(), !recordFails) << label;
        if (recordFails) {
            EXPECT_EQ(notes.lines, Lines{"no undo record for \"target\": cannot write the undo record " + record() +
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

// What rescue and copy --repair rely on: a Copy that must keep a record writes nothing
// without one.
TEST_F(ScriptedUndoTest, ARequiredRecordThatCannotBeKeptStopsTheCopyBeforeItWrites) {
    api.files[kTarget].bytes = test::aviLike(9000, 4664, 1, 1);
    api.files[kSource].bytes = test::aviLike(9000, 4664, 2, 2);
    test::ScriptedFileApi plain = api;
    test::RecordingLog plainLog;
    ASSERT_TRUE(runCopyCommand(kTarget, kSource, plainLog, plain));
    api.faults = {{FileCall::MakeFolder, 2, 5}};

    test::RecordingLog notes;
    bool ok = true;
    const Lines lines = copy(notes, &ok, /*recordRequired=*/true);
    EXPECT_FALSE(ok);
    Lines expected = plainLog.lines;
    expected.pop_back();  // " O.K."
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(notes.lines, Lines{"no undo record for \"target\": cannot write the undo record " + record() +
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
        Lines lines;  // after the source's summary
        Lines notes;
    };
    const Case cases[] = {
        // The record's own write is the first write; the Copy's header is the second.
        {"write fails, put back", {{FileCall::Write, 2, 112, 100}}, false,
         {"   Failed writing the file. code is 112"}, {}},
        {"write and put-back fail", {{FileCall::Write, 2, 112, 100}, {FileCall::Write, 3, 112, 0}}, true,
         {"   Failed writing the file. code is 112", "   Could not restore the original header: code is 112."},
         {"the undo record RECORD is kept: undo puts the bytes back"}},
    };
    for (const Case& c : cases) {
        api = test::ScriptedFileApi{};
        api.files[kTarget].bytes = test::aviLike(9000, 380, 1, 1);
        api.files[kSource].bytes = test::aviLike(9000, 380, 2, 2);
        api.faults = c.faults;
        test::RecordingLog notes;
        bool ok = true;
        const Lines lines = copy(notes, &ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.lines.size()), lines.end()), c.lines) << c.name;
        EXPECT_EQ(hasRecord(), c.recordKept) << c.name;
        Lines expectedNotes = c.notes;
        for (std::string& note : expectedNotes) note.replace(note.find("RECORD"), 6, record());
        EXPECT_EQ(notes.lines, expectedNotes) << c.name;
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
    ASSERT_EQ(apply(repair).status, ApplyStatus::Applied);
    EXPECT_EQ(undo(), (Lines{"Undoing \"target\"", "   Put back 410 bytes in 1 range and the length of 9000 bytes.",
                             " O.K."}));
    EXPECT_EQ(api.files[kTarget].bytes, original);
}

}  // namespace
}  // namespace quellor
