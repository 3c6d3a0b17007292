// A real repair: two MJPEG clips made by ffmpeg, the target's start damaged, the
// header copied from the good clip by quellor-cli, and ffmpeg reading the result.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

// copy keeps an undo record: in a state folder of this program's, never the user's.
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);

using test::Bytes;
using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;

void makeClip(const std::string& generator, const std::string& path) {
    const auto run = runProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 generator + "=size=320x240:rate=25", "-t", "2", "-c:v", "mjpeg", path});
    ASSERT_EQ(run.exitCode, 0) << "ffmpeg could not make " << path << ": " << run.err;
}

// Exit status 0 and nothing on stderr at "-v error": the AVI demuxer and the decoder
// found nothing wrong.
void expectReadable(const std::string& path, bool readable) {
    const auto probe = runProcess({"ffprobe", "-v", "error", "-f", "avi", "-show_streams", path});
    const auto decode =
        runProcess({"ffmpeg", "-nostdin", "-v", "error", "-f", "avi", "-i", path, "-f", "null", "-"});
    if (readable) {
        EXPECT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_EQ(probe.err, "");
        EXPECT_NE(probe.out.find("codec_name=mjpeg"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("width=320"), std::string::npos) << probe.out;
        EXPECT_EQ(decode.exitCode, 0) << decode.err;
        EXPECT_EQ(decode.err, "");
    } else {
        EXPECT_NE(probe.exitCode, 0) << "the damage must be real";
        EXPECT_NE(decode.exitCode, 0) << "the damage must be real";
    }
}

TEST(AviRepairTest, DamagedClipPlaysAgainAfterHeaderCopy) {
    test::TempDir dir;
    const std::string good = dir.file("good.avi");
    const std::string target = dir.file("damaged.avi");
    makeClip("testsrc2", good);
    makeClip("testsrc", target);

    const auto before = runProcess({kCli, "read", target});
    ASSERT_EQ(before.exitCode, 0);
    ASSERT_NE(before.out.find("   Total header length to set is : 4680\n"), std::string::npos) << before.out;

    Bytes damaged = test::readAll(target);
    std::fill(damaged.begin(), damaged.begin() + 600, 0);
    test::writeAll(target, damaged);
    expectReadable(target, false);

    const auto copy = runProcess({kCli, "copy", good, target});
    EXPECT_EQ(copy.exitCode, 0) << copy.out;
    EXPECT_NE(copy.out.find("   Warning : Headers have different length.\n"), std::string::npos) << copy.out;
    EXPECT_EQ(copy.out.substr(copy.out.size() - 6), " O.K.\n") << copy.out;

    const Bytes source = test::readAll(good);
    const Bytes repaired = test::readAll(target);
    ASSERT_EQ(repaired.size(), damaged.size());
    EXPECT_TRUE(std::equal(repaired.begin(), repaired.begin() + 4680, source.begin()));
    EXPECT_TRUE(std::equal(repaired.begin() + 4680, repaired.end(), damaged.begin() + 4680))
        << "only bytes 0 to 4679 may change";
    expectReadable(target, true);
}

}  // namespace
}  // namespace quellor
