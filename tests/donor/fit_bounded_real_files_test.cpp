// copy's fit check takes a target's data from its indexes: on real writers' files
// (FFmpeg's MJPEG, MPEG-4 and H.264, an OpenDML recording of FFmpeg's past 1 GiB,
// GStreamer's avimux, mencoder's), whole and with their header zeroed as a copy's
// targets are, every movi list is taken from its index, with the data and the findings
// of the walk of the whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/donor/bounded_check.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor::donor {
namespace {

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> argv;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) argv.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return argv;
}

void make(const std::string& command, const std::string& path) {
    std::vector<std::string> argv = words(command);
    for (std::string& arg : argv) {
        if (const std::size_t at = arg.find("OUT"); at != std::string::npos) arg.replace(at, 3, path);
    }
    const auto run = test::runProcess(argv);
    ASSERT_EQ(run.exitCode, 0) << command << ": " << run.err;
}

// A file's bytes with its first `zeroed` bytes read as zeros: its header lost, as the
// targets of a copy have it, without a copy of a large file.
class ZeroedStart final : public avi::ByteSource {
public:
    ZeroedStart(avi::ByteSource& inner, std::uint64_t zeroed) : inner_(inner), zeroed_(zeroed) {}
    std::uint64_t size() const override { return inner_.size(); }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
        if (!inner_.read(offset, buffer, count, got)) return false;
        if (offset < zeroed_) std::memset(buffer, 0, static_cast<std::size_t>(std::min<std::uint64_t>(got, zeroed_ - offset)));
        return true;
    }
    DWORD error() const override { return inner_.error(); }

private:
    avi::ByteSource& inner_;
    std::uint64_t zeroed_;
};

TEST(FitBoundedRealFilesTest, EveryWritersListsFromTheirIndexesWithTheWalksFindings) {
    test::TempDir dir;
    const std::string mpeg4 = dir.file("mpeg4.avi");
    make("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 2 -c:v mpeg4 "
         "-c:a libmp3lame OUT", mpeg4);
    const struct {
        const char* label;
        std::string command;
        std::size_t lists;
    } cases[] = {
        {"FFmpeg MJPEG and PCM",
         "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=44100 -t 2 "
         "-c:v mjpeg -c:a pcm_s16le OUT", 1},
        {"FFmpeg H.264", "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=328x248:rate=25 -t 2 -c:v libx264 OUT", 1},
        // Past 1 GiB FFmpeg goes on in an AVIX RIFF: indx in the header, ix## in each list.
        {"FFmpeg OpenDML",
         "ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=8000 "
         "-t 14 -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le OUT", 2},
        {"GStreamer JPEG and PCM",
         "gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! "
         "mux. audiotestsrc num-buffers=50 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2,format=S16LE ! "
         "mux. avimux name=mux ! filesink location=OUT", 1},
        {"mencoder", "mencoder -really-quiet " + mpeg4 + " -ovc copy -oac copy -o OUT", 1},
    };
    avi::FileSource other(mpeg4);
    const avi::AviFile otherHeader = avi::readAviHeader(other, mpeg4);
    other.close();
    for (const auto& c : cases) {
        const std::string path = dir.file("clip.avi");
        make(c.command, path);
        avi::FileSource file(path);
        ASSERT_TRUE(file.isOpen()) << c.label;
        const avi::AviFile own = avi::readAviHeader(file, path);
        test::expectBoundedAsWalked(file, {own, otherHeader}, c.lists, c.label);
        // The OpenDML recording's header held its indx: zeroed, the AVIX list's ix## are
        // found at the list's end.
        ZeroedStart zeroed(file, static_cast<std::uint64_t>(own.headerLength));
        test::expectBoundedAsWalked(zeroed, {own, otherHeader}, c.lists, std::string(c.label) + ", header zeroed");
        file.close();
        std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace quellor::donor
