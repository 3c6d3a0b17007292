// The fit check on clips from ffmpeg (sizes, frame rates, audio on and off, MJPEG,
// MPEG-4, H.264), and quellor-cli find-donor, copy and rescue as processes: the ranking
// picks the target's own settings, copy --check refuses a misfit untouched, plain copy
// warns on standard error with its standard output and writing unchanged, rescue makes a
// zeroed clip whole again or changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/donor/fit_check.h"
#include "engine/header_commands.h"
#include "platform/text/visible_line.h"
#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor::donor {
namespace {

using test::runProcess;

// Records a set of clips with ffmpeg, zeroes the header of copies and checks how well the
// recordings would serve as donors, first by calling the engine and then by running quellor-cli
// find-donor, copy, rescue and undo. FfmpegClips holds the recordings under labels; brokenCopy()
// turns one into a target that a test may write into, while the recordings themselves stay as they
// are. Expected output is put together from the clips' paths and, for copy, from the same command
// run on a twin file. Files that must not change are compared byte for byte. The last test holds
// the README against the list of finding codes.
const std::string kCli = QUELLOR_CLI_PATH;
// copy and rescue keep their undo records in a state folder of the tests' own.
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);

// What one ffmpeg run needs. The rows are filled in by position, so the order of members matters;
// pixels comes last and has a default, which lets a row leave it out.
struct Recording {
    std::string size;
    int fps;
    std::string codec;  // ffmpeg's encoder
    std::string audio;  // "", "pcm" or "mp3"
    int seconds;
    std::string pixels = "";  // a pixel format, when not the encoder's choice
};

// ffmpeg applies options to the next file on its command line, so both inputs come first, then the
// encoder options, then the output path.
void record(const Recording& r, const std::string& path) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=" + r.size + ":rate=" + std::to_string(r.fps)};
    if (!r.audio.empty()) {
        // A second input, which ffmpeg writes as stream 1 after the video. The tests count on that
        // order when they look at streams[1].
        argv.insert(argv.end(), {"-f", "lavfi", "-i", r.audio == "pcm" ? "sine=sample_rate=44100" : "sine=sample_rate=22050"});
    }
    argv.insert(argv.end(), {"-t", std::to_string(r.seconds), "-c:v", r.codec});
    // Left out, the encoder chooses: of the two 328x248 H.264 clips the long one asks for yuv420p
    // and the short one does not, so they differ in chroma format.
    if (!r.pixels.empty()) argv.insert(argv.end(), {"-pix_fmt", r.pixels});
    if (!r.audio.empty()) argv.insert(argv.end(), {"-c:a", r.audio == "pcm" ? "pcm_s16le" : "libmp3lame"});
    argv.push_back(path);
    const auto run = runProcess(argv);
    // Leaves only this function; the recording of the other clips goes on and their tests may
    // still run.
    ASSERT_EQ(run.exitCode, 0) << path << ": " << run.err;
}

// Damages a clip the way the commands are meant to mend it: the header is gone and the data behind
// it is untouched.
void zeroHeader(const std::string& path) {
    test::Bytes bytes = test::readAll(path);
    // Read before the bytes are cleared on disk, while the header can still tell its own length. A
    // file whose header is already gone is not a fit input.
    const std::int32_t length = avi::inspectHeader(path).headerLength;
    std::fill(bytes.begin(), bytes.begin() + length, 0);
    test::writeAll(path, bytes);
}

// The clips, made once for all the tests here.
class FfmpegClips : public ::testing::Test {
protected:
    // googletest calls this once before the first test of the fixture, so the slow recordings are
    // shared and the tests must not write into them.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        // The map sorts by label, so the numbers in the file names follow the labels and not these
        // rows: h264 320 25 becomes clip0.avi. The number of rows matters too: the find-donor test
        // expects 15 lines and the rescue test names the best of 14. The recordings called long
        // last 4 seconds and the others 2.
        const std::map<std::string, Recording> recordings = {
            {"mjpeg 320 25 pcm long", {"320x240", 25, "mjpeg", "pcm", 4}},
            {"mjpeg 320 25 pcm", {"320x240", 25, "mjpeg", "pcm", 2}},
            {"mjpeg 640 25 pcm", {"640x480", 25, "mjpeg", "pcm", 2}},
            {"mjpeg 320 30 pcm", {"320x240", 30, "mjpeg", "pcm", 2}},
            {"mjpeg 320 25", {"320x240", 25, "mjpeg", "", 2}},
            {"mpeg4 320 25 pcm", {"320x240", 25, "mpeg4", "pcm", 2}},
            {"mpeg4 320 25 mp3", {"320x240", 25, "mpeg4", "mp3", 2}},
            {"mpeg4 640 30 long", {"640x480", 30, "mpeg4", "", 4}},
            {"mpeg4 640 30", {"640x480", 30, "mpeg4", "", 2}},
            {"mpeg4 320 30", {"320x240", 30, "mpeg4", "", 2}},
            {"xvid 640 30", {"640x480", 30, "libxvid", "", 2}},
            {"mpeg4 640 30 pcm", {"640x480", 30, "mpeg4", "pcm", 2}},
            {"h264 328 25 long", {"328x248", 25, "libx264", "", 4, "yuv420p"}},
            {"h264 328 25", {"328x248", 25, "libx264", "", 2}},
            {"h264 320 25", {"320x240", 25, "libx264", "", 2}},
        };
        paths_ = new std::map<std::string, std::string>;
        // A folder that holds recordings only. The broken copies lie beside it, so a search
        // through clips does not meet them.
        std::filesystem::create_directory(dir_->path() / "clips");
        int i = 0;
        for (const auto& [label, recording] : recordings) {
            // The name says nothing of the settings; a test finds a file through its label.
            const std::string name = "clips/clip" + std::to_string(i++) + ".avi";
            (*paths_)[label] = dir_->file(name);
            record(recording, (*paths_)[label]);
        }
    }
    // Runs after the fixture's last test; until then the paths handed out by clip() stay valid.
    static void TearDownTestSuite() {
        delete paths_;
        delete dir_;
    }

    // at() throws on a mistyped label, where operator[] would add an empty path.
    static const std::string& clip(const std::string& label) { return paths_->at(label); }
    static test::TempDir& dir() { return *dir_; }

    // A copy of a long clip with its header zeroed, outside the clips' folder.
    static std::string brokenCopy(const std::string& label, const std::string& name) {
        // The folder is shared by the tests of this fixture, so a name used twice means the same
        // file.
        const std::string path = dir_->file(name);
        // An earlier file of that name is replaced, which gives the caller a freshly damaged copy.
        std::filesystem::copy_file(clip(label), path, std::filesystem::copy_options::overwrite_existing);
        zeroHeader(path);
        return path;
    }

    static const std::map<std::string, std::string>& clips() { return *paths_; }

private:
    static test::TempDir* dir_;
    static std::map<std::string, std::string>* paths_;
};

// Null until SetUpTestSuite has run; clip() and dir() are of use only after that.
test::TempDir* FfmpegClips::dir_ = nullptr;
std::map<std::string, std::string>* FfmpegClips::paths_ = nullptr;

// Works in two steps, as the commands do with a target: first what examineTarget reads from the
// frames, then how checkFit judges donor headers against that profile.
TEST_F(FfmpegClips, TableOfTargetsAndDonors) {
    const std::string mjpegTarget = brokenCopy("mjpeg 320 25 pcm long", "mjpeg.avi");
    const std::string mpeg4Target = brokenCopy("mpeg4 640 30 long", "mpeg4.avi");
    const std::string h264Target = brokenCopy("h264 328 25 long", "h264.avi");

    // What the frames of each zeroed target show.
    const struct {
        std::string path;
        VideoCoding coding;
        std::int32_t width, height;
        // PCM is bare samples with nothing to recognise, hence Unknown; MP3 frames start with a
        // header of their own. For a clip without sound the value is not compared.
        AudioCoding audio;
    } evidence[] = {
        {mjpegTarget, VideoCoding::Jpeg, 320, 240, AudioCoding::Unknown},
        {mpeg4Target, VideoCoding::Mpeg4Visual, 640, 480, AudioCoding::Unknown},
        {h264Target, VideoCoding::H264, 328, 248, AudioCoding::Unknown},  // 4:2:0, cropped in steps of 2
        {clip("h264 328 25"), VideoCoding::H264, 328, 248, AudioCoding::Unknown},  // 4:4:4, in steps of 1
        {clip("xvid 640 30"), VideoCoding::Mpeg4Visual, 640, 480, AudioCoding::Unknown},
        {clip("mpeg4 320 25 mp3"), VideoCoding::Mpeg4Visual, 320, 240, AudioCoding::MpegAudio},
    };
    for (const auto& e : evidence) {
        const TargetProfile profile = examineTarget(e.path);
        // Asserted because streams[0] is read next.
        ASSERT_TRUE(profile.recognised) << e.path << ": " << profile.message;
        EXPECT_EQ(profile.streams[0].video.coding, e.coding) << e.path;
        EXPECT_EQ(profile.streams[0].video.width, e.width) << e.path;
        EXPECT_EQ(profile.streams[0].video.height, e.height) << e.path;
        if (profile.streams.size() > 1) {
            EXPECT_EQ(profile.streams[1].audio, e.audio) << e.path;
        }
    }

    const struct {
        // The target is a path and the donor a label, which the loop turns into a path with
        // clip().
        std::string target, donor;
        // The best result here is a fit with warnings. The donors last 2 seconds and the targets
        // 4, so length_differs is in every row, and a row with no other code is a donor that
        // serves once the lengths are repaired.
        Fit fit;
        // Compared as a list, so the order of the findings counts. The donor that differs from the
        // MJPEG target in frame rate alone, 30 for 25, is named by audio_rate.
        std::vector<std::string> codes;
    } cases[] = {
        {mjpegTarget, "mjpeg 320 25 pcm", Fit::FitsWithWarnings, {"length_differs"}},
        {mjpegTarget, "mjpeg 640 25 pcm", Fit::DoesNotFit, {"frame_size", "length_differs"}},
        {mjpegTarget, "mjpeg 320 30 pcm", Fit::DoesNotFit, {"audio_rate", "length_differs"}},
        {mjpegTarget, "mjpeg 320 25", Fit::DoesNotFit, {"stream_missing", "leaves_gap", "length_differs"}},
        {mjpegTarget, "mpeg4 320 25 pcm", Fit::DoesNotFit, {"video_coding", "length_differs"}},
        {mjpegTarget, "mpeg4 320 25 mp3", Fit::DoesNotFit,
         {"video_coding", "overwrites_chunk", "leaves_gap", "length_differs"}},
        {mpeg4Target, "mpeg4 640 30", Fit::FitsWithWarnings, {"length_differs"}},
        {mpeg4Target, "xvid 640 30", Fit::FitsWithWarnings, {"length_differs"}},
        {mpeg4Target, "mpeg4 320 30", Fit::DoesNotFit, {"frame_size", "length_differs"}},
        {mpeg4Target, "mjpeg 320 25", Fit::DoesNotFit, {"video_coding", "length_differs"}},
        {mpeg4Target, "mpeg4 640 30 pcm", Fit::DoesNotFit, {"overwrites_data", "stream_extra", "length_differs"}},
        {h264Target, "h264 328 25", Fit::FitsWithWarnings, {"length_differs"}},
        {h264Target, "h264 320 25", Fit::DoesNotFit, {"frame_size", "length_differs"}},
        {h264Target, "mpeg4 320 30", Fit::DoesNotFit, {"video_coding", "length_differs"}},
    };
    for (const auto& c : cases) {
        // Only the donor's header is looked at, and only the target's data: the target's header is
        // zeroed and could say nothing.
        const FitResult result = checkFit(avi::inspectHeader(clip(c.donor)), examineTarget(c.target));
        const std::string label = c.donor + " into " + c.target;
        // Compared as text, so that a failure shows the names of the results and not enum numbers.
        EXPECT_STREQ(fitCode(result.fit), fitCode(c.fit)) << label << test::describe(result.findings);
        EXPECT_EQ(test::codesOf(result.findings), c.codes) << label << test::describe(result.findings);
    }
}

// The folder holds the clip the target was copied from, so the right answer is known and must come
// first.
TEST_F(FfmpegClips, FindDonorPicksTheTargetsOwnSettings) {
    const std::string target = brokenCopy("mjpeg 320 25 pcm long", "find.avi");
    const std::string folder = (dir().path() / "clips").string();
    const auto run = runProcess({kCli, "find-donor", target, folder});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> lines;
    // Takes the text before each newline. Output after the last newline would be left out, and the
    // line count below would then be short.
    for (std::size_t at = 0, next; (next = run.out.find('\n', at)) != std::string::npos; at = next + 1) {
        lines.push_back(run.out.substr(at, next - at));
    }
    // Every clip of the folder once: the one the target was copied from first, then the
    // shorter clip of the same settings, then the misfits.
    ASSERT_EQ(lines.size(), 15u) << run.out;
    // No warning here: this clip's header is the one the target lost, so even the lengths agree.
    EXPECT_EQ(lines[0], clip("mjpeg 320 25 pcm long") + ": fits") << run.out;
    // rfind with position 0 looks at the start only and so tests for a prefix. The rest of the
    // line is the warning's own text.
    EXPECT_EQ(lines[1].rfind(clip("mjpeg 320 25 pcm") + ": fits with warnings: ", 0), 0u) << run.out;
    // The 13 others differ in at least one setting that rules them out.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(": does not fit: "), std::string::npos) << lines[i];
    }

    const auto json = runProcess({kCli, "find-donor", "--json", target, folder});
    EXPECT_EQ(json.exitCode, 0);
    // The spacing is part of the expected text. The clip's path is put in unescaped, which is
    // right only while it holds no quote, backslash or other byte that JSON escapes.
    const std::string first = "\"candidates\": [\n    {\n      \"path\": \"" + clip("mjpeg 320 25 pcm long") +
                              "\",\n      \"fit\": \"fits\",";
    EXPECT_NE(json.out.find(first), std::string::npos) << json.out;
}

TEST_F(FfmpegClips, FindDonorFoldersSuffixesRecursionAndLinkLoops) {
    namespace fs = std::filesystem;
    // A small tree of its own: one clip at the top, one a level down, one under a suffix that does
    // not count, a link back up and an empty folder.
    const fs::path top = dir().path() / "walk";
    fs::create_directories(top / "sub");
    // The upper-case suffix must be taken as well.
    fs::copy_file(clip("mjpeg 320 25 pcm"), top / "A.AVI");
    fs::copy_file(clip("mjpeg 640 25 pcm"), top / "sub" / "b.avi");
    // A real AVI under another name: it stays out of the results because of its suffix, not its
    // content.
    fs::copy_file(clip("mjpeg 320 25"), top / "sub" / "notes.txt");
    // The link's target is read from the folder it lies in, so loop leads back to walk. A search
    // that followed it would meet the same clips again or not end.
    fs::create_directory_symlink("..", top / "sub" / "loop");
    fs::create_directory(top / "nothing");
    const std::string target = brokenCopy("mjpeg 320 25 pcm long", "walk-target.avi");

    const auto flat = runProcess({kCli, "find-donor", target, top.string()});
    EXPECT_EQ(flat.exitCode, 0);
    // Without -r the clip in sub is not reached, so one line is the whole output. 2 seconds at 25
    // frames are 50 and the target's 4 seconds are 100; the one more stream is the sound, whose
    // length differs too.
    EXPECT_EQ(flat.out, (top / "A.AVI").string() + ": fits with warnings: " +
                            "The donor's header claims 50 frames for stream 0; the target's data holds 100 (and 1 "
                            "more stream): `quellor-cli repair` makes the header agree.\n");

    // A.AVI is given twice, through the folder and by its own name, and must be listed once. With
    // b.avi that makes two lines; the link and notes.txt add none.
    const auto deep = runProcess({kCli, "find-donor", "-r", target, top.string(), (top / "A.AVI").string()});
    EXPECT_EQ(deep.exitCode, 0) << deep.err;
    EXPECT_EQ(std::count(deep.out.begin(), deep.out.end(), '\n'), 2) << deep.out;
    EXPECT_NE(deep.out.find("b.avi: does not fit: The target's frames are 320x240"), std::string::npos) << deep.out;

    // Nothing to rank, and a target with nothing to judge: status 1 with a reason.
    const auto none = runProcess({kCli, "find-donor", target, (top / "nothing").string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "quellor-cli: find-donor: no candidate to check\n");
    // Zeros hold no chunk, so there is no profile to rank against, although the folder does have
    // candidates.
    const std::string empty = dir().write("empty.avi", test::Bytes(4096, 0));
    const auto undecided = runProcess({kCli, "find-donor", empty, top.string()});
    EXPECT_EQ(undecided.exitCode, 1);
    EXPECT_EQ(undecided.out, "");
    EXPECT_EQ(undecided.err, "quellor-cli: " + empty +
                                 ": the check decides nothing: The target's data cannot be recognised: it holds no "
                                 "data chunks.\n");
    // A missing CANDIDATE is a mistake in the call and gives status 2, apart from the 1 for a
    // search that could not give an answer.
    const auto usage = runProcess({kCli, "find-donor", target});
    EXPECT_EQ(usage.exitCode, 2);
}

// What the Copy command itself prints for these two files, as quellor-cli shows it.
std::string copyLog(const std::string& target, const std::string& source) {
    // The command really runs and writes into target, so callers pass a twin and not the file they
    // test.
    test::RecordingLog log;
    // Target first, then source: the other way round from quellor-cli copy, which takes the donor
    // before the targets.
    runCopyCommand(target, source, log);
    std::string text;
    // The same escaping the program applies to its lines; without it a path with unusual bytes
    // would make the two outputs differ.
    for (const std::string& line : log.lines) text += text::VisibleLine(line) + "\n";
    return text;
}

TEST_F(FfmpegClips, CopyChecksFirstAndCheckRefusesAMisfit) {
    const std::string target = brokenCopy("mjpeg 320 25 pcm long", "copy.avi");
    const test::Bytes before = test::readAll(target);
    const std::string misfit = clip("mjpeg 640 25 pcm"), good = clip("mjpeg 320 25 pcm");

    const auto refused = runProcess({kCli, "copy", "--check", misfit, target});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("quellor-cli: check of " + target + ": does not fit (frame_size): The target's "
                                "frames are 320x240; the donor's header says 640x480.\n", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("quellor-cli: copy --check: nothing written"), std::string::npos) << refused.err;
    EXPECT_EQ(test::readAll(target), before) << "copy --check wrote into a misfit";

    // Plain copy warns and copies: its output and its bytes are the Copy command's.
    const std::string twin = dir().file("copy-twin.avi");
    test::writeAll(twin, before);
    const std::string expectedOut = copyLog(twin, misfit);
    const auto plain = runProcess({kCli, "copy", misfit, target});
    EXPECT_EQ(plain.exitCode, 0);
    std::string expected = expectedOut;
    for (std::size_t at; (at = expected.find(twin)) != std::string::npos;) expected.replace(at, twin.size(), target);
    EXPECT_EQ(plain.out, expected);
    EXPECT_NE(plain.err.find("does not fit (frame_size)"), std::string::npos) << plain.err;
    EXPECT_EQ(plain.err.find("nothing written"), std::string::npos) << plain.err;
    EXPECT_EQ(test::readAll(target), test::readAll(twin));

    // A donor that fits goes through --check, warning that the lengths need a repair.
    test::writeAll(target, before);
    const auto fits = runProcess({kCli, "copy", "--check", good, target});
    EXPECT_EQ(fits.exitCode, 0);
    EXPECT_EQ(fits.err.rfind("quellor-cli: check of " + target + ": warning (length_differs): ", 0), 0u) << fits.err;
    EXPECT_EQ(fits.out.substr(fits.out.size() - 6), " O.K.\n") << fits.out;

    // One misfit among the targets: --check writes into none of them.
    test::writeAll(target, before);
    const std::string other = brokenCopy("mpeg4 640 30 long", "copy-other.avi");
    const test::Bytes otherBefore = test::readAll(other);
    const auto batch = runProcess({kCli, "copy", "--check", good, target, other});
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_EQ(batch.out, "");
    EXPECT_EQ(test::readAll(target), before);
    EXPECT_EQ(test::readAll(other), otherBefore);

    // A target whose data is not recognised (an MP4 named .AVI, say): --check means "only
    // when it fits", so it is refused like a misfit; plain copy says so and goes on.
    const std::string blank = dir().write("blank.avi", test::Bytes(20000, 0));
    const auto blind = runProcess({kCli, "copy", "--check", good, blank});
    EXPECT_EQ(blind.exitCode, 1);
    EXPECT_EQ(blind.out, "");
    EXPECT_NE(blind.err.find(": decides nothing (target_unrecognised): "), std::string::npos) << blind.err;
    EXPECT_NE(blind.err.find("copy --check: nothing written"), std::string::npos) << blind.err;
    EXPECT_EQ(test::readAll(blank), test::Bytes(20000, 0));
    const auto plainBlind = runProcess({kCli, "copy", good, blank});
    EXPECT_EQ(plainBlind.exitCode, 0);
    EXPECT_NE(plainBlind.err.find(": decides nothing (target_unrecognised): "), std::string::npos) << plainBlind.err;
    EXPECT_NE(plainBlind.out.find(" O.K.\n"), std::string::npos) << plainBlind.out;
}

// A folder of links to the given clips, under their own names.
std::string linkFolder(const std::string& folder, const std::vector<std::string>& clips) {
    // The folder may exist already, but a link of the same name may not: create_symlink throws, so
    // a test needs a folder name of its own.
    std::filesystem::create_directories(folder);
    for (const std::string& clip : clips) {
        // Links save copying the clips. A relative path would be read from the link's folder, so
        // the clips must be given by absolute paths.
        std::filesystem::create_symlink(clip, std::filesystem::path(folder) / std::filesystem::path(clip).filename());
    }
    return folder;
}

std::string probe(const std::string& path) {
    // -count_frames makes ffprobe decode the streams, so nb_read_frames is what can be played and
    // nb_frames what the file claims. The text is compared as a whole with that of another clip.
    const auto run = runProcess({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                 "stream=codec_type,nb_frames,nb_read_frames,duration", "-of", "csv=p=0", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// Follows one rescue from end to end: choice of donor, copy, repair and verdict in the output,
// then the file as ffprobe sees it, then the way back.
TEST_F(FfmpegClips, RescueTakesTheClipOfTheTargetsOwnSettingsAndUndoTakesItBack) {
    const std::string target = brokenCopy("mjpeg 320 25 pcm long", "rescue.avi");
    const test::Bytes damaged = test::readAll(target);
    // Every clip but the one the target came from: the donor's lengths need the repair.
    std::vector<std::string> others;
    for (const auto& [label, path] : clips()) {
        if (label != "mjpeg 320 25 pcm long") others.push_back(path);
    }
    const std::string folder = linkFolder(dir().file("rescue-donors"), others);
    // The output names the candidate by its path in the folder, not by the clip the link leads to.
    const std::string donor = folder + "/" + std::filesystem::path(clip("mjpeg 320 25 pcm")).filename().string();
    const std::string twin = dir().write("rescue-twin.avi", damaged);
    // rescue must print the copy step just as the Copy command does. The twin is changed in place
    // of the target, and its path is then swapped in the text.
    std::string copyLines = copyLog(twin, donor);
    for (std::size_t at; (at = copyLines.find(twin)) != std::string::npos;) copyLines.replace(at, twin.size(), target);

    const auto run = runProcess({kCli, "rescue", target, "--donors", folder});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // 14 is the 15 recordings less the target's own. The text stops within the warning, whose
    // wording the find-donor test already covers.
    const std::string head = "Rescuing \"" + target + "\"\n   Donor, the best of 14: " + donor +
                             ": fits with warnings: The donor's header claims 50 frames";
    EXPECT_EQ(run.out.rfind(head, 0), 0u) << run.out;
    // Ties the steps together: the copy's lines start on a fresh line and the repair follows them
    // at once.
    EXPECT_NE(run.out.find("\n" + copyLines + "Repairing \"" + target + "\"\n"), std::string::npos) << run.out;
    const std::string tail = " O.K.\nInspecting \"" + target + "\"\n   Verdict: healthy: Healthy: the header agrees "
                             "with the data.\n";
    // min keeps the start within the text, so output that is too short fails the comparison
    // instead of throwing.
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), tail.size())), tail) << run.out;
    // Frame counts (claimed and decoded) and durations exactly as the clip ffmpeg wrote.
    EXPECT_EQ(probe(target), probe(clip("mjpeg 320 25 pcm long")));

    // Run without options: the undo record is found from the target's path alone.
    const auto undo = runProcess({kCli, "undo", target});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(test::readAll(target), damaged) << "one undo takes the copy and the repair back";
}

TEST_F(FfmpegClips, RescueChangesNothingWithoutAFittingDonorOrARecord) {
    test::StateHome::clearRecords();  // the copies of the cases before, when one process runs them all
    const std::string target = brokenCopy("mjpeg 320 25 pcm long", "refused.avi");
    const test::Bytes damaged = test::readAll(target);
    const std::string misfits = linkFolder(dir().file("misfits"), {clip("mjpeg 640 25 pcm"), clip("mjpeg 320 25"),
                                                                   clip("mpeg4 320 25 pcm")});
    const std::string healthy = dir().file("healthy.avi");
    std::filesystem::copy_file(clip("mjpeg 320 25 pcm long"), healthy);
    const test::Bytes pristine = test::readAll(healthy);
    const std::string blank = dir().write("rescue-blank.avi", test::Bytes(20000, 0));
    const std::string empty = dir().file("no-clips");
    std::filesystem::create_directory(empty);
    const std::string shared = dir().file("shared-state");
    std::filesystem::create_directories(shared + "/quellor/undo");
    std::filesystem::permissions(shared + "/quellor/undo", std::filesystem::perms::all);  // others may write: not used

    const struct {
        const char* name;
        std::vector<std::string> argv;
        int status;
        std::vector<std::string> out;  // each expected in standard output, in order
        std::string err;               // expected in standard error
    } cases[] = {
        {"no candidate fits", {kCli, "rescue", target, "--donors", misfits}, 1,
         {"Rescuing \"" + target + "\"\n",
          "   " + misfits + "/" + std::filesystem::path(clip("mjpeg 320 25")).filename().string() +
              ": does not fit: The target's data holds audio chunks of stream 1",
          ": does not fit: The target's frames are 320x240; the donor's header says 640x480.\n",
          ": does not fit: The target's frames are JPEG images",
          "\n   No candidate fits; nothing was changed.\n"},
         ""},
        {"no candidate at all", {kCli, "rescue", target, "--donors", empty}, 1,
         {"   No candidate to check; nothing was changed.\n"}, ""},
        {"data that cannot be judged", {kCli, "rescue", blank, "--donors", misfits}, 1,
         {"Rescuing \"" + blank + "\"\n   The target's data cannot be recognised: it holds no data chunks. No donor "
          "can be chosen; nothing was changed.\n"},
         ""},
        {"its own header fits", {kCli, "rescue", healthy, "--donors", misfits}, 0,
         {"   Its own header fits its data: no donor is needed.\nRepairing",
          "Nothing to change: the header agrees with the data.\n O.K.\nInspecting", "   Verdict: healthy: "},
         ""},
        {"no undo record", {"env", "XDG_STATE_HOME=" + shared, kCli, "rescue", target, "--donors", dir().file("clips")},
         1, {}, "is writable by other users; rescue changes nothing without one (--no-undo rescues all the same)\n"},
        {"no TARGET", {kCli, "rescue", "--donors", misfits}, 2, {}, "rescue needs one TARGET before --donors"},
        {"two TARGETs", {kCli, "rescue", target, healthy, "--donors", misfits}, 2, {}, "one TARGET"},
        {"no --donors", {kCli, "rescue", target, misfits}, 2, {}, "rescue needs --donors and at least one CANDIDATE"},
        {"no CANDIDATE", {kCli, "rescue", target, "--donors"}, 2, {}, "at least one CANDIDATE"},
        {"unknown option", {kCli, "rescue", "--json", target, "--donors", misfits}, 2, {}, "unknown option --json"},
    };
    for (const auto& c : cases) {
        const auto run = runProcess(c.argv);
        EXPECT_EQ(run.exitCode, c.status) << c.name << "\n" << run.out << run.err;
        std::size_t at = 0;
        for (const std::string& part : c.out) {
            at = run.out.find(part, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << part << "\nin\n" << run.out;
            if (at == std::string::npos) break;
        }
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "") << c.name;
        }
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << c.name;
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
        }
        EXPECT_EQ(test::readAll(target), damaged) << c.name;
        EXPECT_EQ(test::readAll(healthy), pristine) << c.name;
    }
    EXPECT_TRUE(test::StateHome::records().empty()) << "a rescue that changed nothing kept a record";

    // --no-undo rescues all the same, keeping no record anywhere.
    const auto forced = runProcess({"env", "XDG_STATE_HOME=" + shared, kCli, "rescue", "--no-undo", target, "--donors",
                                    dir().file("clips")});
    EXPECT_EQ(forced.exitCode, 0) << forced.out << forced.err;
    EXPECT_EQ(forced.err, "");
    EXPECT_EQ(probe(target), probe(clip("mjpeg 320 25 pcm long")));
    EXPECT_TRUE(std::filesystem::is_empty(shared + "/quellor/undo"));
    EXPECT_TRUE(test::StateHome::records().empty());
}

}  // namespace
}  // namespace quellor::donor
