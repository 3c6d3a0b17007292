#include "tests/frames/frames_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "engine/avi/avi_reader.h"
#include "tests/support/run_process.h"

namespace quellor::test {

namespace {

constexpr std::uint64_t kSector = 4096;

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> argv;
    std::istringstream in(line);
    for (std::string word; in >> word;) argv.push_back(word);
    return argv;
}

const std::string kFfmpeg = "ffmpeg -nostdin -v error -y -f lavfi -i ";
// Noise keeps MPEG-4 and H.264 frames large enough to hold whole sectors.
const std::string kNoisy = "testsrc=size=640x480:rate=25,noise=alls=30:allf=t ";

}  // namespace

const std::vector<FramesCase>& framesCases() {
    static const std::vector<FramesCase> cases = {
        {"ffmpeg MJPEG and PCM",
         words(kFfmpeg + "testsrc=size=640x480:rate=25 -f lavfi -i sine=sample_rate=44100 -t 3 -c:v mjpeg -q:v 2 "
                         "-c:a pcm_s16le OUT"),
         {{0, 20, false}, {0, 40, true}, {0, 41, false}},
         2},
        {"ffmpeg MPEG-4 and MP3",
         words(kFfmpeg + kNoisy + "-f lavfi -i sine=sample_rate=44100 -t 3 -c:v mpeg4 -q:v 2 -g 25 -c:a libmp3lame OUT"),
         {{0, 30, false}},
         1},
        {"ffmpeg H.264 and PCM",
         words(kFfmpeg + kNoisy + "-f lavfi -i sine=sample_rate=44100 -t 3 -c:v libx264 -g 25 -bf 0 -c:a pcm_s16le OUT"),
         {{0, 30, false}},
         2},
        {"ffmpeg DV and PCM",
         words(kFfmpeg + "testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 -c:v dvvideo -s 720x576 "
                         "-r 25 -pix_fmt yuv420p -c:a pcm_s16le OUT"),
         {{0, 10, true}, {0, 30, false}},
         2},
        {"GStreamer jpegenc and avimux",
         words("gst-launch-1.0 -q videotestsrc num-buffers=75 ! video/x-raw,width=640,height=480,framerate=25/1 ! "
               "jpegenc ! mux. audiotestsrc num-buffers=75 samplesperbuffer=1764 ! "
               "audio/x-raw,rate=44100,channels=2,format=S16LE ! mux. avimux name=mux ! filesink location=OUT"),
         {{0, 20, true}, {1, 30, false}},
         2},
        // B-frames: a cut is exact only where it starts the stream or runs to its end
        // (ffmpeg lets out the pictures its decoder holds back with the frames after a
        // cut, at their times); inside, the damaged frame is kept.
        {"ffmpeg H.264 with B-frames, cut at the start and to the end",
         words(kFfmpeg + kNoisy + "-t 3 -c:v libx264 -g 25 -bf 2 OUT"),
         {{0, 0, false}, {0, 72, false}},
         1,
         true},
        {"ffmpeg H.264 with B-frames, damage inside a group of pictures",
         words(kFfmpeg + kNoisy + "-t 3 -c:v libx264 -g 25 -bf 3 -x264-params b-pyramid=normal OUT"),
         {{0, 28, false, true}, {0, 40, false, true}},
         1,
         true},
        {"ffmpeg MPEG-4 with B-frames, damage inside a group of pictures",
         words(kFfmpeg + kNoisy + "-t 3 -c:v mpeg4 -q:v 2 -g 25 -bf 2 OUT"),
         {{0, 7, false, true}},
         1,
         true},
        {"ffmpeg xvid packed B-frames, cut to the end",
         words(kFfmpeg + kNoisy + "-t 3 -c:v libxvid -q:v 2 -g 25 -bf 2 OUT"),
         {{0, 60, false}},
         1,
         true},
        {"ffmpeg xvid packed B-frames, damage inside a group of pictures",
         words(kFfmpeg + kNoisy + "-t 3 -c:v libxvid -q:v 2 -g 25 -bf 2 OUT"),
         {{0, 7, false, true}},
         1,
         true},
        {"GStreamer x264enc with B-frames and avimux, cut at the start and to the end",
         words("gst-launch-1.0 -q videotestsrc num-buffers=75 pattern=snow ! "
               "video/x-raw,width=320,height=240,framerate=25/1 ! x264enc bframes=2 key-int-max=25 "
               "speed-preset=ultrafast pass=quant quantizer=40 ! avimux ! filesink location=OUT"),
         {{0, 0, false}, {0, 60, false}},
         1,
         true},
        {"mencoder x264 with B-frames and PCM, cut at the start and to the end",
         words("mencoder -really-quiet NOISY_IN -ovc x264 -x264encopts bframes=2:keyint=25:b_pyramid=none -oac pcm -o OUT"),
         {{0, 0, false}, {0, 50, false}},
         2,
         true},
        {"mencoder MJPEG and PCM",
         words("mencoder -really-quiet -ovc lavc -lavcopts vcodec=mjpeg -oac pcm IN -o OUT"),
         {{0, 30, true}, {1, 3, false}},
         2},
    };
    return cases;
}

void makeClip(const FramesCase& c, const TempDir& dir, const std::string& path) {
    std::vector<std::string> argv = c.make;
    for (std::string& arg : argv) {
        if (arg == "OUT") arg = path;
        else if (arg == "location=OUT") arg = "location=" + path;
        else if (arg == "IN" || arg == "NOISY_IN") {
            const std::string picture = arg == "IN" ? "testsrc=size=640x480:rate=25" : "testsrc=size=640x480:rate=25,noise=alls=30:allf=t";
            arg = dir.file("source.avi");
            const auto source = runProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", picture, "-f", "lavfi",
                                            "-i", "sine=sample_rate=44100", "-t", "3", "-c:v", "mjpeg", "-c:a", "pcm_s16le", arg});
            ASSERT_EQ(source.exitCode, 0) << source.err;
        }
    }
    const auto run = runProcess(argv);
    ASSERT_EQ(run.exitCode, 0) << c.label << ": " << run.err;
}

std::set<std::pair<std::size_t, std::uint64_t>> damage(const FramesCase& c, const std::string& path,
                                                       std::set<std::pair<std::size_t, std::uint64_t>>* kept) {
    const avi::AviFile file = avi::inspectFile(path);
    Bytes bytes = readAll(path);
    std::mt19937 random(7);
    std::set<std::pair<std::size_t, std::uint64_t>> hit;
    for (const SectorDamage& d : c.damages) {
        const avi::ChunkList& list = file.data.at(d.stream).list;
        for (std::uint64_t f = d.frame; f < list.size(); ++f) {
            // A sector past the frame's first bytes and before its last, so that the
            // chunk headers around it stay whole: the damage is inside the data.
            const std::uint64_t payload = list[f].offset() + 8, end = payload + list[f].size;
            const std::uint64_t sector = (payload + 600 + kSector - 1) / kSector * kSector;
            if (sector + kSector + 16 > end) continue;
            for (std::uint64_t i = sector; i < sector + kSector; ++i) {
                bytes[i] = d.garbage ? static_cast<std::uint8_t>(random()) : 0;
            }
            hit.insert({d.stream, f});
            if (kept != nullptr && d.keptByCut) kept->insert({d.stream, f});
            break;
        }
    }
    EXPECT_EQ(hit.size(), c.damages.size()) << "every damage found a frame to hold it";
    writeAll(path, bytes);
    return hit;
}

}  // namespace quellor::test
