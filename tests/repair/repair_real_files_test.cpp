// Real clips from ffmpeg and GStreamer's avimux: the long clip's header zeroed, then
// quellor-cli copy --repair from a shorter clip made with the same settings. ffprobe
// and gst-discoverer-1.0 must then read what they read in the pristine clip, and undo
// must give back the damaged file byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor::repair {
namespace {

using test::runProcess;

// Each entry of clips() is made twice by the real tool, once long as the target and once short as
// the donor. The target is measured by the engine's reader, ffprobe and gst-discoverer-1.0 while
// it is intact, then damaged, repaired through the command line program and measured again. The
// order matters: the true figures must be taken before zeroStart(), and the damaged copy before
// the repair, since undo is compared with it.
const std::string kCli = QUELLOR_CLI_PATH;

// The lengths are text because their unit depends on the tool: seconds for ffmpeg's -t, buffers
// for the GStreamer sources. At 25 frames a second, "5" and "125" are the same clip length.
// frameSeconds is also how far a repaired duration may lie from the true one.
struct Clip {
    const char* label;
    double frameSeconds;            // one video frame
    std::vector<std::string> argv;  // "OUT" stands for the file, "LENGTH" for the clip's length
    std::string longer, shorter;    // what LENGTH becomes for the target and the donor
};

// ffmpeg applies options to the file named after them, so -t and the codecs stand behind both
// inputs and before OUT. There -t limits the output; the generated sources have no end of their
// own. -nostdin and -y keep it from waiting for an answer.
std::vector<std::string> ffmpeg(const std::string& video, const std::string& audio, std::vector<std::string> codecs) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v",    "error", "-y",  "-f", "lavfi", "-i",
                                     video,    "-f",       "lavfi", "-i",    audio, "-t", "LENGTH"};
    argv.insert(argv.end(), codecs.begin(), codecs.end());
    argv.push_back("OUT");
    return argv;
}

// Splits the pipeline at white space, one argument a word, so no value in it may contain a space.
// No shell is involved, and the "!" needs no quoting. Both branches link to the muxer by its name,
// mux.
std::vector<std::string> avimux(const std::string& video, const std::string& audio) {
    std::vector<std::string> argv = {"gst-launch-1.0", "-q"};
    for (const std::string& part :
         {video, std::string("! mux."), audio, std::string("! mux. avimux name=mux ! filesink location=OUT")}) {
        std::istringstream words(part);
        for (std::string word; words >> word;) argv.push_back(word);
    }
    return argv;
}

const std::vector<Clip>& clips() {
    // In the avimux clips one audio buffer lasts as long as one video frame, so a single LENGTH
    // serves both sources: 320 samples at 8000 Hz and 1920 at 48000 Hz are each 0.04 s. A raw
    // 1280x720 frame takes 1280 * 720 * 1.5 = 1382400 bytes, and 800 of them make 1105920000, just
    // over the 1073741824 of 1 GiB, which forces a second RIFF.
    static const std::vector<Clip> list = {
        {"ffmpeg mjpeg pcm", 0.04,
         ffmpeg("testsrc=size=320x240:rate=25", "sine=sample_rate=8000", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}), "5",
         "2"},
        {"ffmpeg mpeg4 mp3", 0.04,
         ffmpeg("testsrc=size=160x120:rate=25", "sine=sample_rate=22050", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}), "5",
         "2"},
        {"avimux jpeg pcm", 0.04,
         avimux("videotestsrc num-buffers=LENGTH ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc",
                "audiotestsrc num-buffers=LENGTH samplesperbuffer=320 ! audio/x-raw,rate=8000,channels=1,format=S16LE"),
         "125", "50"},
        // OpenDML at the smallest size that gives two RIFFs (each holds up to 1 GiB):
        // 1280x720 frames of 1.3 MiB, 32 s.
        {"ffmpeg opendml raw pcm", 0.04,
         ffmpeg("testsrc=size=1280x720:rate=25", "sine=sample_rate=48000",
                {"-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2"}),
         "32", "2"},
        {"avimux opendml raw pcm", 0.04,
         avimux(
             "videotestsrc num-buffers=LENGTH ! video/x-raw,format=I420,width=1280,height=720,framerate=25/1",
             "audiotestsrc num-buffers=LENGTH samplesperbuffer=1920 ! audio/x-raw,rate=48000,channels=2,format=S16LE"),
         "800", "50"},
    };
    return list;
}

void make(const Clip& clip, const std::string& length, const std::string& path) {
    std::vector<std::string> argv = clip.argv;
    for (std::string& arg : argv) {
        // OUT is replaced only as a whole argument or in the exact form location=OUT, while LENGTH
        // may stand anywhere inside one, as in num-buffers=LENGTH.
        if (arg == "OUT") arg = path;
        if (arg == "location=OUT") arg = "location=" + path;
        for (std::size_t at; (at = arg.find("LENGTH")) != std::string::npos;) arg.replace(at, 6, length);
    }
    const auto run = runProcess(argv);
    ASSERT_EQ(run.exitCode, 0) << clip.label << ": " << run.err;
}

// Per stream: nb_frames (what the header claims), nb_read_frames (what decoding found), duration.
struct Probed {
    std::vector<std::string> frames, readFrames;
    std::vector<double> durations;
};

// Runs a full decode because of -count_frames, so nb_read_frames is counted and not taken from the
// header. The frame counts stay text, so that a value ffprobe cannot give is compared as it was
// printed.
Probed ffprobe(const std::string& path) {
    const auto run = runProcess({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                 "stream=nb_frames,nb_read_frames,duration", "-of", "csv=p=0", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Probed probed;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string duration, frames, read;
        // ffprobe prints fields in its own order, not the order asked for: the duration comes
        // first, then nb_frames, then nb_read_frames.
        std::getline(fields, duration, ',');
        std::getline(fields, frames, ',');
        std::getline(fields, read, ',');
        probed.durations.push_back(std::atof(duration.c_str()));
        probed.frames.push_back(frames);
        probed.readFrames.push_back(read);
    }
    return probed;
}

// The first bytes of a file overwritten with zeros, as a damaged recording has them.
void zeroStart(const std::string& path, std::size_t count) {
    // in together with out overwrites in place and keeps the rest of the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(count, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    ASSERT_TRUE(file.good()) << path;
}

// "Duration: 0:00:05.000000000" in seconds, or -1.
double discovered(const std::string& path) {
    const auto run = runProcess({"gst-discoverer-1.0", path});
    const std::size_t at = run.out.find("Duration: ");
    if (run.exitCode != 0 || at == std::string::npos) return -1;
    int hours = 0, minutes = 0;
    double seconds = 0;
    // The 10 skips the text "Duration: ". A result of 0:00:05.000000000 gives 0, 0 and 5.0. The -1
    // of a failed run lies more than a frame from any true length, so the comparison in the test
    // fails too.
    if (std::sscanf(run.out.c_str() + at + 10, "%d:%d:%lf", &hours, &minutes, &seconds) != 3) return -1;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The fields a repair writes, as the writer itself wrote them in the pristine clip.
std::string headerFigures(const avi::AviFile& file) {
    // One string for all the figures, so a mismatch prints both sides whole. A stream without an
    // OpenDML index adds "indx" with nothing after it, and the same text serves plain and OpenDML
    // clips.
    std::ostringstream text;
    for (const avi::RiffSegment& riff : file.riffs) text << "riff " << riff.claimedSize.value << "; ";
    for (const avi::MoviList& movi : file.movis) text << "movi " << movi.claimedSize.value << "; ";
    text << "avih " << file.mainHeader.totalFrames.value << "; dmlh " << file.odmlTotalFrames.value << "; ";
    for (const avi::StreamInfo& stream : file.streams) {
        text << "strh " << stream.header.length.value << " indx";
        for (const avi::SuperIndexEntry& entry : stream.superIndex.entries)
            text << " " << entry.offset << "+" << entry.size;
        text << "; ";
    }
    return text.str();
}

TEST(RepairRealFilesTest, CopyRepairGivesReadersTheTrueLengthAndUndoTakesItBack) {
    test::TempDir dir;
    // The command line program runs as a child process and inherits XDG_STATE_HOME, which points
    // here, so state kept by that convention stays out of the user's home folder.
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    for (const Clip& clip : clips()) {
        SCOPED_TRACE(clip.label);
        const std::string target = dir.file("long.avi"), donor = dir.file("short.avi");
        make(clip, clip.longer, target);
        make(clip, clip.shorter, donor);
        const avi::AviFile pristine = avi::inspectFile(target);
        ASSERT_TRUE(pristine.healthy());
        const Probed truth = ffprobe(target);
        const double truthSeconds = discovered(target);
        // Rules out the -1 of a failed reading, which would otherwise match a second failure after
        // the repair.
        ASSERT_GT(truthSeconds, 0);

        zeroStart(target, 600);
        // undo must bring back this state, the damaged one, and not the pristine clip.
        const std::string damaged = dir.file("damaged.avi");
        std::filesystem::copy_file(target, damaged, std::filesystem::copy_options::overwrite_existing);
        const auto run = runProcess({kCli, "copy", "--repair", donor, target});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.rfind("Copying from", 0), 0u) << run.out;
        // One run must show both halves: the copy ends in O.K. and the repair of the same target
        // starts on the next line.
        EXPECT_NE(run.out.find(" O.K.\nRepairing \"" + target + "\"\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - 6), " O.K.\n") << run.out;

        const avi::AviFile repaired = avi::inspectFile(target);
        EXPECT_TRUE(repaired.healthy());
        EXPECT_EQ(headerFigures(repaired), headerFigures(pristine));
        const Probed probed = ffprobe(target);
        EXPECT_EQ(probed.frames, truth.frames);
        EXPECT_EQ(probed.readFrames, truth.readFrames);
        // Also guards the loop below, which indexes both lists by the same number.
        ASSERT_EQ(probed.durations.size(), truth.durations.size());
        for (std::size_t i = 0; i < truth.durations.size(); ++i) {
            EXPECT_LE(std::fabs(probed.durations[i] - truth.durations[i]), clip.frameSeconds) << "stream " << i;
        }
        EXPECT_LE(std::fabs(discovered(target) - truthSeconds), clip.frameSeconds);

        const auto undo = runProcess({kCli, "undo", target});
        EXPECT_EQ(undo.exitCode, 0) << undo.out;
        // cmp exits with 0 only when the files are equal in content and length, and spares the
        // test from loading files of over 1 GiB.
        EXPECT_EQ(runProcess({"cmp", damaged, target}).exitCode, 0) << "undo gives back the damaged file";
        // The large clips leave the disk before the next are made.
        for (const std::string& path : {target, donor, damaged}) std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace quellor::repair
