// The Rescue command against the scripted file functions: what it copies is what it
// checked, whatever another program does to the donor between the two.
#include <gtest/gtest.h>

#include "engine/rescue/rescue_command.h"
#include "tests/support/apply_at.h"
#include "tests/support/avi_builder.h"
#include "tests/support/scripted_file_api.h"
#include "tests/support/test_support.h"

namespace quellor::rescue {
namespace {

using test::Bytes;
using test::Lines;

const UndoStore kStore("state/undo");

// Frames of a coding the fit check does not know, which a donor of the same settings
// fits with a warning.
Bytes clip(std::size_t frames, std::uint32_t width = 320) {
    return test::AviBuilder().video(width, 240, 25, "QLRT").audio().junkAfterHeader(300).interleaved(frames, {1000, 640})
        .build()
        .bytes();
}

TEST(RescueCommandTest, CopiesOnlyTheDonorItCheckedWhateverTakesItsPlace) {
    Bytes target = clip(30);
    std::fill(target.begin(), target.begin() + 600, 0);
    const std::string changed = "   The donor changed since it was checked; nothing was changed.";
    struct Case {
        const char* name;
        Bytes swappedIn;  // what stands at the donor's name when rescue opens it to copy
        bool rescued;
        std::string line;  // the last, when not rescued
    };
    const Case cases[] = {
        {"the donor as checked", clip(10), true, ""},
        // Its header fits as well as the checked one did, but it is not the one checked.
        {"another clip's header in its place", clip(10, 640), false, changed},
        {"foreign bytes in its place", Bytes(20000, 0x5A), false, "   The copy did not succeed; the repair was not run."},
    };
    for (const Case& c : cases) {
        test::ScriptedFileApi api;
        api.folders = {"state", "state/undo"};
        api.files["clip.avi"].bytes = target;
        api.files["good.avi"].bytes = clip(10);
        // The ranking opens the donor to read; the copy opens it alone, later.
        api.onOpen = [&](const std::string& call) {
            if (call == "open good.avi") api.files["good.avi"].bytes = c.swappedIn;
        };
        test::RecordingLog log, notes;
        const bool healthy = runRescueCommand("clip.avi", {"good.avi"}, &kStore, log, notes, {}, api);
        EXPECT_EQ(healthy, c.rescued) << c.name << "\n" << test::describe(log.lines);
        EXPECT_EQ(api.openHandles(), 0) << c.name;
        if (c.rescued) continue;
        EXPECT_EQ(log.lines.back(), c.line) << c.name;
        EXPECT_EQ(api.files["clip.avi"].bytes, target) << c.name;
        EXPECT_EQ(api.files.count(test::scriptedRecord(api, kStore, "clip.avi")), 0u) << c.name;
    }
}

}  // namespace
}  // namespace quellor::rescue
