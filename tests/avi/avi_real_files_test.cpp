// Files from real writers (ffmpeg, GStreamer's avimux), made here: the model counts
// what ffprobe counts, every pristine file is healthy, and a damaged one is explained.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "tests/support/avi_builder.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor::avi {
namespace {

using test::runProcess;

// Runs ffmpeg and gst-launch-1.0 from command templates, reads the clips they write with
// inspectFile and holds the model against figures from elsewhere. One test takes its figures from
// ffprobe; the other takes them from the same clip before its first bytes were overwritten. A
// template goes from writers() through make(), which puts in the output path, and an edited copy
// of a template gives the shorter donor clip. A tool that exits with an error fails the test;
// nothing is skipped.
struct Writer {
    const char* label;
    // make() knows two forms, the whole argument OUT and location=OUT. OUT inside a longer
    // argument would reach the tool as it stands.
    std::vector<std::string> argv;  // "OUT" stands for the file to write
};

// The labels and some arguments are relied on further down: the second test finds two writers by
// label and shortens them by replacing the exact arguments 2, num-buffers=50 and num-buffers=16. A
// change to those here needs the same change there.
const std::vector<Writer>& writers() {
    static const std::vector<Writer> list = {
        {"ffmpeg mjpeg", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=160x120:rate=25", "-t", "2", "-c:v", "mjpeg", "OUT"}},
        {"ffmpeg mjpeg pcm",
         {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f",
          "lavfi", "-i", "sine=sample_rate=8000", "-t", "2", "-c:v", "mjpeg", "-c:a", "pcm_s16le", "OUT"}},
        {"ffmpeg mpeg4 mp3",
         {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f",
          "lavfi", "-i", "sine=sample_rate=22050", "-t", "2", "-c:v", "mpeg4", "-c:a", "libmp3lame", "OUT"}},
        {"avimux jpeg", {"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=30", "!",
                         "video/x-raw,width=160,height=120,framerate=15/1", "!", "jpegenc", "!", "avimux", "!",
                         "filesink", "location=OUT"}},
        {"avimux jpeg pcm",
         {"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=50", "!", "video/x-raw,width=160,height=120,framerate=25/1",
          "!", "jpegenc", "!", "mux.", "audiotestsrc", "num-buffers=16", "samplesperbuffer=1000", "!",
          "audio/x-raw,rate=8000,channels=1,format=S16LE", "!", "mux.", "avimux", "name=mux", "!", "filesink",
          "location=OUT"}},
    };
    return list;
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this function, so the
// caller goes on with whatever is at the path.
void make(const Writer& writer, const std::string& path) {
    std::vector<std::string> argv = writer.argv;
    for (std::string& arg : argv) {
        if (arg == "OUT") arg = path;
        else if (arg == "location=OUT") arg = "location=" + path;
    }
    const auto run = runProcess(argv);
    ASSERT_EQ(run.exitCode, 0) << writer.label << ": " << run.err;
}

// Packets per stream as ffprobe's AVI demuxer reads them.
std::vector<std::uint64_t> ffprobePackets(const std::string& path) {
    // csv=p=0 leaves out the section name, so a line is a bare number and the parsing below can
    // take it whole.
    const auto run = runProcess({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                 "stream=nb_read_packets", "-of", "csv=p=0", "-f", "avi", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::uint64_t> counts;
    std::istringstream lines(run.out);
    // stoull throws on a line that does not start with a number, which fails the test instead of
    // passing on a wrong count. The order of lines is taken as the order of streams.
    for (std::string line; std::getline(lines, line);) counts.push_back(std::stoull(line));
    return counts;
}

TEST(AviRealFilesTest, ModelCountsWhatFfprobeCountsAndPristineFilesAreHealthy) {
    test::TempDir dir;
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.label);
        const std::string path = dir.file("clip.avi");
        make(writer, path);
        const AviFile file = inspectFile(path);
        EXPECT_TRUE(file.healthy()) << test::describe(file.problems);
        EXPECT_EQ(file.verdict, Verdict::Healthy);
        const std::vector<std::uint64_t> packets = ffprobePackets(path);
        // The loop below indexes both lists by the packet count, so unequal sizes must stop the
        // test here.
        ASSERT_EQ(file.data.size(), packets.size());
        ASSERT_EQ(file.streams.size(), packets.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            // ffprobe passes over empty chunks (dropped frames); they still count as frames.
            EXPECT_EQ(file.data[i].chunks - file.data[i].emptyChunks, packets[i]) << "stream " << i;
            // The header's length is not a chunk count for sound: it counts samples for PCM.
            // dataLength turns the stream's data into the unit its header uses.
            EXPECT_EQ(file.streams[i].header.length.value, dataLength(file.streams[i], file.data[i])) << i;
        }
        // An hdrl size of 292 gives a header length of 308. The list itself, starting at byte 12,
        // runs to 12 + 8 + 292 = 312, so the two figures are not interchangeable.
        EXPECT_EQ(file.headerLength, static_cast<std::int32_t>(file.hdrlSize.value + 16));
    }
}

// A long clip's header zeroed, then the header of a shorter clip made with the same
// settings over it, as a user repairs one. The data is counted either way; the
// foreign header's claims are named.
TEST(AviRealFilesTest, ZeroedAndTransplantedHeadersOfRealClips) {
    test::TempDir dir;
    for (const char* writerLabel : {"ffmpeg mjpeg pcm", "avimux jpeg pcm"}) {
        SCOPED_TRACE(writerLabel);
        const Writer* writer = nullptr;
        for (const Writer& w : writers()) {
            if (std::string(w.label) == writerLabel) writer = &w;
        }
        ASSERT_NE(writer, nullptr);
        Writer shorter = *writer;
        for (std::string& arg : shorter.argv) {
            if (arg == "2") arg = "1";
            if (arg == "num-buffers=50") arg = "num-buffers=25";
            if (arg == "num-buffers=16") arg = "num-buffers=8";
        }
        const std::string target = dir.file("target.avi"), donor = dir.file("donor.avi");
        make(*writer, target);
        make(shorter, donor);
        const AviFile pristine = inspectFile(target);
        ASSERT_TRUE(pristine.healthy()) << test::describe(pristine.problems);

        test::Bytes bytes = test::readAll(target);
        std::fill(bytes.begin(), bytes.begin() + 600, 0);
        test::writeAll(target, bytes);
        AviFile zeroed = inspectFile(target);
        EXPECT_EQ(zeroed.verdict, Verdict::Transplant) << test::describe(zeroed.problems);
        EXPECT_EQ(zeroed.problems.front().code, ProblemCode::HeaderDamaged);
        ASSERT_EQ(zeroed.data.size(), pristine.data.size());
        for (std::size_t i = 0; i < zeroed.data.size(); ++i) {
            EXPECT_EQ(zeroed.data[i].chunks, pristine.data[i].chunks) << "stream " << i;
            EXPECT_EQ(zeroed.data[i].bytes, pristine.data[i].bytes) << "stream " << i;
        }

        const test::Bytes donorBytes = test::readAll(donor);
        const AviFile donorFile = inspectFile(donor);
        std::copy(donorBytes.begin(), donorBytes.begin() + donorFile.headerLength, bytes.begin());
        test::writeAll(target, bytes);
        const AviFile transplanted = inspectFile(target);
        EXPECT_EQ(transplanted.verdict, Verdict::Repair) << test::describe(transplanted.problems);
        const std::vector<std::string> codes = test::codesOf(transplanted.problems);
        for (const char* code : {"frame_count_mismatch", "riff_size_short"}) {
            EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code << test::describe(transplanted.problems);
        }
        EXPECT_EQ(transplanted.streams[0].header.length.value, donorFile.streams[0].header.length.value);
        EXPECT_EQ(transplanted.data[0].chunks, pristine.data[0].chunks);
    }
}

}  // namespace
}  // namespace quellor::avi
