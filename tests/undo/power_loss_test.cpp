// The power-loss mode of the scripted file functions over every command that changes a
// file: the machine goes off at each call in turn, every write that no flush of its file
// followed and every rename that no flush of its folder followed is lost, and what the
// medium holds is checked. The numbers are those of the rules in apply_plan.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "engine/header_commands.h"
#include "engine/repair/repair_command.h"
#include "engine/rescue/rescue_command.h"
#include "engine/undo/undo_command.h"
#include "tests/support/apply_at.h"
#include "tests/support/avi_builder.h"
#include "tests/support/scripted_file_api.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

using test::Bytes;
using test::ScriptedFileApi;

const std::string kTarget = "clip.avi";
const std::string kDonor = "good.avi";
const UndoStore kStore("state/undo");

// A recording never closed (no idx1, sizes as a writer leaves them at its start): its
// repair rewrites fields and appends an index.
Bytes neverClosed() {
    const test::BuiltAvi built = test::AviBuilder().video().audio().interleaved(12, {1000, 640}).withoutIdx1().build();
    Bytes bytes = built.bytes();
    test::putU32(bytes, 4, 0);
    test::putU32(bytes, built.layout.moviOffsets[0] + 4, 4);
    return bytes;
}

// Frames of a coding the fit check does not know (their bytes are a pattern), which a
// donor of the same settings fits with a warning.
test::BuiltAvi clip(std::size_t frames) {
    return test::AviBuilder().video(320, 240, 25, "QLRT").audio().junkAfterHeader(300).interleaved(frames, {1000, 640}).build();
}

// A long clip whose header (and the JUNK after it) is zeroed.
Bytes zeroedHeader() {
    Bytes bytes = clip(30).bytes();
    std::fill(bytes.begin(), bytes.begin() + 600, 0);
    return bytes;
}

// The state folder as quellor-cli finds it: made when it looked for it.
ScriptedFileApi withFiles(std::map<std::string, Bytes> files) {
    ScriptedFileApi api;
    api.folders = {"state", "state/undo"};
    for (auto& [path, bytes] : files) api.files[path].bytes = std::move(bytes);
    return api;
}

bool recordOnMedium(const ScriptedFileApi& medium) {
    for (const auto& [path, file] : medium.files) {
        if (path.starts_with(kStore.folder()) && path.ends_with(".undo")) return true;
    }
    return false;
}

struct Command {
    const char* name;
    std::function<ScriptedFileApi()> setup;
    std::function<void(ScriptedFileApi&)> run;
    Bytes original;  // before any recorded change: what undo must give back
};

TEST(PowerLossTest, AtEveryCallOfEveryCommandTheMediumIsAsBeforeOrUndoneExactly) {
    test::RecordingLog log, notes;
    const Bytes copyTarget = test::aviLike(9000, 4664, 1, 1), copySource = test::aviLike(9000, 4664, 2, 2);
    const auto copyThen = [&] {
        ScriptedFileApi api = withFiles({{kTarget, copyTarget}, {kDonor, copySource}});
        EXPECT_TRUE(runCopyCommand(kTarget, kDonor, log, api, {&kStore, false, &notes}));
        ScriptedFileApi after;
        after.files = api.files;
        after.folders = api.folders;
        return after;
    };
    const Command commands[] = {
        {"copy", [&] { return withFiles({{kTarget, copyTarget}, {kDonor, copySource}}); },
         [&](ScriptedFileApi& api) { runCopyCommand(kTarget, kDonor, log, api, {&kStore, false, &notes}); }, copyTarget},
        {"copy --repair", [&] { return withFiles({{kTarget, zeroedHeader()}, {kDonor, clip(10).bytes()}}); },
         [&](ScriptedFileApi& api) { rescue::runCopyRepairCommand(kTarget, kDonor, &kStore, log, notes, api); },
         zeroedHeader()},
        {"repair", [&] { return withFiles({{kTarget, neverClosed()}}); },
         [&](ScriptedFileApi& api) { repair::runRepairCommand(kTarget, &kStore, log, api); }, neverClosed()},
        {"rescue", [&] { return withFiles({{kTarget, zeroedHeader()}, {kDonor, clip(10).bytes()}}); },
         [&](ScriptedFileApi& api) { rescue::runRescueCommand(kTarget, {kDonor}, &kStore, log, notes, {}, api); },
         zeroedHeader()},
        {"undo of a copy", copyThen, [&](ScriptedFileApi& api) { runUndoCommand(kTarget, false, kStore, log, api); },
         copyTarget},
    };
    for (const Command& command : commands) {
        ScriptedFileApi clean = command.setup();
        const Bytes before = clean.files[kTarget].bytes;
        command.run(clean);
        const Bytes after = clean.files[kTarget].bytes;
        ASSERT_NE(after, before) << command.name << ": the command changes nothing\n" << test::describe(log.lines);
        std::set<std::string> seen;  // what the medium was left holding
        for (int n = 1; n <= clean.madeInAll(); ++n) {
            const std::string label = std::string(command.name) + ", power lost at call " + std::to_string(n);
            ScriptedFileApi api = command.setup();
            api.powerLossAt = n;
            command.run(api);
            EXPECT_TRUE(api.misuse.empty()) << label << ": " << api.misuse.front();
            ScriptedFileApi medium = api.afterPowerLoss();
            const Bytes now = medium.files[kTarget].bytes;
            if (!recordOnMedium(medium)) {
                // Rule 3: no record on the medium, no byte of the file changed on it (an
                // undo, for its part, flushes the file before its record goes).
                EXPECT_EQ(now, before == command.original ? before : command.original) << label;
                seen.insert(now == command.original ? "no record, as before" : "no record, changed");
                continue;
            }
            seen.insert(now == before ? "record, as before" : now == after ? "record, as after" : "record, torn");
            test::RecordingLog undoLog;
            EXPECT_TRUE(runUndoCommand(kTarget, false, kStore, undoLog, medium)) << label << "\n"
                                                                                  << test::describe(undoLog.lines);
            EXPECT_EQ(medium.files[kTarget].bytes, command.original) << label << "\n" << test::describe(undoLog.lines);
            EXPECT_FALSE(recordOnMedium(medium)) << label;
        }
        for (const std::string& what : seen) std::cout << "power lost during " << command.name << ": " << what << "\n";
        EXPECT_TRUE(seen.count("no record, as before") + seen.count("record, as before") > 0) << command.name;
        EXPECT_TRUE(seen.count("record, as after") + seen.count("record, torn") > 0) << command.name;
    }
}

}  // namespace
}  // namespace quellor
