// Real writers' clips (ffmpeg's MJPEG, MPEG-4, H.264 and DV, GStreamer's avimux,
// mencoder) with whole 4 KiB sectors zeroed or overwritten with garbage inside frames,
// as a failing card leaves them: inspect --frames lists exactly the damaged frames, and
// nothing on the pristine clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/frames/frame_scan.h"
#include "tests/frames/frames_fixtures.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor::frames {
namespace {

using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;

TEST(FramesRealFilesTest, InspectFramesListsExactlyTheDamagedFramesOfEveryWriter) {
    test::TempDir dir;
    for (const test::FramesCase& c : test::framesCases()) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.file("clip.avi");
        ASSERT_NO_FATAL_FAILURE(test::makeClip(c, dir, path));

        const InspectedFrames pristine = inspectFrames(path);
        ASSERT_TRUE(pristine.file.healthy()) << test::describe(pristine.file.problems);
        EXPECT_EQ(pristine.frames.damagedCount, 0u) << "a pristine clip has no damaged frame";
        for (const StreamFrames& s : pristine.frames.streams) EXPECT_GT(s.checked, 0u) << "stream " << s.stream;
        EXPECT_EQ(pristine.frames.streams.size(), c.checkedStreams);
        EXPECT_EQ(runProcess({kCli, "inspect", "--frames", path}).exitCode, 0);

        const std::set<std::pair<std::size_t, std::uint64_t>> expected = test::damage(c, path);
        const InspectedFrames damaged = inspectFrames(path);
        EXPECT_TRUE(damaged.file.healthy()) << "the damage lies inside frames: " << test::describe(damaged.file.problems);
        std::set<std::pair<std::size_t, std::uint64_t>> found;
        for (const DamagedFrame& frame : damaged.frames.damaged) found.insert({frame.stream, frame.frame});
        EXPECT_EQ(found, expected);
        EXPECT_EQ(damaged.frames.damagedCount, expected.size());

        const auto run = runProcess({kCli, "inspect", "--frames", path});
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("frames verdict: " + std::to_string(expected.size()) + " damaged frame"), std::string::npos)
            << run.out;
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace quellor::frames
