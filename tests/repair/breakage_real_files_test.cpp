// Recordings broken as users' recordings break, made by real writers at test time: a
// live GStreamer capture killed before it closed its file, and clips of ffmpeg,
// GStreamer and OpenCV whose first 64 KiB were zeroed (the LIST movi header and the
// first frames with them). quellor-cli rescue, with a short clip of the same settings
// among its candidates, must leave a file in which ffprobe counts (nb_frames and
// nb_read_frames) and GStreamer's avidemux delivers every frame the data holds, and
// gst-discoverer gives their duration, OpenCV decodes them, ffprobe finds the header
// whole; undo must give back the broken file byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "tests/support/readers.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor::repair {
namespace {

using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> argv;
    std::istringstream in(line);
    for (std::string word; in >> word;) argv.push_back(word);
    return argv;
}

void run(const std::vector<std::string>& argv) {
    const auto result = runProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << argv.front() << ": " << result.err;
}

// A JPEG + PCM pipeline of live sources into avimux. The live capture stops with an
// error after `frames` video buffers, as a capture pulled from its device does: avimux
// never rewrites its header, and the audio, which started first, runs ahead.
std::vector<std::string> liveCapture(const std::string& path, int frames, bool closed) {
    const std::string video = "videotestsrc is-live=true " +
                              (closed ? "num-buffers=" + std::to_string(frames) : std::string()) +
                              " ! video/x-raw,width=320,height=240,framerate=25/1 ! " +
                              (closed ? std::string() : "identity error-after=" + std::to_string(frames) + " ! ") +
                              "jpegenc ! queue ! mux. ";
    const std::string audio = "audiotestsrc is-live=true " +
                              (closed ? "num-buffers=" + std::to_string(frames * 44100 / 25 / 1024) : std::string()) +
                              " ! audio/x-raw,rate=44100,channels=2,format=S16LE ! queue ! mux. ";
    return words("gst-launch-1.0 -q " + std::string(closed ? "-e " : "") + video + audio +
                 "avimux name=mux ! filesink location=" + path);
}

struct Readers {
    std::string frames, readFrames;  // ffprobe's, of the video stream
    std::string complaints;          // what ffprobe says is wrong
    double seconds = -1;             // gst-discoverer's
    int demuxed = -1;                // video buffers GStreamer's avidemux delivers
    int decoded = -1;                // frames OpenCV decodes
};

// Frames OpenCV's VideoCapture reads and decodes, up to the first it cannot.
int opencvDecoded(const std::string& path) {
    const auto result = runProcess({"/usr/bin/python3", "-c",
                                    "import sys, cv2\n"
                                    "c = cv2.VideoCapture(sys.argv[1])\n"
                                    "n = 0\n"
                                    "while c.read()[0]: n += 1\n"
                                    "print(n)\n",
                                    path});
    return result.exitCode == 0 ? std::atoi(result.out.c_str()) : -1;
}

Readers read(const std::string& path) {
    Readers r;
    const auto probe = runProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                   "-show_entries", "stream=nb_frames,nb_read_frames", "-of", "csv=p=0", path});
    std::istringstream fields(probe.out);
    std::getline(fields, r.frames, ',');
    std::getline(fields, r.readFrames);
    r.complaints = probe.err;
    const auto discover = runProcess({"gst-discoverer-1.0", path});
    const std::size_t at = discover.out.find("Duration: ");
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (at != std::string::npos && std::sscanf(discover.out.c_str() + at + 10, "%d:%d:%lf", &hours, &minutes, &seconds) == 3)
        r.seconds = hours * 3600.0 + minutes * 60.0 + seconds;
    const auto demux = runProcess({"gst-launch-1.0", "-v", "filesrc", "location=" + path, "!", "avidemux", "name=d",
                                   "d.video_0", "!", "fakesink", "silent=false"});
    if (demux.exitCode == 0) {
        r.demuxed = 0;
        for (std::size_t p = 0; (p = demux.out.find("last-message = chain", p)) != std::string::npos; ++p) ++r.demuxed;
    }
    r.decoded = opencvDecoded(path);
    return r;
}

void zeroStart(const std::string& path, std::size_t count) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(count, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    ASSERT_TRUE(file.good()) << path;
}

// The longer of the streams, as gst-discoverer gives a clip's duration: a live
// capture's audio runs past its last frame.
double longestSeconds(const avi::AviFile& file) {
    double seconds = 0;
    for (std::size_t s = 0; s < file.streams.size() && s < file.data.size(); ++s) {
        const avi::StreamInfo& stream = file.streams[s];
        if (avi::isVideo(stream) && stream.header.rate.value > 0)
            seconds = std::max(seconds, double(file.data[s].chunks) * stream.header.scale.value / stream.header.rate.value);
        if (avi::isAudio(stream) && stream.audio.avgBytesPerSec > 0)
            seconds = std::max(seconds, double(file.data[s].bytes) / stream.audio.avgBytesPerSec);
    }
    return seconds;
}

// Every reader sees the clip's frames, and gst-discoverer its longest stream's duration.
void expectReadersSee(const std::string& path, std::uint64_t frames, const avi::AviFile& after, const std::string& log) {
    const Readers readers = read(path);
    EXPECT_EQ(readers.frames, std::to_string(frames)) << log;
    EXPECT_EQ(readers.readFrames, std::to_string(frames));
    EXPECT_EQ(readers.demuxed, static_cast<int>(frames));
    EXPECT_EQ(readers.decoded, static_cast<int>(frames));
    EXPECT_LE(std::fabs(readers.seconds - longestSeconds(after)), 0.04 + 1e-6);
    EXPECT_EQ(readers.complaints.find("header parsing"), std::string::npos) << readers.complaints;
    // FFmpeg stops reading a header at any chunk before the data longer than 1,000,000 bytes.
    const std::uint64_t data = after.movis.empty() ? after.fileSize : after.movis.front().offset;
    for (const avi::TreeNode& node : after.tree) {
        if (node.depth == 1 && node.offset < data) {
            EXPECT_LE(node.size, 1000000u) << "chunk at " << node.offset;
        }
    }
}

std::uint64_t videoFrames(const avi::AviFile& file) {
    for (std::size_t s = 0; s < file.streams.size() && s < file.data.size(); ++s) {
        if (avi::isVideo(file.streams[s])) return file.data[s].chunks;
    }
    return 0;
}

// The video frames that hold bytes from the first key frame on: VLC passes none before
// one (a zeroed start takes an MPEG-4 clip's first key frame with it).
int framesFromTheFirstKeyFrame(const avi::AviFile& file) {
    for (std::size_t s = 0; s < file.streams.size() && s < file.data.size(); ++s) {
        if (!avi::isVideo(file.streams[s])) continue;
        const avi::ChunkList& list = file.data[s].list;
        int frames = 0;
        bool key = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            key = key || (list[i].flags & avi::DataChunk::kKeyFrame) != 0;
            frames += key && list[i].size > 0;
        }
        return frames;
    }
    return 0;
}

struct Case {
    const char* label;
    std::vector<std::string> makeTarget, makeDonor;  // "OUT" stands for the file
    std::size_t zeroed;                              // bytes zeroed at the start of the target
    // A clip its frames contradict (another picture size), offered before the right one.
    std::vector<std::string> makeWrongDonor = {};
};

std::vector<std::string> ffmpegClip(const char* seconds) {
    return words(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                             "sine=sample_rate=44100 -t ") +
                 seconds + " -c:v mjpeg -c:a pcm_s16le OUT");
}

// MPEG-4 with a key frame every 12 seconds: frames after a zeroed start say their
// picture size only in the key frames further on.
std::vector<std::string> mpeg4Clip(const char* size, const char* seconds) {
    return words(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=") + size +
                 ":rate=25 -f lavfi -i sine=sample_rate=44100 -t " + seconds +
                 " -c:v mpeg4 -g 300 -c:a libmp3lame OUT");
}

std::vector<std::string> avimuxClip(int frames) {
    return words("gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(frames) +
                 " ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! mux. audiotestsrc num-buffers=" +
                 std::to_string(frames) +
                 " samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2,format=S16LE ! mux. avimux name=mux ! "
                 "filesink location=OUT");
}

std::vector<std::string> opencvClip(int frames) {
    return {"/usr/bin/python3", "-c",
            "import sys, cv2, numpy\n"
            "w = cv2.VideoWriter(sys.argv[1], cv2.VideoWriter_fourcc(*'MJPG'), 25, (320, 240))\n"
            "for i in range(int(sys.argv[2])):\n"
            "    f = numpy.zeros((240, 320, 3), numpy.uint8)\n"
            "    f[:, :, 1] = (i * 7) % 256\n"
            "    cv2.putText(f, str(i), (20, 120), cv2.FONT_HERSHEY_SIMPLEX, 2, (255, 255, 255), 3)\n"
            "    w.write(f)\n"
            "w.release()\n",
            "OUT", std::to_string(frames)};
}

std::vector<std::string> withPath(std::vector<std::string> argv, const std::string& path) {
    for (std::string& arg : argv) {
        if (arg == "OUT") arg = path;
        if (arg == "location=OUT") arg = "location=" + path;
    }
    return argv;
}

TEST(BreakageRealFilesTest, RescueMakesEveryReaderPlayEveryFrameAndUndoTakesItBack) {
    test::TempDir dir;
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::string longSource = dir.file("source6.avi"), shortSource = dir.file("source2.avi");
    run(withPath(ffmpegClip("6"), longSource));
    run(withPath(ffmpegClip("2"), shortSource));
    const auto mencoderCopy = [](const std::string& source) {
        return words("mencoder -really-quiet " + source + " -ovc copy -oac copy -o OUT");
    };
    const std::vector<Case> cases = {
        {"live GStreamer capture killed after 60 frames", liveCapture("OUT", 60, false),
         liveCapture("OUT", 25, true), 0},
        {"ffmpeg MJPEG and PCM, first 64 KiB zeroed", ffmpegClip("6"), ffmpegClip("2"), 65536},
        {"GStreamer JPEG and PCM, first 64 KiB zeroed", avimuxClip(150), avimuxClip(50), 65536},
        {"OpenCV MJPEG, first 64 KiB zeroed", opencvClip(150), opencvClip(30), 65536},
        // mencoder's PCM chunks of half a second each start on the same sample of the test
        // tone, -1 then 256 (FF FF 00 01), which once read as free-format MPEG audio; its
        // hdrl ends with the audio strf, whose last four bytes the header length leaves out.
        {"mencoder MJPEG and PCM, first 64 KiB zeroed", mencoderCopy(longSource), mencoderCopy(shortSource), 65536},
        // The zeroed MiB takes the first key frame and every VOL header before it; a JUNK
        // chunk over it alone would be longer than FFmpeg reads in a header.
        {"ffmpeg MPEG-4 and MP3, first MiB zeroed, a 640x360 donor offered first", mpeg4Clip("320x240", "60"),
         mpeg4Clip("320x240", "2"), 1 << 20, mpeg4Clip("640x360", "2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string target = dir.file("target.avi"), donor = dir.file("donor.avi");
        const std::string broken = dir.file("broken.avi"), wrong = dir.file("wrong.avi");
        // A live pipeline stopped by an error exits with a failure: what it wrote is the test's input.
        runProcess(withPath(c.makeTarget, target));
        run(withPath(c.makeDonor, donor));
        ASSERT_TRUE(std::filesystem::exists(target));
        if (c.zeroed > 0) zeroStart(target, c.zeroed);
        std::filesystem::copy_file(target, broken, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> argv = {kCli, "rescue", target, "--donors"};
        if (!c.makeWrongDonor.empty()) {
            run(withPath(c.makeWrongDonor, wrong));
            argv.push_back(wrong);
        }
        argv.push_back(donor);

        const auto rescue = runProcess(argv);
        EXPECT_EQ(rescue.exitCode, 0) << rescue.out << rescue.err;
        if (!c.makeWrongDonor.empty()) {
            EXPECT_NE(rescue.out.find("   Donor, the best of 2: " + donor + ": fits"), std::string::npos) << rescue.out;
        }
        const avi::AviFile after = avi::inspectFile(target);
        EXPECT_TRUE(after.healthy()) << rescue.out;
        const std::uint64_t frames = videoFrames(after);
        ASSERT_GT(frames, 0u);
        expectReadersSee(target, frames, after, rescue.out);
        // VLC holds back an MJPEG clip's last frame (see vlcView), and plays no sound from
        // a PCM stream whose header names no bits a sample.
        const test::VlcView vlc = test::vlcView(target);
        const int shown = framesFromTheFirstKeyFrame(after);
        EXPECT_GE(vlc.frames + 1, shown) << "VLC";
        EXPECT_LE(vlc.frames, shown) << "VLC";
        if (std::any_of(after.streams.begin(), after.streams.end(), [](const avi::StreamInfo& s) { return avi::isAudio(s); })) {
            EXPECT_GT(vlc.audioEnd, 0) << "VLC plays the sound";
        }

        const auto undo = runProcess({kCli, "undo", target});
        EXPECT_EQ(undo.exitCode, 0) << undo.out;
        EXPECT_EQ(runProcess({"cmp", broken, target}).exitCode, 0) << "undo gives back the broken file";
        for (const std::string& path : {target, donor, broken, wrong}) std::filesystem::remove(path);
    }
}

// Writers number streams as they start: a recording whose audio started first has it as
// stream 0, a clip of the same settings may not. rescue and copy --repair write the
// donor's stream lists in the order of the target's data; plain copy writes its bytes.
TEST(BreakageRealFilesTest, DonorStreamsInAnotherOrderAreWrittenInTheDataOrder) {
    test::TempDir dir;
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::string source = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                               "sine=sample_rate=8000 ";
    const std::string pristine = dir.file("pristine.avi"), donor = dir.file("donor.avi");
    run(words(source + "-t 4 -map 1:a -map 0:v -c:v mjpeg -c:a pcm_s16le " + pristine));
    run(words(source + "-t 2 -c:v mjpeg -c:a pcm_s16le " + donor));
    const Readers truth = read(pristine);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"rescue", "TARGET", "--donors", donor},
          std::vector<std::string>{"copy", "--repair", donor, "TARGET"}}) {
        SCOPED_TRACE(command.front());
        const std::string target = dir.file("target.avi"), broken = dir.file("broken.avi");
        std::filesystem::copy_file(pristine, target, std::filesystem::copy_options::overwrite_existing);
        zeroStart(target, 600);
        std::filesystem::copy_file(target, broken, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> argv = {kCli};
        for (const std::string& arg : command) argv.push_back(arg == "TARGET" ? target : arg);
        const auto result = runProcess(argv);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("   The donor's stream lists are written in the order of the target's data (the "
                                  "donor's 1, 0).\n"),
                  std::string::npos)
            << result.out;
        const avi::AviFile after = avi::inspectFile(target);
        EXPECT_TRUE(after.healthy()) << result.out;
        ASSERT_EQ(after.streams.size(), 2u);
        EXPECT_TRUE(avi::isAudio(after.streams[0]) && avi::isVideo(after.streams[1]));
        const Readers readers = read(target);
        EXPECT_EQ(readers.frames, truth.frames);
        EXPECT_EQ(readers.readFrames, truth.readFrames);
        EXPECT_EQ(readers.demuxed, truth.demuxed);
        EXPECT_LE(std::fabs(readers.seconds - truth.seconds), 0.04 + 1e-6);
        const auto undo = runProcess({kCli, "undo", target});
        EXPECT_EQ(undo.exitCode, 0) << undo.out;
        EXPECT_EQ(runProcess({"cmp", broken, target}).exitCode, 0) << "undo gives back the broken file";
    }
}

// No donor at all: the header built from the data where it says enough (with --audio
// for PCM and --fps where no audio tells the rate), refused where it does not.
TEST(BreakageRealFilesTest, RescueWithoutADonorBuildsTheHeaderFromTheData) {
    test::TempDir dir;
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const auto ffmpegWith = [](const std::string& video, const std::string& audio, const std::string& codecs) {
        return words("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + video + ":rate=25" +
                     (audio.empty() ? "" : " -f lavfi -i " + audio) + " -t 3 " + codecs + " OUT");
    };
    const struct {
        const char* label;
        std::vector<std::string> make;
        std::size_t zeroed;
        std::vector<std::string> options;
        int status;
        std::string said;  // a line of the output
    } cases[] = {
        {"MPEG-4 and MP3: the audio gives the rate",
         ffmpegWith("320x240", "sine=sample_rate=44100", "-c:v mpeg4 -c:a libmp3lame"), 4096, {}, 0,
         "   Frame rate: 25 a second, from the audio of stream 1 against its bytes per video frame.\n"},
        {"MJPEG and PCM with --audio", ffmpegWith("320x240", "sine=sample_rate=44100", "-c:v mjpeg -c:a pcm_s16le"),
         4096, {"--audio", "44100:1:16"}, 0, "   Stream 1: audio, PCM, 44100 Hz, 1 channel of 16 bits, from --audio.\n"},
        {"MJPEG and PCM without --audio", ffmpegWith("320x240", "sine=sample_rate=44100", "-c:v mjpeg -c:a pcm_s16le"),
         4096, {}, 1, "give it with --audio RATE:CHANNELS:BITS.\n   Nothing was changed.\n"},
        {"H.264 alone with --fps", ffmpegWith("640x360", "", "-c:v libx264 -g 25"), 4096, {"--fps", "25"}, 0,
         "   Stream 0: video, H264 640x360, from its frames.\n"},
        {"H.264 alone without --fps", ffmpegWith("640x360", "", "-c:v libx264"), 4096, {}, 1,
         "   Nothing in the data gives the frame rate: give it with --fps.\n"},
        {"OpenCV, its LIST movi header kept", opencvClip(75), 4096, {"--fps", "25"}, 0,
         "   Stream 0: video, MJPG 320x240, from its frames.\n"},
        {"GStreamer, LIST movi header zeroed too", avimuxClip(75), 65536, {"--audio", "44100:2:16"}, 0,
         "has lost its LIST 'movi' header: the header puts one back before it.\n"},
        // The header and the JUNK chunks up to the data fill the zeroed MiB.
        {"MPEG-4 and MP3, first MiB zeroed", mpeg4Clip("320x240", "60"), 1 << 20, {}, 0,
         "   Stream 0: video, FMP4 320x240, from its frames.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string target = dir.file("target.avi"), pristine = dir.file("pristine.avi"),
                          broken = dir.file("broken.avi");
        run(withPath(c.make, pristine));
        std::filesystem::copy_file(pristine, target, std::filesystem::copy_options::overwrite_existing);
        zeroStart(target, c.zeroed);
        std::filesystem::copy_file(target, broken, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> argv = {kCli, "rescue", target, "--no-donor"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const auto rescue = runProcess(argv);
        EXPECT_EQ(rescue.exitCode, c.status) << rescue.out << rescue.err;
        EXPECT_NE(rescue.out.find(c.said), std::string::npos) << rescue.out;
        if (c.status != 0) {
            EXPECT_EQ(runProcess({"cmp", broken, target}).exitCode, 0) << "a refusal changes nothing";
            continue;
        }
        const avi::AviFile after = avi::inspectFile(target);
        EXPECT_TRUE(after.healthy()) << rescue.out;
        if (c.zeroed <= 4096) {
            // Only header bytes were lost: every reader reads what it read in the pristine clip.
            const Readers readers = read(target), truth = read(pristine);
            EXPECT_EQ(readers.frames, truth.frames) << rescue.out;
            EXPECT_EQ(readers.readFrames, truth.readFrames);
            EXPECT_EQ(readers.demuxed, truth.demuxed);
            EXPECT_LE(std::fabs(readers.seconds - truth.seconds), 0.04 + 1e-6);
        } else {
            expectReadersSee(target, videoFrames(after), after, rescue.out);
        }
        const auto undo = runProcess({kCli, "undo", target});
        EXPECT_EQ(undo.exitCode, 0) << undo.out;
        EXPECT_EQ(runProcess({"cmp", broken, target}).exitCode, 0) << "undo gives back the broken file";
    }
    // Usage errors change nothing and say what is wrong.
    const std::string target = dir.file("target.avi");
    for (const auto& [argv, said] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{kCli, "rescue", target, "--no-donor", "--donors", target}, "unknown option --donors"},
             {{kCli, "rescue", target, "--no-donor", "--audio", "44100:2"}, "--audio takes RATE:CHANNELS:BITS"},
             {{kCli, "rescue", target, "--no-donor", "--fps", "fast"}, "--fps takes frames a second"},
             {{kCli, "rescue", target, "--no-donor", "--fps"}, "--fps needs FPS"},
             {{kCli, "rescue", "--no-donor", target, target}, "rescue --no-donor needs one TARGET"},
             {{kCli, "rescue", target, "--fps", "25", "--donors", target}, "unknown option --fps"}}) {
        const auto result = runProcess(argv);
        EXPECT_EQ(result.exitCode, 2) << said;
        EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
    }
}

// MPlayer's reading: the streams its header parse finds and the length it gives.
struct MplayerView {
    int videoStreams = 0, audioStreams = 0;
    double seconds = -1;
};

MplayerView mplayerView(const std::string& path) {
    const auto result = runProcess({"mplayer", "-identify", "-frames", "0", "-vo", "null", "-ao", "null", path});
    MplayerView view;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        view.videoStreams += line.rfind("ID_VIDEO_ID=", 0) == 0;
        view.audioStreams += line.rfind("ID_AUDIO_ID=", 0) == 0;
        if (line.rfind("ID_LENGTH=", 0) == 0) view.seconds = std::atof(line.c_str() + 10);
    }
    return view;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// When each stream ends as readers play it: ffprobe's last video packet that holds
// bytes, and the end of its last audio packet; GStreamer's avidemux the same.
struct Timing {
    double video = -1, audio = -1, gstVideo = -1, gstAudio = -1;
};

double lastPacketEnd(const std::string& path, const char* stream, bool withDuration) {
    const auto probe = runProcess({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                   "packet=pts_time,duration_time,size", "-of", "csv=p=0", path});
    double end = -1;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
        double pts = 0, duration = 0;
        long size = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf,%ld", &pts, &duration, &size) == 3 && size > 0)
            end = pts + (withDuration ? duration : 0);
    }
    return end;
}

double gstEnd(const std::string& path, const char* pad) {
    const auto demux = runProcess({"gst-launch-1.0", "-v", "filesrc", "location=" + path, "!", "avidemux", "name=d",
                                   std::string("d.") + pad, "!", "fakesink", "silent=false"});
    double end = -1;
    std::istringstream lines(demux.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t dts = line.find("dts: "), duration = line.find("duration: ");
        int h1 = 0, m1 = 0, h2 = 0, m2 = 0;
        double s1 = 0, s2 = 0;
        if (line.find("chain") == std::string::npos || dts == std::string::npos || duration == std::string::npos) continue;
        if (std::sscanf(line.c_str() + dts + 5, "%d:%d:%lf", &h1, &m1, &s1) == 3 &&
            std::sscanf(line.c_str() + duration + 10, "%d:%d:%lf", &h2, &m2, &s2) == 3)
            end = h1 * 3600 + m1 * 60 + s1 + h2 * 3600 + m2 * 60 + s2;
    }
    return end;
}

Timing timing(const std::string& path) {
    return {lastPacketEnd(path, "v:0", false), lastPacketEnd(path, "a:0", true), gstEnd(path, "video_0"),
            gstEnd(path, "audio_0")};
}

// Two recordings in one file, as `cat a.avi b.avi` or a recovery program leaves them.
// Of the same streams, repair makes the second a continuation of the first (RIFF 'AVIX'
// with OpenDML indexes, which every reader here follows): ffprobe, GStreamer, OpenCV,
// MPlayer, mediainfo and VLC then each give the sum of what they give for the two clips
// alone, frames and duration. Of other streams, the first plays whole everywhere, as it does alone, and
// the second is named with its offset by inspect (text and JSON) and in repair's log.
// A recording written over the start of an older, longer one (reused media) leaves the
// older's tail after the clip's end, into which ffprobe and OpenCV read on: repair sets
// it aside, and every reader then sees the new recording alone, as it does the clip by
// itself (frames, the last one's time, the audio's end), the tail named in repair's log.
// undo gives back the joined file byte for byte.
TEST(BreakageRealFilesTest, JoinedRecordingsReadAsOneOrTheFirstAlone) {
    test::TempDir dir;
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::string source4 = dir.file("source4.avi"), source8 = dir.file("source8.avi");
    run(withPath(ffmpegClip("4"), source4));
    run(withPath(ffmpegClip("8"), source8));
    const auto mencoderOf = [](const std::string& source) {
        return words("mencoder -really-quiet " + source + " -ovc copy -oac copy -o OUT");
    };
    const struct {
        const char* label;
        std::vector<std::string> first, second;
        bool same;
        bool overwritten = false;  // the first written over the start of the second
    } cases[] = {
        {"ffmpeg MJPEG and PCM, twice", ffmpegClip("4"), ffmpegClip("6"), true},
        {"ffmpeg MPEG-4 and MP3, twice", mpeg4Clip("320x240", "4"), mpeg4Clip("320x240", "6"), true},
        {"MJPEG and PCM, then MPEG-4 and MP3", ffmpegClip("4"), mpeg4Clip("320x240", "6"), false},
        // A writer that cannot seek leaves its lengths unset and no index: the first list
        // of data runs on over the second recording, which stays set aside inside it.
        {"MJPEG and PCM never closed, then MPEG-4 and MP3",
         words("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=44100 "
               "-t 4 -c:v mjpeg -c:a pcm_s16le -seekable 0 OUT"),
         mpeg4Clip("320x240", "6"), false},
        {"ffmpeg MJPEG and PCM, 4 s written over 8 s", ffmpegClip("4"), ffmpegClip("8"), false, true},
        {"ffmpeg MPEG-4 and MP3, 4 s written over 8 s", mpeg4Clip("320x240", "4"), mpeg4Clip("320x240", "8"), false,
         true},
        {"GStreamer JPEG and PCM, 4 s written over 8 s", avimuxClip(100), avimuxClip(200), false, true},
        {"mencoder, 4 s written over 8 s", mencoderOf(source4), mencoderOf(source8), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string a = dir.file("a.avi"), b = dir.file("b.avi"), joined = dir.file("joined.avi"),
                          broken = dir.file("broken.avi");
        run(withPath(c.first, a));
        run(withPath(c.second, b));
        const std::string first = fileText(a), second = fileText(b);
        {
            std::ofstream out(joined, std::ios::binary | std::ios::trunc);
            if (c.overwritten) {
                ASSERT_LT(first.size(), second.size());
                out << first << second.substr(first.size());
            } else {
                out << first << second;
            }
        }
        std::filesystem::copy_file(joined, broken, std::filesystem::copy_options::overwrite_existing);
        const std::string offset = std::to_string(first.size());
        if (c.overwritten) {
            const std::string tail = std::to_string(second.size() - first.size());
            const auto inspect = runProcess({kCli, "inspect", joined});
            EXPECT_NE(inspect.out.find("trailing_data: " + tail + " bytes after the end of the clip at offset " + offset),
                      std::string::npos)
                << inspect.out;
            const auto repair = runProcess({kCli, "repair", joined});
            EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
            EXPECT_NE(repair.out.find("   bytes after the clip's end at " + offset + ": " + tail + " bytes"),
                      std::string::npos)
                << repair.out;
            const std::string after = fileText(joined);
            EXPECT_EQ(after.substr(0, first.size()), first) << "the clip kept byte for byte";
            EXPECT_EQ(after.substr(first.size() + 8), second.substr(first.size() + 8)) << "the tail kept but its first 8";
            EXPECT_EQ(after.substr(first.size(), 4), "JUNK");
            EXPECT_NE(runProcess({kCli, "inspect", joined}).out.find("set_aside_tail: " + tail), std::string::npos);
            EXPECT_TRUE(avi::inspectFile(joined).healthy()) << repair.out;
            // As the new recording alone reads: every reader, its frames, times and audio.
            const Readers one = read(a), both = read(joined);
            EXPECT_EQ(both.frames, one.frames);
            EXPECT_EQ(both.readFrames, one.readFrames) << "ffprobe";
            EXPECT_EQ(both.demuxed, one.demuxed) << "GStreamer";
            EXPECT_EQ(both.decoded, one.decoded) << "OpenCV";
            EXPECT_NEAR(both.seconds, one.seconds, 0.005) << "gst-discoverer";
            const Timing alone = timing(a), timed = timing(joined);
            EXPECT_NEAR(timed.video, alone.video, 1e-6) << "ffprobe";
            EXPECT_NEAR(timed.audio, alone.audio, 1e-6) << "ffprobe";
            EXPECT_NEAR(timed.gstVideo, alone.gstVideo, 1e-6) << "GStreamer";
            EXPECT_NEAR(timed.gstAudio, alone.gstAudio, 1e-6) << "GStreamer";
            const test::MediainfoView infoOne = test::mediainfoView(a), infoBoth = test::mediainfoView(joined);
            EXPECT_EQ(infoBoth.frames, infoOne.frames) << "mediainfo";
            EXPECT_NEAR(infoBoth.video, infoOne.video, 0.005) << "mediainfo";
            EXPECT_NEAR(infoBoth.audio, infoOne.audio, 0.005) << "mediainfo";
            const test::VlcView vlcOne = test::vlcView(a), vlcBoth = test::vlcView(joined);
            EXPECT_EQ(vlcBoth.frames, vlcOne.frames) << "VLC";
            EXPECT_NEAR(vlcBoth.lastFrame, vlcOne.lastFrame, 0.005) << "VLC";
            EXPECT_NEAR(vlcBoth.audioEnd, vlcOne.audioEnd, 0.005) << "VLC";
            const auto undo = runProcess({kCli, "undo", joined});
            EXPECT_EQ(undo.exitCode, 0) << undo.out;
            EXPECT_EQ(runProcess({"cmp", broken, joined}).exitCode, 0) << "undo gives back the overwritten file";
            continue;
        }

        const auto inspect = runProcess({kCli, "inspect", joined});
        EXPECT_NE(inspect.out.find(std::string(c.same ? "joined_recording" : "joined_other_recording") +
                                   ": A second recording"),
                  std::string::npos)
            << inspect.out;
        EXPECT_NE(inspect.out.find("is joined after the first at offset " + offset), std::string::npos) << inspect.out;
        const auto json = runProcess({kCli, "inspect", "--json", joined});
        EXPECT_NE(json.out.find("\"joined\": [\n      {\n        \"offset\": " + offset + ",\n        \"length\": " +
                                std::to_string(std::filesystem::file_size(b)) + ",\n        \"same_streams\": " +
                                (c.same ? "true" : "false")),
                  std::string::npos)
            << json.out;

        const auto repair = runProcess({kCli, "repair", joined});
        EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
        EXPECT_NE(repair.out.find(c.same ? "   joined recording's RIFF form type at " + std::to_string(first.size() + 8) +
                                               ": 'AVI ' -> 'AVIX', a continuation of the first\n"
                                         : "   joined recording of other streams at " + offset + ": RIFF 'AVI '"),
                  std::string::npos)
            << repair.out;
        EXPECT_TRUE(avi::inspectFile(joined).healthy()) << repair.out;
        if (!c.same) {
            const auto after = runProcess({kCli, "inspect", joined});
            EXPECT_NE(after.out.find("set_aside_recording: A second recording"), std::string::npos) << after.out;
            EXPECT_NE(after.out.find("stands at offset " + offset + ", set aside"), std::string::npos) << after.out;
        }

        // Each clip alone as readers see it once repaired (a clip never closed needs it).
        for (const std::string& clip : {a, b}) run({kCli, "repair", "--no-undo", clip});
        const Readers one = read(a), two = read(b), both = read(joined);
        const MplayerView alone = mplayerView(a), view = mplayerView(joined);
        const auto sum = [&](const std::string& x, const std::string& y) {
            return std::to_string(std::stoll("0" + x) + (c.same ? std::stoll("0" + y) : 0));
        };
        EXPECT_EQ(both.frames, sum(one.frames, two.frames)) << repair.out;
        EXPECT_EQ(both.readFrames, sum(one.readFrames, two.readFrames));
        EXPECT_EQ(both.demuxed, one.demuxed + (c.same ? two.demuxed : 0));
        EXPECT_EQ(both.decoded, one.decoded + (c.same ? two.decoded : 0));
        EXPECT_NEAR(both.seconds, one.seconds + (c.same ? two.seconds : 0), 0.05);
        EXPECT_EQ(view.videoStreams, alone.videoStreams) << "MPlayer takes no strl of the second for more streams";
        EXPECT_EQ(view.audioStreams, alone.audioStreams);
        EXPECT_NEAR(view.seconds, alone.seconds + (c.same ? mplayerView(b).seconds : 0), 0.05);
        // VLC passes on the frame it holds back at the end of an MJPEG clip alone (see
        // vlcView) once the second follows; each stream's time runs on from the first's length.
        const test::MediainfoView infoOne = test::mediainfoView(a), infoTwo = test::mediainfoView(b),
                                  infoBoth = test::mediainfoView(joined);
        const test::VlcView vlcOne = test::vlcView(a), vlcTwo = test::vlcView(b), vlcBoth = test::vlcView(joined);
        const avi::StreamData video = avi::inspectFile(a).data[0];
        if (c.same) {
            EXPECT_EQ(infoBoth.frames, infoOne.frames + infoTwo.frames) << "mediainfo";
            EXPECT_NEAR(infoBoth.video, infoOne.video + infoTwo.video, 0.05) << "mediainfo";
            EXPECT_NEAR(infoBoth.audio, infoOne.audio + infoTwo.audio, 0.05) << "mediainfo";
            EXPECT_EQ(vlcBoth.frames, static_cast<int>(video.chunks - video.emptyChunks) + vlcTwo.frames) << "VLC";
            EXPECT_NEAR(vlcBoth.lastFrame, infoOne.video + vlcTwo.lastFrame, 0.05) << "VLC";
            EXPECT_NEAR(vlcBoth.audioEnd, infoOne.audio + vlcTwo.audioEnd, 0.05) << "VLC";
        } else {
            EXPECT_EQ(infoBoth.frames, infoOne.frames) << "mediainfo";
            EXPECT_NEAR(infoBoth.video, infoOne.video, 0.05) << "mediainfo";
            EXPECT_NEAR(infoBoth.audio, infoOne.audio, 0.05) << "mediainfo";
            EXPECT_EQ(vlcBoth.frames, vlcOne.frames) << "VLC";
            EXPECT_NEAR(vlcBoth.lastFrame, vlcOne.lastFrame, 0.05) << "VLC";
            EXPECT_NEAR(vlcBoth.audioEnd, vlcOne.audioEnd, 0.05) << "VLC";
        }

        const auto undo = runProcess({kCli, "undo", joined});
        EXPECT_EQ(undo.exitCode, 0) << undo.out;
        EXPECT_EQ(runProcess({"cmp", broken, joined}).exitCode, 0) << "undo gives back the joined file";
    }
}

// What `repair` changes in a pristine clip: nothing, but the fields where its writer
// departs from the format (the README lists them).
std::vector<std::string> repairedFields(const std::string& path) {
    const auto repair = runProcess({kCli, "repair", "--no-undo", path});
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    std::vector<std::string> fields;
    std::istringstream lines(repair.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" at ");
        if (line.rfind("   ", 0) == 0 && at != std::string::npos && line.find(" -> ") != std::string::npos)
            fields.push_back(line.substr(3, at - 3));
    }
    return fields;
}

TEST(BreakageRealFilesTest, PristineClipsChangeOnlyWhereTheirWriterDepartsFromTheFormat) {
    test::TempDir dir;
    // VLC refuses to run as root: it writes into a folder of its own as nobody.
    const std::string shared = dir.file("vlc");
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    const std::string source = dir.file("source.avi");
    run(withPath(ffmpegClip("3"), source));
    const struct {
        const char* label;
        std::vector<std::string> make;
        std::vector<std::string> fields;
    } cases[] = {
        {"ffmpeg MJPEG and PCM", ffmpegClip("3"), {}},
        {"ffmpeg MPEG-4 and MP3",
         words("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 3 -c:v mpeg4 "
               "-c:a libmp3lame OUT"),
         {}},
        {"GStreamer JPEG and PCM", avimuxClip(75), {}},
        {"OpenCV MJPEG", opencvClip(75), {}},
        {"mencoder", words("mencoder -really-quiet " + source + " -ovc copy -oac copy -o OUT"), {}},
        // VLC counts a PCM stream's length in chunks, where the format counts samples; it
        // numbers the streams as they start.
        {"VLC MPEG-4 and PCM",
         words("runuser -u nobody -- cvlc -q " + source +
               " --sout #transcode{vcodec=mp4v,acodec=s16l}:std{access=file,mux=avi,dst=OUT} vlc://quit"),
         {"PCM strh dwLength"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string clip = shared + "/clip.avi";
        std::filesystem::remove(clip);
        std::vector<std::string> argv = withPath(c.make, clip);
        for (std::string& arg : argv) {
            const std::size_t at = arg.find("dst=OUT");
            if (at != std::string::npos) arg.replace(at, 7, "dst=" + clip);
        }
        runProcess(argv);
        ASSERT_TRUE(std::filesystem::exists(clip)) << c.label << " wrote nothing";
        std::vector<std::string> fields = c.fields;
        const avi::AviFile written = avi::inspectFile(clip);
        for (std::string& field : fields) {
            for (std::size_t s = 0; s < written.streams.size() && field.rfind("PCM ", 0) == 0; ++s) {
                if (avi::isAudio(written.streams[s])) field = "stream " + std::to_string(s) + field.substr(3);
            }
        }
        EXPECT_EQ(repairedFields(clip), fields);
        EXPECT_TRUE(avi::inspectFile(clip).healthy());
    }
}

// OpenCV's frame count of a clip (through its own build's reader), or -1.
int opencvFrames(const std::string& path) {
    const auto run = runProcess({"/usr/bin/python3", "-c",
                                 "import sys, cv2\n"
                                 "print(int(cv2.VideoCapture(sys.argv[1]).get(cv2.CAP_PROP_FRAME_COUNT)))\n",
                                 path});
    return run.exitCode == 0 ? std::atoi(run.out.c_str()) : -1;
}

// Bytes of a file overwritten in place.
void overwrite(const std::string& path, std::uint64_t at, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

std::string le32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int b = 0; b < 4; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<char>(value >> (8 * b));
    return bytes;
}

// Damage inside the data of real writers' clips. Where every byte of every frame survives
// (a size with a bit flipped: the frame claims 4 MiB more, past the end, or 128 KiB more,
// over later frames; an idx1 whose size was cut short) the repair gives back the clip as
// it was written. Where chunks are lost (96 KiB of garbage from a frame's header, a
// zeroed sector over one) every reader (ffprobe, GStreamer, OpenCV, mediainfo, VLC) sees
// every frame whose bytes survive, the last at its time, and the audio its length, each
// within a frame. Undo gives back the damaged file.
TEST(BreakageRealFilesTest, DamageInsideTheDataKeepsEveryFrameAtItsTime) {
    test::TempDir dir;
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::string source = dir.file("source.avi");
    run(withPath(ffmpegClip("4"), source));
    const struct {
        const char* label;
        std::vector<std::string> make;
    } clips[] = {
        {"ffmpeg MJPEG and PCM", ffmpegClip("8")},
        {"ffmpeg MPEG-4 and MP3",
         words("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 8 -c:v mpeg4 "
               "-c:a libmp3lame OUT")},
        {"GStreamer JPEG and PCM", avimuxClip(200)},
        {"mencoder", words("mencoder -really-quiet " + source + " -ovc copy -oac copy -o OUT")},
    };
    // The frame a third of the way in.
    const auto frame = [](const avi::AviFile& pristine) { return pristine.data[0].list[pristine.data[0].list.size() / 3]; };
    const struct {
        const char* label;
        const char* change;  // what repair's log names
        bool whole;          // every byte of every frame survives
        void (*damage)(const std::string& path, const avi::DataChunk& frame, const avi::AviFile& pristine);
    } damages[] = {
        {"a bit flipped in a frame's size, past the end", "chunk size at ", true,
         [](const std::string& path, const avi::DataChunk& frame, const avi::AviFile&) {
             overwrite(path, frame.offset() + 4, le32(frame.size ^ (1u << 22)));
         }},
        {"a bit flipped in a frame's size, into later frames", "chunk size at ", true,
         [](const std::string& path, const avi::DataChunk& frame, const avi::AviFile&) {
             overwrite(path, frame.offset() + 4, le32(frame.size ^ (1u << 17)));
         }},
        // The end of a zeroed sector three bytes into a key frame's header: its size and its
        // bytes survive, idx1 lists it there, and its id goes back.
        {"a key frame's id zeroed", "chunk id at ", true,
         [](const std::string& path, const avi::DataChunk& third, const avi::AviFile& pristine) {
             const avi::ChunkList& list = pristine.data[0].list;
             std::size_t key = 0;
             while (key < list.size() && (list[key].offset() < third.offset() || (list[key].flags & avi::DataChunk::kKeyFrame) == 0 ||
                                          list[key].size == 0))
                 ++key;
             ASSERT_LT(key, list.size()) << "a key frame from a third of the way in";
             overwrite(path, list[key].offset(), std::string(3, '\0'));
         }},
        {"idx1's size cut short", "idx1 size at ", true,
         [](const std::string& path, const avi::DataChunk&, const avi::AviFile& pristine) {
             overwrite(path, pristine.idx1.offset + 4, le32(pristine.idx1.size / 3 / 16 * 16));
         }},
        {"96 KiB of garbage from a frame's header", "damaged data at ", false,
         [](const std::string& path, const avi::DataChunk& frame, const avi::AviFile&) {
             std::string garbage(96 * 1024, '\0');
             std::mt19937 random(7);
             for (char& byte : garbage) byte = static_cast<char>(random());
             overwrite(path, frame.offset(), garbage);
         }},
        {"a zeroed sector over a frame's header", "damaged data at ", false,
         [](const std::string& path, const avi::DataChunk& frame, const avi::AviFile&) {
             overwrite(path, frame.offset() / 512 * 512, std::string(512, '\0'));
         }},
    };
    for (const auto& clip : clips) {
        const std::string pristinePath = dir.file("pristine.avi");
        run(withPath(clip.make, pristinePath));
        const avi::AviFile pristine = avi::inspectFile(pristinePath);
        ASSERT_TRUE(pristine.healthy()) << clip.label;
        ASSERT_TRUE(pristine.idx1.present() && avi::isVideo(pristine.streams[0])) << clip.label;
        const Readers truth = read(pristinePath);
        const Timing truthTiming = timing(pristinePath);
        const int truthOpencv = opencvFrames(pristinePath);
        const test::VlcView truthVlc = test::vlcView(pristinePath);
        const test::MediainfoView truthMediainfo = test::mediainfoView(pristinePath);
        ASSERT_GT(truthVlc.frames, 0) << clip.label;
        const std::uint64_t pristineKept = pristine.data[0].chunks - pristine.data[0].emptyChunks;
        ASSERT_GT(truthMediainfo.frames, 0) << clip.label;
        for (const auto& damage : damages) {
            SCOPED_TRACE(std::string(clip.label) + ", " + damage.label);
            const std::string target = dir.file("target.avi"), broken = dir.file("broken.avi");
            std::filesystem::copy_file(pristinePath, target, std::filesystem::copy_options::overwrite_existing);
            damage.damage(target, frame(pristine), pristine);
            std::filesystem::copy_file(target, broken, std::filesystem::copy_options::overwrite_existing);
            // The frames whose bytes survive, and that hold any.
            const avi::AviFile damaged = avi::inspectFile(broken);
            const std::uint64_t kept = damaged.data[0].chunks - damaged.data[0].emptyChunks;

            const auto repair = runProcess({kCli, "repair", target});
            EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
            EXPECT_NE(repair.out.find(damage.change), std::string::npos) << repair.out;
            const avi::AviFile after = avi::inspectFile(target);
            EXPECT_TRUE(after.healthy()) << repair.out;
            EXPECT_EQ(videoFrames(after), videoFrames(pristine)) << "a lost frame stays as a dropped one";
            if (damage.whole) {
                EXPECT_EQ(runProcess({"cmp", pristinePath, target}).exitCode, 0) << "the clip is whole again";
                const Readers readers = read(target);
                EXPECT_EQ(readers.frames, truth.frames);
                EXPECT_EQ(readers.readFrames, truth.readFrames);
                EXPECT_EQ(readers.demuxed, truth.demuxed);
                EXPECT_LE(std::fabs(readers.seconds - truth.seconds), 0.04 + 1e-6);
            } else {
                EXPECT_EQ(read(target).demuxed, static_cast<int>(kept)) << repair.out;
            }
            const Timing played = timing(target);
            EXPECT_NEAR(played.video, truthTiming.video, 0.04 + 1e-6) << "the last frame at its time";
            EXPECT_NEAR(played.audio, truthTiming.audio, 0.04 + 1e-6) << "the audio its length";
            EXPECT_NEAR(played.gstVideo, truthTiming.gstVideo, 0.04 + 1e-6);
            EXPECT_NEAR(played.gstAudio, truthTiming.gstAudio, 0.04 + 1e-6);
            EXPECT_EQ(opencvFrames(target), truthOpencv);
            // VLC's reading of the pristine clip lacks the block it holds back at the end too.
            const test::VlcView vlc = test::vlcView(target);
            EXPECT_EQ(vlc.frames, truthVlc.frames - static_cast<int>(pristineKept - kept)) << "VLC";
            EXPECT_NEAR(vlc.lastFrame, truthVlc.lastFrame, 0.04 + 1e-6) << "VLC";
            EXPECT_NEAR(vlc.audioEnd, truthVlc.audioEnd, 0.04 + 1e-6) << "VLC";
            const test::MediainfoView mediainfo = test::mediainfoView(target);
            EXPECT_EQ(mediainfo.frames, truthMediainfo.frames) << "mediainfo";
            EXPECT_NEAR(mediainfo.video, truthMediainfo.video, 0.04 + 1e-6) << "mediainfo";
            EXPECT_NEAR(mediainfo.audio, truthMediainfo.audio, 0.04 + 1e-6) << "mediainfo";

            const auto undo = runProcess({kCli, "undo", target});
            EXPECT_EQ(undo.exitCode, 0) << undo.out;
            EXPECT_EQ(runProcess({"cmp", broken, target}).exitCode, 0) << "undo gives back the damaged file";
        }
    }
}

// The same damage where the clip has no idx1: the time the lost chunks held comes from
// the chunks around them alone, and every later frame must still play at its time, the
// last within a frame of it (ffprobe and GStreamer), and the audio end as it did. Rows:
// PCM in chunks of one size; MP3 a frame to a chunk (its time by the count), at 44.1 kHz
// (the whole clip of 20 s, 500 frames) and at 48 kHz, where two frames of video more or
// fewer meet the audio as well and the key frames' rhythm decides; MP3 timed by its bytes.
TEST(BreakageRealFilesTest, DamageWithoutIdx1KeepsEveryFrameAtItsTime) {
    test::TempDir dir;
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::string source = dir.file("source.avi");
    run(withPath(ffmpegClip("8"), source));
    const auto mpeg4 = [](const char* rate, const char* seconds) {
        return words(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                                 "sine=sample_rate=") + rate + " -t " + seconds + " -c:v mpeg4 -c:a libmp3lame OUT");
    };
    const struct {
        const char* label;
        std::vector<std::string> make;
    } clips[] = {
        {"ffmpeg MJPEG and PCM", ffmpegClip("8")},
        {"ffmpeg MPEG-4 and MP3, 44.1 kHz", mpeg4("44100", "20")},
        {"ffmpeg MPEG-4 and MP3, 48 kHz", mpeg4("48000", "8")},
        {"mencoder MPEG-4 and MP3 by its bytes",
         words("mencoder -really-quiet " + source + " -ovc lavc -lavcopts vcodec=mpeg4 -oac mp3lame -lameopts cbr:br=128 -o OUT")},
    };
    const auto zeroSector = [](const std::string& path, std::uint64_t frame) {
        overwrite(path, frame / 512 * 512, std::string(512, '\0'));
    };
    const struct {
        const char* label;
        std::size_t sixths;  // the frame so many sixths of the way in
        void (*damage)(const std::string& path, std::uint64_t frame);
    } damages[] = {
        {"96 KiB of garbage from a frame's header a third in", 2,
         [](const std::string& path, std::uint64_t frame) {
             std::string garbage(96 * 1024, '\0');
             std::mt19937 random(7);
             for (char& byte : garbage) byte = static_cast<char>(random());
             overwrite(path, frame, garbage);
         }},
        {"a zeroed sector over a frame's header a third in", 2, zeroSector},
        // There it takes a frame and no audio.
        {"a zeroed sector over a frame's header half-way", 3, zeroSector},
    };
    for (const auto& clip : clips) {
        const std::string pristinePath = dir.file("pristine.avi");
        run(withPath(clip.make, pristinePath));
        const avi::AviFile pristine = avi::inspectFile(pristinePath);
        ASSERT_TRUE(pristine.healthy() && pristine.idx1.present() && avi::isVideo(pristine.streams[0])) << clip.label;
        const Timing truth = timing(pristinePath);
        const avi::ChunkList& frames = pristine.data[0].list;
        std::filesystem::resize_file(pristinePath, pristine.idx1.offset);
        for (const auto& damage : damages) {
            SCOPED_TRACE(std::string(clip.label) + ", without idx1, " + damage.label);
            const std::string target = dir.file("target.avi"), broken = dir.file("broken.avi");
            std::filesystem::copy_file(pristinePath, target, std::filesystem::copy_options::overwrite_existing);
            damage.damage(target, frames[frames.size() * damage.sixths / 6].offset());
            std::filesystem::copy_file(target, broken, std::filesystem::copy_options::overwrite_existing);

            const auto repair = runProcess({kCli, "repair", target});
            EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
            EXPECT_NE(repair.out.find("the time the chunks around them give"), std::string::npos) << repair.out;
            const avi::AviFile after = avi::inspectFile(target);
            EXPECT_TRUE(after.healthy()) << repair.out;
            EXPECT_EQ(videoFrames(after), videoFrames(pristine)) << repair.out;
            const Timing played = timing(target);
            EXPECT_NEAR(played.video, truth.video, 0.04 + 1e-6) << "the last frame at its time\n" << repair.out;
            EXPECT_NEAR(played.audio, truth.audio, 0.04 + 1e-6) << "the audio its length";
            EXPECT_NEAR(played.gstVideo, truth.gstVideo, 0.04 + 1e-6);
            EXPECT_NEAR(played.gstAudio, truth.gstAudio, 0.04 + 1e-6);

            const auto undo = runProcess({kCli, "undo", target});
            EXPECT_EQ(undo.exitCode, 0) << undo.out;
            EXPECT_EQ(runProcess({"cmp", broken, target}).exitCode, 0) << "undo gives back the damaged file";
        }
    }
}

// mencoder writes OpenDML only past 1 GiB: a recording of two RIFFs (850 raw frames, 17
// two-second clips joined, 1.1 GiB) whose header was zeroed takes the header of a short
// clip of the same settings, which has no indx and no dmlh; the repair lays them into
// the header region. Readers that follow the OpenDML index then reach every frame.
TEST(BreakageRealFilesTest, OpenDmlRecordingFromAPlainDonorReachesEveryFrame) {
    test::TempDir dir;
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::string part = dir.file("part.avi"), target = dir.file("long.avi"), donor = dir.file("short.avi");
    const std::string broken = dir.file("broken.avi");
    run(words("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 "
              "-t 2 -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 " + part));
    std::vector<std::string> join = {"mencoder", "-really-quiet"};
    for (int i = 0; i < 17; ++i) join.push_back(part);
    for (const char* arg : {"-ovc", "copy", "-oac", "copy", "-o"}) join.push_back(arg);
    join.push_back(target);
    run(join);
    run({"mencoder", "-really-quiet", part, "-ovc", "copy", "-oac", "copy", "-o", donor});
    std::filesystem::remove(part);
    const avi::AviFile pristine = avi::inspectFile(target);
    ASSERT_EQ(pristine.riffs.size(), 2u);
    ASSERT_FALSE(avi::inspectHeader(donor).streams.front().superIndex.present());
    const std::uint64_t frames = videoFrames(pristine);
    // Its writer puts the first RIFF's frames in dmlh, where the format wants them all.
    EXPECT_EQ(repairedFields(target), std::vector<std::string>{"dmlh dwTotalFrames"});

    zeroStart(target, 4096);
    std::filesystem::copy_file(target, broken, std::filesystem::copy_options::overwrite_existing);
    const auto repair = runProcess({kCli, "copy", "--repair", donor, target});
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    EXPECT_NE(repair.out.find("header region at "), std::string::npos) << repair.out;
    const avi::AviFile after = avi::inspectFile(target);
    EXPECT_TRUE(after.healthy());
    EXPECT_TRUE(after.isOpenDml());
    expectReadersSee(target, frames, after, repair.out);

    const auto undo = runProcess({kCli, "undo", target});
    EXPECT_EQ(undo.exitCode, 0) << undo.out;
    EXPECT_EQ(runProcess({"cmp", broken, target}).exitCode, 0) << "undo gives back the broken file";
}

}  // namespace
}  // namespace quellor::repair
