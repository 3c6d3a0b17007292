// Real writers' clips (ffmpeg's MJPEG, MPEG-4, H.264 and DV, with and without B-frames,
// xvid's packed B-frames, GStreamer's avimux, mencoder) with whole 4 KiB sectors zeroed
// or overwritten with garbage inside frames, as a failing card leaves them: inspect
// --frames lists exactly the damaged frames, and nothing on the pristine clip; repair
// --cut-damaged leaves no damaged frame for ffmpeg, GStreamer or OpenCV to show, every
// picture they show the writer's at the writer's time (a reordered stream's damaged
// frame whose cut would show pictures late is kept, the file untouched), and undo gives
// the damaged file back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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
        const auto triage = runProcess({kCli, "triage", "--frames", path});
        EXPECT_EQ(triage.exitCode, 1) << triage.out;
        EXPECT_NE(triage.out.find("\n    frames: " + std::to_string(expected.size()) + " damaged frame"), std::string::npos)
            << triage.out;
        // Its advice promises no more than the cut does (PCM and reordered frames stay).
        std::size_t cut = 0;
        for (const DamagedFrame& frame : damaged.frames.damaged) cut += frame.keptByCut ? 0 : 1;
        const std::string repair = ", quellor-cli repair --cut-damaged '" + path + "' cuts ";
        const std::string advice = cut == expected.size() ? repair + "them\n"
                                   : cut > 0              ? repair + std::to_string(cut) + " of them\n"
                                                          : " (none can be cut without moving what plays after it)\n";
        EXPECT_NE(triage.out.find("quellor-cli inspect --frames '" + path + "' lists them" + advice), std::string::npos)
            << triage.out;
        std::filesystem::remove(path);
    }
}

// Each video frame ffmpeg decodes: its time (in frames) and the MD5 of its picture.
std::map<std::int64_t, std::string> decoded(const std::string& path) {
    const auto run = runProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::int64_t, std::string> frames;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (fields.size() == 6) frames[std::stoll(fields[2])] = fields[5];
    }
    return frames;
}

// The times of the video buffers GStreamer's avidemux delivers (decoding and showing
// time, as it prints them), in order.
std::vector<std::string> demuxedTimes(const std::string& path) {
    const auto run = runProcess({"gst-launch-1.0", "-v", "filesrc", "location=" + path, "!", "avidemux", "name=d",
                                 "d.video_0", "!", "fakesink", "silent=false"});
    std::vector<std::string> times;
    for (std::size_t at = 0; (at = run.out.find("last-message = chain", at)) != std::string::npos; ++at) {
        const std::size_t dts = run.out.find("dts: ", at), duration = run.out.find(", duration", at);
        if (dts != std::string::npos && duration != std::string::npos) times.push_back(run.out.substr(dts, duration - dts));
    }
    return times;
}

// Each picture GStreamer's avidemux and decoder give of the video: its time in
// nanoseconds and a hash of its bytes (as I420), the pictures written to `folder`.
std::map<std::uint64_t, std::size_t> gstreamerPictures(const std::string& path, const std::string& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto run = runProcess({"gst-launch-1.0", "-m", "filesrc", "location=" + path, "!", "avidemux", "name=d", "d.video_0",
                                 "!", "queue", "!", "decodebin", "!", "videoconvert", "!", "video/x-raw,format=I420", "!",
                                 "multifilesink", "post-messages=true", "location=" + folder + "/%05d"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::map<std::uint64_t, std::size_t> pictures;
    const std::string name = "filename=(string)", time = "timestamp=(guint64)";
    for (std::size_t at = 0; (at = run.out.find(name, at)) != std::string::npos; ++at) {
        const std::size_t end = run.out.find(',', at), stamp = run.out.find(time, at);
        if (end == std::string::npos || stamp == std::string::npos) break;
        const test::Bytes bytes = test::readAll(run.out.substr(at + name.size(), end - at - name.size()));
        const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        EXPECT_TRUE(pictures.emplace(std::stoull(run.out.substr(stamp + time.size())), std::hash<std::string_view>{}(view)).second)
            << "two pictures at one time";
    }
    std::filesystem::remove_all(folder);
    return pictures;
}

// The frames OpenCV's VideoCapture reads (through its ffmpeg backend): each one's time in
// milliseconds and the MD5 of its picture, one line each.
std::vector<std::pair<long, std::string>> openCvFrames(const std::string& path) {
    const auto run = runProcess({"/usr/bin/python3", "-c",
                                 "import sys, cv2, hashlib\n"
                                 "c = cv2.VideoCapture(sys.argv[1], cv2.CAP_FFMPEG)\n"
                                 "while True:\n"
                                 "    ok, f = c.read()\n"
                                 "    if not ok: break\n"
                                 "    print(round(c.get(cv2.CAP_PROP_POS_MSEC)), hashlib.md5(f.tobytes()).hexdigest())\n",
                                 path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::pair<long, std::string>> frames;
    std::istringstream lines(run.out);
    long ms = 0;
    for (std::string md5; lines >> ms >> md5;) frames.emplace_back(ms, md5);
    return frames;
}

// gst-discoverer's duration of the clip, in seconds (-1 when it gives none).
double discoveredSeconds(const std::string& path) {
    const auto run = runProcess({"gst-discoverer-1.0", path});
    const std::size_t at = run.out.find("Duration: ");
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (at == std::string::npos || std::sscanf(run.out.c_str() + at + 10, "%d:%d:%lf", &hours, &minutes, &seconds) != 3) {
        return -1;
    }
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

// Cuts the case's damaged clip and holds what ffmpeg, GStreamer and OpenCV show of it
// against the writer's clip; then undoes the cut. Its files are left in `dir`, each
// written anew by the next case.
void checkCut(const test::FramesCase& c, const test::TempDir& dir) {
    const std::string path = dir.file("clip.avi"), original = dir.file("original.avi"), damagedCopy = dir.file("damaged.avi");
    ASSERT_NO_FATAL_FAILURE(test::makeClip(c, dir, path));
    std::filesystem::copy_file(path, original, std::filesystem::copy_options::overwrite_existing);
    const avi::AviFile pristine = avi::inspectFile(path);
    std::set<std::pair<std::size_t, std::uint64_t>> keptVideo;
    const std::set<std::pair<std::size_t, std::uint64_t>> hit = test::damage(c, path, &keptVideo);
    std::filesystem::copy_file(path, damagedCopy, std::filesystem::copy_options::overwrite_existing);
    // What inspect --frames says a cut loses is what the cut loses.
    std::set<std::int64_t> toLose;
    for (const DamagedFrame& frame : inspectFrames(path).frames.damaged) {
        const bool keptVideoFrame = keptVideo.count({frame.stream, frame.frame}) != 0;
        EXPECT_EQ(frame.keptByCut, frame.stream != 0 || keptVideoFrame) << frame.frame;
        EXPECT_EQ(frame.keptReordered, keptVideoFrame) << frame.frame;
        for (std::uint64_t f = frame.frame; !frame.keptByCut && f <= frame.cutThrough; ++f) toLose.insert(static_cast<std::int64_t>(f));
    }

    const auto repair = runProcess({kCli, "repair", "--cut-damaged", path});
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    if (!keptVideo.empty()) {
        // Where a cut would show a reordered stream's pictures late, the damaged
        // frame is kept, each with its line, and nothing of the file changes.
        ASSERT_EQ(keptVideo.size(), hit.size()) << "a row keeps all its damaged frames or none";
        for (const auto& [stream, frame] : keptVideo) {
            EXPECT_NE(repair.out.find("Kept: stream " + std::to_string(stream) + " frame " + std::to_string(frame) + " ("),
                      std::string::npos)
                << repair.out;
        }
        EXPECT_NE(repair.out.find("its stream is reordered (B-frames)"), std::string::npos) << repair.out;
        EXPECT_EQ(repair.out.find("Cut: "), std::string::npos) << repair.out;
        EXPECT_EQ(runProcess({"cmp", damagedCopy, path}).exitCode, 0) << "a kept frame's file is left as it was";
        return;
    }
    const InspectedFrames after = inspectFrames(path);
    EXPECT_TRUE(after.file.healthy()) << test::describe(after.file.problems);
    for (const DamagedFrame& frame : after.frames.damaged) {
        EXPECT_FALSE(avi::isVideo(after.file.streams[frame.stream])) << "video frame " << frame.frame << " left";
    }
    EXPECT_EQ(after.file.data[0].chunks, pristine.data[0].chunks) << "every frame keeps its time slot";

    // What ffmpeg shows is the writer's picture at the writer's time, and none of it
    // is a damaged frame; a frame gone is one that needs a damaged one.
    const std::map<std::int64_t, std::string> writer = decoded(original), shown = decoded(path);
    ASSERT_FALSE(shown.empty());
    for (const auto& [time, picture] : shown) {
        ASSERT_EQ(writer.count(time), 1u) << "frame at " << time;
        EXPECT_EQ(writer.at(time), picture) << "frame at " << time;
    }
    std::set<std::int64_t> gone;
    for (const auto& [time, picture] : writer) {
        if (shown.count(time) == 0) gone.insert(time);
    }
    // A reordered stream's pictures are shown after the frames that let them out of
    // the decoder, not at their frames' places: only how many go can be compared.
    EXPECT_EQ(gone.size(), toLose.size());
    for (const auto& [stream, frame] : c.reordered ? decltype(hit){} : hit) {
        if (stream == 0) {
            EXPECT_EQ(gone.count(static_cast<std::int64_t>(frame)), 1u) << "damaged frame " << frame << " shown";
        }
    }
    if (!c.reordered) {
        EXPECT_EQ(gone, toLose);
    }
    const avi::ChunkList& chunks = pristine.data[0].list;
    for (const std::int64_t time : c.reordered ? std::set<std::int64_t>{} : gone) {
        const bool damaged = hit.count({0, static_cast<std::uint64_t>(time)}) != 0;
        const bool needsEarlier = time > 0 && gone.count(time - 1) != 0 &&
                                  (chunks[static_cast<std::size_t>(time)].flags & avi::DataChunk::kKeyFrame) == 0;
        EXPECT_TRUE(damaged || needsEarlier) << "frame " << time << " cut without cause";
    }
    // GStreamer delivers the same frames, each at the writer's time.
    const std::vector<std::string> writerTimes = demuxedTimes(original), cutTimes = demuxedTimes(path);
    EXPECT_EQ(cutTimes.size(), shown.size());
    for (const std::string& time : cutTimes) {
        EXPECT_NE(std::find(writerTimes.begin(), writerTimes.end(), time), writerTimes.end()) << time;
    }
    // And decodes the same pictures, each the writer's at the writer's time.
    const auto gstWriter = gstreamerPictures(original, dir.file("pictures")), gstShown = gstreamerPictures(path, dir.file("pictures"));
    EXPECT_EQ(gstShown.size(), shown.size());
    for (const auto& [time, picture] : gstShown) {
        ASSERT_EQ(gstWriter.count(time), 1u) << "GStreamer's picture at " << time << " ns";
        EXPECT_EQ(gstWriter.at(time), picture) << "GStreamer's picture at " << time << " ns";
    }
    EXPECT_EQ(discoveredSeconds(path), discoveredSeconds(original)) << "the clip lasts as long";
    // OpenCV reads the same frames, each the writer's picture at the writer's time, in
    // the writer's order. The pictures a reordered stream's decoder lets out at the
    // end come with no time, which OpenCV gives as 0 ms (the writer's file alike).
    const auto cvWriter = openCvFrames(original), cvShown = openCvFrames(path);
    EXPECT_EQ(cvShown.size(), shown.size());
    auto inOrder = cvWriter.begin();
    for (std::size_t k = 0; k < cvShown.size(); ++k) {
        const auto& frame = cvShown[k];
        inOrder = std::find_if(inOrder, cvWriter.end(), [&](const auto& w) { return w.second == frame.second; });
        ASSERT_NE(inOrder, cvWriter.end()) << "OpenCV's picture " << k << " at " << frame.first << " ms, in the writer's order";
        const bool timed = frame.first != 0 || k == 0 || !c.reordered;
        if (timed) {
            EXPECT_EQ(inOrder->first, frame.first) << "OpenCV's picture " << k << " at " << frame.first << " ms";
        }
    }

    const auto undo = runProcess({kCli, "undo", path});
    EXPECT_EQ(undo.exitCode, 0) << undo.out;
    EXPECT_EQ(runProcess({"cmp", damagedCopy, path}).exitCode, 0) << "undo gives back the damaged file";
}

TEST(FramesRealFilesTest, CutDamagedLeavesOnlyTheWritersFramesAtTheirTimesAndUndoIsExact) {
    test::TempDir dir, state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    for (const test::FramesCase& c : test::framesCases()) {
        SCOPED_TRACE(c.label);
        if (!c.reordered) checkCut(c, dir);
    }
}

// B-frames: the pictures a decoder holds back must still come at their times, or the
// damaged frame stays.
TEST(FramesRealFilesTest, CutDamagedOfAReorderedStreamIsExactOrKeepsTheDamagedFrame) {
    test::TempDir dir, state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    for (const test::FramesCase& c : test::framesCases()) {
        SCOPED_TRACE(c.label);
        if (c.reordered) checkCut(c, dir);
    }
}

}  // namespace
}  // namespace quellor::frames
