// quellor-cli repair and copy --repair as processes: usage errors, copy's lines kept as
// plain copy prints them, a state folder that cannot hold records, and runs killed at
// any moment, after which the file is as before or undo makes it so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/avi/byte_source.h"
#include "engine/repair/repair_planner.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor::repair {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);

// What the planner makes of the bytes, applied to them.
Bytes repaired(const Bytes& bytes) {
    avi::MemorySource source(bytes);
    const RepairPlan plan = planRepair(source, "");
    Bytes out = bytes;
    if (plan.changes.newLength) out.resize(static_cast<std::size_t>(*plan.changes.newLength));
    for (const PlannedWrite& write : plan.changes.writes) {
        std::copy(write.bytes.begin(), write.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(write.offset));
    }
    return out;
}

// A recording never closed: no idx1, RIFF and movi sizes as a writer leaves them at
// its start. Its repair rewrites fields and appends an index.
Bytes neverClosed(std::size_t frames) {
    const test::BuiltAvi built =
        test::AviBuilder().video().audio().interleaved(frames, {1000, 640}).withoutIdx1().build();
    Bytes bytes = built.bytes();
    test::putU32(bytes, 4, 0);
    test::putU32(bytes, built.layout.moviOffsets[0] + 4, 4);
    return bytes;
}

// A short clip's header, and a long clip of the same settings whose first 600 bytes (its
// header and the JUNK after it) are zeroed. `copied` is the target after plain copy, its
// header length of bytes; copy --repair takes the donor's hdrl to its end, four bytes
// more (the audio strf's last fields here), as `copiedWhole`.
struct Transplant {
    Bytes donor, target, copied, copiedWhole;
};
Transplant transplant(std::size_t frames) {
    const auto clip = [](std::size_t n) {
        return test::AviBuilder().video().audio().junkAfterHeader(300).interleaved(n, {1000, 640}).build();
    };
    const test::BuiltAvi donor = clip(frames / 4), target = clip(frames);
    Transplant t{donor.bytes(), target.bytes(), {}, {}};
    std::fill(t.target.begin(), t.target.begin() + 600, 0);
    t.copied = t.target;
    std::copy(t.donor.begin(), t.donor.begin() + donor.layout.headerLength, t.copied.begin());
    t.copiedWhole = t.target;
    std::copy(t.donor.begin(), t.donor.begin() + 20 + test::getU32(t.donor, 16), t.copiedWhole.begin());
    return t;
}

TEST(RepairCliTest, UsageErrorsExitWithTwoAndTouchNothing) {
    test::TempDir dir;
    const Bytes bytes = neverClosed(10);
    const std::string file = dir.write("clip.avi", bytes);
    const std::vector<std::vector<std::string>> cases = {
        {"repair"},
        {"repair", "--no-undo"},
        {"repair", "--force", file},
        {"copy", "--repair", file},
        {"copy", "--repair", "--bogus", file, file},
        {"copy", "--no-undo", "--repair", file},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string label;
        for (const std::string& arg : args) label += arg + " ";
        const auto run = runProcess(argv);
        EXPECT_EQ(run.exitCode, 2) << label;
        EXPECT_EQ(run.out, "") << label;
        // The synopsis, or for an unknown option where the options are listed.
        EXPECT_TRUE(run.err.find("usage: quellor-cli") != std::string::npos ||
                    run.err.find("\nsee 'quellor-cli ") != std::string::npos)
            << label << run.err;
    }
    EXPECT_EQ(test::readAll(file), bytes) << "no usage error touches a file";
}

// copy --repair prints the Copy's lines exactly as plain copy does, then the repair's.
TEST(RepairCliTest, CopyRepairKeepsTheCopysLinesAndRepairsAfterThem) {
    test::StateHome::clearRecords();
    test::TempDir dir;
    const Transplant t = transplant(40);
    const std::string donor = dir.write("good.avi", t.donor);
    const std::string target = dir.write("t.avi", t.target);
    const auto plain = runProcess({kCli, "copy", donor, target});
    ASSERT_EQ(plain.exitCode, 0) << plain.out;
    ASSERT_EQ(test::readAll(target), t.copied);
    ASSERT_EQ(runProcess({kCli, "undo", target}).exitCode, 0);
    ASSERT_EQ(test::readAll(target), t.target);

    const auto run = runProcess({kCli, "copy", "--repair", donor, target});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, plain.err) << "the fit check's findings, as plain copy prints them";
    EXPECT_EQ(run.out.substr(0, plain.out.size()), plain.out);
    EXPECT_EQ(run.out.substr(plain.out.size()),
              "Repairing \"" + target +
                  "\"\n"
                  "   the end of the donor's hdrl at 308: the target's 4 bytes -> the donor's\n"
                  "   JUNK header at 312: 308 bytes that are not a chunk -> JUNK of 300 bytes\n"
                  "   RIFF 'AVI ' size at 4: 17512 -> 68152\n"
                  "   stream 0 strh dwLength at 140: 10 -> 40\n"
                  "   stream 1 strh dwLength at 264: 3200 -> 12800\n"
                  "   avih dwTotalFrames at 48: 10 -> 40\n"
                  " O.K.\n");
    EXPECT_EQ(test::readAll(target), repaired(t.copiedWhole));
    // Both changes share one record: undo goes back to before the copy.
    EXPECT_EQ(runProcess({kCli, "undo", target}).exitCode, 0);
    EXPECT_EQ(test::readAll(target), t.target);
}

// Without a usable state folder repair and copy --repair change nothing unless told to go
// on without a record.
TEST(RepairCliTest, NoUndoRecordNoRepairUnlessNoUndoIsGiven) {
    test::TempDir dir;
    const std::string state = dir.file("state");
    fs::create_directories(state + "/quellor/undo");
    fs::permissions(state + "/quellor/undo", fs::perms::all);  // others may write: not used
    const std::string env = "XDG_STATE_HOME=" + state;
    const Bytes bytes = neverClosed(10);
    const std::string file = dir.write("clip.avi", bytes);

    const auto refused = runProcess({"env", env, kCli, "repair", file});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("is writable by other users; repair changes nothing without one"), std::string::npos)
        << refused.err;
    EXPECT_EQ(test::readAll(file), bytes);

    const auto forced = runProcess({"env", env, kCli, "repair", "--no-undo", file});
    EXPECT_EQ(forced.exitCode, 0) << forced.out << forced.err;
    EXPECT_EQ(forced.err, "");
    EXPECT_EQ(test::readAll(file), repaired(bytes));
    EXPECT_TRUE(fs::is_empty(state + "/quellor/undo"));

    const Transplant t = transplant(40);
    const std::string donor = dir.write("good.avi", t.donor);
    const std::string target = dir.write("t.avi", t.target);
    // The copy and the repair are one change: without a record, none of it.
    const auto copy = runProcess({"env", env, kCli, "copy", "--repair", donor, target});
    EXPECT_EQ(copy.exitCode, 1);
    EXPECT_EQ(copy.out, "");
    EXPECT_NE(copy.err.find("is writable by other users; copy --repair changes nothing without one"), std::string::npos)
        << copy.err;
    EXPECT_EQ(test::readAll(target), t.target);
    const auto noUndo = runProcess({"env", env, kCli, "copy", "--repair", "--no-undo", donor, target});
    EXPECT_EQ(noUndo.exitCode, 0) << noUndo.out << noUndo.err;
    EXPECT_EQ(test::readAll(target), repaired(t.copiedWhole));
    EXPECT_TRUE(fs::is_empty(state + "/quellor/undo"));
}

// Killed on entering each file call in turn, and at random moments: every phase of the
// repair and of its record is met, and each ends as before or undone.
TEST(RepairCliTest, RepairKilledAtAnyMomentIsUndoneByteForByte) {
    test::TempDir dir;
    const Bytes bytes = neverClosed(20);
    const std::string file = dir.file("clip.avi");
    const test::KilledCommand killed(kCli, {kCli, "repair", file}, file, bytes, repaired(bytes));
    const test::Moments reached = killed.atEveryFileCall();
    test::KilledCommand::print("repair, killed at each file call in turn:", reached);
    for (const char* phase : {"killed, no record, file as before", "killed, record prepared, file as before",
                              "killed, record prepared, file changed", "killed, record complete, file changed"}) {
        EXPECT_EQ(reached.count(phase), 1u) << "never killed at: " << phase;
    }
    killed.atRandomMoments(40);
}

TEST(RepairCliTest, CopyRepairKilledAtAnyMomentIsUndoneByteForByte) {
    test::TempDir dir;
    const Transplant t = transplant(20);
    const std::string donor = dir.write("good.avi", t.donor);
    const std::string target = dir.file("t.avi");
    const test::KilledCommand killed(kCli, {kCli, "copy", "--repair", donor, target}, target, t.target,
                                     repaired(t.copiedWhole));
    const test::Moments reached = killed.atEveryFileCall();
    test::KilledCommand::print("copy --repair, killed at each file call in turn:", reached);
    // One change under one record: never a copy complete with its repair still to come.
    EXPECT_EQ(reached.count("killed, record complete, file part changed"), 0u);
    EXPECT_EQ(reached.count("killed, record prepared, file changed"), 1u);
    EXPECT_EQ(reached.count("killed, record complete, file changed"), 1u);
    killed.atRandomMoments(40);
}

}  // namespace
}  // namespace quellor::repair
