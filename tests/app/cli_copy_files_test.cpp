// quellor-cli copy's run through its files, on the scripted file functions: each file
// is opened once for the whole run (the record lookup, the fit check and the copy read
// through one handle), the source once for several targets, every handle closed at the
// end; and where a file cannot be held so, the lines are those of each step alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli_copy_files.h"
#include "engine/avi/avi_reader.h"
#include "tests/support/avi_builder.h"
#include "tests/support/scripted_file_api.h"

namespace quellor::cli {
namespace {

class Lines final : public ActivityLog {
public:
    void append(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

int opensOf(const test::ScriptedFileApi& api, const std::string& path) {
    int opens = 0;
    for (const std::string& call : api.calls) {
        const bool open = call.rfind("open", 0) == 0 || call.rfind("create", 0) == 0;
        opens += open && call.size() > path.size() && call.compare(call.size() - path.size(), path.size(), path) == 0 &&
                 call[call.size() - path.size() - 1] == ' ';
    }
    return opens;
}

TEST(CliCopyFilesTest, EachFileOpenedOnceForTheWholeRun) {
    const test::BuiltAvi built = test::AviBuilder().video().audio().jpegFrameStarts().interleaved(20, {2000, 640}).build();
    const test::Bytes clip = built.bytes();
    const test::Bytes other = test::AviBuilder().video().audio().jpegFrameStarts().interleaved(30, {2000, 640}).build().bytes();
    const auto length = static_cast<std::ptrdiff_t>(built.layout.headerLength);
    const struct {
        const char* label;
        std::vector<std::string> targets;
        std::vector<test::Fault> faults;
        int sourceOpens, targetOpens;  // each target's
        bool repair = false;
    } cases[] = {
        {"one target", {"a.avi"}, {}, 1, 1},
        {"three targets, the source held for all", {"a.avi", "b.avi", "c.avi"}, {}, 1, 1},
        {"copy --repair into two", {"a.avi", "b.avi"}, {}, 1, 1, true},
        // The source cannot be held beside the target (another program has it, or it is
        // the target itself): none is held, and the check and the copy open as they would
        // alone, the first open refused and the next ones let through.
        {"the source not to be held", {"a.avi"}, {{test::FileCall::Open, 2, ERROR_SHARING_VIOLATION}}, 3, 3},
    };
    for (const auto& c : cases) {
        test::ScriptedFileApi api;
        api.faults = c.faults;
        api.files["source.avi"].bytes = clip;
        for (const std::string& t : c.targets) api.files[t].bytes = other;
        CopyRun run;
        run.source = "source.avi";
        run.targets = c.targets;
        run.noUndo = true;
        run.repairAfter = c.repair;
        Lines log, notes;
        EXPECT_TRUE(copyHeaders(run, log, notes, api)) << c.label;
        EXPECT_EQ(opensOf(api, "source.avi"), c.sourceOpens) << c.label;
        for (const std::string& t : c.targets) EXPECT_EQ(opensOf(api, t), c.targetOpens) << c.label << ": " << t;
        EXPECT_EQ(api.openHandles(), 0) << c.label;
        EXPECT_TRUE(api.misuse.empty()) << c.label;
        for (const std::string& t : c.targets) {
            const test::Bytes& after = api.files[t].bytes;
            if (c.repair) {
                // The source's header, its lengths made those of the target's data.
                avi::MemorySource repaired(after);
                EXPECT_TRUE(avi::readAvi(repaired, t).healthy()) << c.label << ": " << t;
                continue;
            }
            EXPECT_TRUE(std::equal(after.begin(), after.begin() + length, clip.begin())) << c.label << ": " << t;
            EXPECT_TRUE(std::equal(after.begin() + length, after.end(), other.begin() + length)) << c.label << ": " << t;
        }
    }
}

// The lines of a run that holds its files are those of one that cannot: the window's
// Copy lines on the log, the check's on the notes.
TEST(CliCopyFilesTest, HeldOrNotTheLinesAreTheSame) {
    const test::Bytes clip = test::AviBuilder().video().audio().jpegFrameStarts().interleaved(20, {2000, 640}).build().bytes();
    const test::Bytes other = test::AviBuilder().video(640, 480).audio().interleaved(30, {3000, 640}).build().bytes();
    std::vector<std::string> lines[2], notes[2];
    for (int held = 0; held < 2; ++held) {
        test::ScriptedFileApi api;
        api.files["source.avi"].bytes = clip;
        api.files["a.avi"].bytes = other;
        if (held == 0) api.faults = {{test::FileCall::Open, 2, ERROR_SHARING_VIOLATION}};
        CopyRun run;
        run.source = "source.avi";
        run.targets = {"a.avi"};
        run.noUndo = true;
        Lines log, said;
        EXPECT_TRUE(copyHeaders(run, log, said, api));
        lines[held] = log.lines;
        notes[held] = said.lines;
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(notes[0], notes[1]);
    EXPECT_FALSE(notes[0].empty());
}

}  // namespace
}  // namespace quellor::cli
