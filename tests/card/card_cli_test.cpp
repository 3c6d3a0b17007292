// quellor-cli triage, rescue --all and undo --all as processes on a card of clips from
// ffmpeg, broken as recordings break: the lines and exit statuses, the JSON document's
// version and summary, rescue --all as the single-clip commands run one after
// the other, readers' frame counts and durations afterwards, an interrupt at the first
// write, and undo --all giving every byte back.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/card/card.h"
#include "tests/card/card_fixture.h"
#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor::card {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;
// Undo records go to a state folder of the tests' own.
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);

void record(const std::string& path, const std::string& codec, int seconds, bool pipe = false) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=44100",
                                     "-t", std::to_string(seconds), "-c:v", codec, "-c:a", "pcm_s16le"};
    // A writer that cannot seek never goes back to set its header's lengths, nor writes
    // idx1: what a recording stopped by a power loss leaves.
    if (pipe) argv.insert(argv.end(), {"-f", "avi", "pipe:1"});
    else argv.push_back(path);
    const auto run = runProcess(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (pipe) test::writeAll(path, Bytes(run.out.begin(), run.out.end()));
}

std::int32_t headerLength(const std::string& path) {
    const Bytes bytes = test::readAll(path);
    return static_cast<std::int32_t>(test::getU32(bytes, 16) + 16);
}

void zeroHeader(const std::string& path) {
    Bytes bytes = test::readAll(path);
    std::fill(bytes.begin(), bytes.begin() + headerLength(path), 0);
    test::writeAll(path, bytes);
}

// A card of eight clips: three good ones of two kinds, five broken.
class CardClips : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        source_ = new test::TempDir;
        const std::string dir = source_->path().string();
        record(dir + "/A-good.avi", "mjpeg", 2);
        record(dir + "/B-good.avi", "mjpeg", 3);
        record(dir + "/C-good.avi", "mpeg4", 2);
        fs::copy_file(dir + "/B-good.avi", dir + "/D-zeroed.avi");
        zeroHeader(dir + "/D-zeroed.avi");
        record(dir + "/E-killed.avi", "mjpeg", 2, /*pipe=*/true);
        Bytes cut = test::readAll(dir + "/C-good.avi");
        cut.resize(cut.size() * 3 / 5 + 1);
        test::writeAll(dir + "/F-cut.avi", cut);
        test::writeAll(dir + "/G-noise.avi", Bytes(9000, 0x5A));
        fs::copy_file(dir + "/C-good.avi", dir + "/H-zeroed.avi");
        zeroHeader(dir + "/H-zeroed.avi");
    }
    static void TearDownTestSuite() { delete source_; }

    // A fresh copy of the card under `name`, with its pristine bytes.
    std::string card(const std::string& name) {
        const std::string folder = dir_.file(name);
        fs::copy(source_->path(), folder);
        return folder;
    }
    static std::map<std::string, Bytes> bytesOf(const std::string& folder) {
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            files[entry.path().filename().string()] = test::readAll(entry.path().string());
        }
        return files;
    }

    test::TempDir dir_;

private:
    static test::TempDir* source_;
};

test::TempDir* CardClips::source_ = nullptr;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

TEST_F(CardClips, TriagePrintsALinePerClipAndASummary) {
    const std::string folder = card("card");
    const auto run = runProcess({kCli, "triage", folder});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string expected[] = {
        "healthy               2.000 s      2.000 s  " + folder + "/A-good.avi: the header agrees with the data\n",
        "needs a donor               -      3.000 s  " + folder + "/D-zeroed.avi: no header at the start: zeroed "
        "or overwritten; donor: " + folder + "/B-good.avi (fits)\n",
        "needs repair      42949672.960 s      2.000 s  " + folder + "/E-killed.avi: no index: the recording was not "
        "closed\n",
        "  " + folder + "/F-cut.avi: cut short: the last chunk runs past the end\n",
        "cannot be helped            -            -  " + folder + "/G-noise.avi: not AVI data\n",
        "needs a donor               -      2.000 s  " + folder + "/H-zeroed.avi: no header at the start: zeroed "
        "or overwritten; donor: " + folder + "/C-good.avi (fits)\n",
        "8 clips: 3 healthy, 2 need repair, 2 need a donor (2 with a donor that fits), 1 cannot be helped\n",
    };
    std::size_t at = 0;
    for (const std::string& line : expected) {
        at = run.out.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "in\n" << run.out;
        if (at == std::string::npos) break;
    }

    const auto healthy = runProcess({kCli, "triage", folder + "/A-good.avi", folder + "/C-good.avi"});
    EXPECT_EQ(healthy.exitCode, 0) << healthy.out << healthy.err;
    EXPECT_EQ(healthy.out.substr(healthy.out.rfind("2 clips")),
              "2 clips: 2 healthy, 0 need repair, 0 need a donor (0 with a donor that fits), 0 cannot be helped\n");

    // No clip at all is no success (usage errors are with every command's, in tests/app).
    fs::create_directory(dir_.file("nothing"));
    const auto none = runProcess({kCli, "triage", dir_.file("nothing")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "quellor-cli: no clips found\n");
}

// The document itself is checked against its schema with the others (tests/json).
TEST_F(CardClips, TriageJsonIsOneVersionedDocument) {
    const std::string folder = card("card");
    const auto run = runProcess({kCli, "triage", "--json", "-r", folder, dir_.file("missing.avi")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out.rfind("{\n  \"format_version\": 1,\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n  \"summary\": {\"clips\": 9, \"healthy\": 3, \"needs_repair\": 2, \"needs_donor\": 2, "
                           "\"cannot_help\": 2, \"with_donor\": 2},\n  \"complete\": true,\n"),
              std::string::npos) << run.out;
}

// ffprobe's frame count (claimed and decoded) and duration, and gst-discoverer's
// duration, of the video stream.
struct Readers {
    std::string frames, readFrames;
    double seconds = -1, discovered = -1;
};

Readers readers(const std::string& path) {
    Readers r;
    const auto probe = runProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                   "stream=nb_frames,nb_read_frames,duration", "-of", "csv=p=0", path});
    EXPECT_EQ(probe.exitCode, 0) << path << probe.err;
    std::istringstream fields(probe.out.substr(0, probe.out.find('\n')));
    std::string duration;
    std::getline(fields, duration, ',');
    std::getline(fields, r.frames, ',');
    std::getline(fields, r.readFrames, ',');
    r.seconds = std::atof(duration.c_str());
    const auto discoverer = runProcess({"gst-discoverer-1.0", path});
    const std::size_t at = discoverer.out.find("Duration: ");
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (discoverer.exitCode == 0 && at != std::string::npos &&
        std::sscanf(discoverer.out.c_str() + at + 10, "%d:%d:%lf", &hours, &minutes, &seconds) == 3) {
        r.discovered = hours * 3600.0 + minutes * 60.0 + seconds;
    }
    return r;
}

// Seals are appended without a flush (docs/undo-record.md): a power loss soon after a
// run leaves every record prepared, which undo --all takes back as undo FILE does.
TEST_F(CardClips, UndoAllAfterAPowerLossThatTookEverySealPutsEveryClipBack) {
    const std::string folder = card("sealless");
    const std::map<std::string, Bytes> pristine = bytesOf(folder);
    const auto run = runProcess({kCli, "rescue", "--all", folder});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const auto records = test::StateHome::records();
    ASSERT_EQ(records.size(), 4u);
    for (const fs::path& record : records) {
        // What the medium holds when the appended seals never reached it.
        while (test::recordState(record) != "prepared" && fs::file_size(record) > 40) {
            fs::resize_file(record, fs::file_size(record) - 40);
        }
        ASSERT_EQ(test::recordState(record), "prepared") << record;
    }
    const auto undo = runProcess({kCli, "undo", "--all", folder});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(undo.out.substr(undo.out.rfind("Summary")),
              "Summary of 8 clips: 4 put back (4 of a change that never completed), 0 refused or failed, 4 without "
              "a record\n");
    EXPECT_EQ(bytesOf(folder), pristine);
    EXPECT_TRUE(test::StateHome::records().empty());
    test::StateHome::clearRecords();
}

TEST_F(CardClips, RescueAllIsEachSingleCommandInTurnAndUndoAllGivesEveryByteBack) {
    const std::string folder = card("card"), twin = card("twin");
    const std::map<std::string, Bytes> pristine = bytesOf(folder);
    const std::vector<std::string> inputs = {folder};
    const CardReport before = scanCard(inputs);

    const auto run = runProcess({kCli, "rescue", "--all", folder});
    EXPECT_EQ(run.exitCode, 1) << "the noise cannot be helped\n" << run.out << run.err;
    EXPECT_EQ(run.err, "");

    // The same clips mended one by one, each by its own command, the good clips as donors.
    std::string single;
    const auto add = [&single](const std::vector<std::string>& argv) { single += runProcess(argv).out; };
    const std::string donors[] = {twin + "/A-good.avi", twin + "/B-good.avi", twin + "/C-good.avi"};
    add({kCli, "rescue", twin + "/D-zeroed.avi", "--donors", donors[0], donors[1], donors[2]});
    add({kCli, "repair", twin + "/E-killed.avi"});
    add({kCli, "repair", twin + "/F-cut.avi"});
    add({kCli, "rescue", twin + "/H-zeroed.avi", "--donors", donors[0], donors[1], donors[2]});
    const std::string summary = "Summary of 8 clips: 3 were healthy, 2 repaired, 2 rescued with a donor, 1 cannot be "
                                "helped\n   cannot_help: " + folder + "/G-noise.avi: not AVI data\n";
    EXPECT_EQ(run.out, replaced(single, twin, folder) + summary);
    EXPECT_EQ(bytesOf(folder), bytesOf(twin)) << "the same bytes as the single commands wrote";

    for (const ClipResult& clip : before.clips) {
        if (clip.verdict != Verdict::NeedsRepair && clip.verdict != Verdict::NeedsDonor) continue;
        SCOPED_TRACE(clip.path);
        const Readers r = readers(clip.path);
        const std::string frames = std::to_string(*clip.timing.dataFrames);
        EXPECT_EQ(r.frames, frames);
        EXPECT_EQ(r.readFrames, frames);
        const double seconds = static_cast<double>(*clip.timing.dataMicros) / 1e6;
        EXPECT_LT(std::fabs(r.seconds - seconds), 0.0401) << r.seconds;
        EXPECT_LT(std::fabs(r.discovered - seconds), 0.0401) << r.discovered;
    }
    const auto after = runProcess({kCli, "triage", folder});
    EXPECT_NE(after.out.find("\n8 clips: 7 healthy, 0 need repair, 0 need a donor"), std::string::npos) << after.out;

    const auto undo = runProcess({kCli, "undo", "--all", folder});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(undo.out.substr(undo.out.rfind("Summary")),
              "Summary of 8 clips: 4 put back, 0 refused or failed, 4 without a record\n");
    EXPECT_EQ(bytesOf(folder), pristine);
    test::StateHome::clearRecords();
}

// A link out of the card (its name with a control byte, shown as the log shows it) is
// named and left alone by every card command, and reached only with --follow-links.
TEST(CardLinksCli, ALinkOutOfTheCardIsNamedAndLeftAloneUnlessFollowed) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "card");
    fs::create_directories(dir.path() / "elsewhere");
    dir.write("card/a.avi", test::cardClip(10).build().bytes());
    const test::BuiltAvi unclosed = test::cardClip(10).withoutIdx1().build();
    const std::string outside = dir.write("elsewhere/b.avi", unclosed.bytes());
    const std::string card = dir.file("card");
    fs::create_symlink(outside, card + "/l\x01nk.avi");
    fs::create_directory_symlink(dir.path() / "elsewhere", card + "/far");
    const std::string real = fs::canonical(outside).string();
    const std::string named = "quellor-cli: not following " + card + "/l^Ank.avi: a link out of " + card + " (to " +
                              real + "); --follow-links follows it\n";
    const std::string folder = "quellor-cli: not following " + card + "/far: a link out of " + card + " (to " +
                               fs::canonical(dir.path() / "elsewhere").string() + "); --follow-links follows it\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"triage", card}, {"rescue", "--all", card}, {"undo", "--all", card}}) {
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto run = runProcess(argv);
        EXPECT_EQ(run.err, named) << args.front();
        EXPECT_EQ(run.out.find("b.avi"), std::string::npos) << run.out;
        EXPECT_EQ(run.exitCode, 0) << args.front() << run.out;
        argv.insert(argv.begin() + 2, "-r");
        EXPECT_EQ(runProcess(argv).err, folder + named) << args.front();  // in name order
    }
    EXPECT_EQ(test::readAll(outside), unclosed.bytes());
    const auto followed = runProcess({kCli, "rescue", "--all", "--follow-links", card});
    EXPECT_EQ(followed.exitCode, 0) << followed.out << followed.err;
    EXPECT_NE(test::readAll(outside), unclosed.bytes()) << "repaired through its link";
    const auto undone = runProcess({kCli, "undo", "--all", "--follow-links", card});
    EXPECT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    EXPECT_EQ(test::readAll(outside), unclosed.bytes());
}

// `| head -1` takes the first line and goes: the run is not ended by SIGPIPE in a change,
// it finishes the clip in hand, stops, and says so (and its summary) on standard error.
TEST_F(CardClips, AReaderThatGoesStopsTheRunAfterTheClipInHand) {
    const std::string folder = card("card-head");
    const std::map<std::string, Bytes> pristine = bytesOf(folder);
    const auto run = runProcess({"bash", "-c", "\"$0\" rescue --all \"$1\" | head -1; echo \"status ${PIPESTATUS[0]}\"",
                                 kCli, folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\nstatus 1\n"), std::string::npos) << "not 141, a death by SIGPIPE\n" << run.out;
    EXPECT_NE(run.err.find("quellor-cli: Summary of 8 clips: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; stopped before the end\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\nquellor-cli: cannot write the output: Broken pipe\n"), std::string::npos) << run.err;
    // Each clip as it was, or changed under a complete record that undo takes back.
    const auto undo = runProcess({kCli, "undo", "--all", folder});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(bytesOf(folder), pristine);
    test::StateHome::clearRecords();
}

TEST_F(CardClips, AnInterruptFinishesTheClipInHandAndAnotherEndsItAsAKill) {
    if (runProcess({"strace", "-V"}).exitCode != 0) GTEST_FAIL() << "strace is missing (scripts/packages-test.txt)";
    // LeakSanitizer cannot run under a tracer.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const struct {
        const char* signal;
        const char* when;  // the write calls that bring it
        bool killed;
    } rows[] = {
        {"SIGINT", "1", false},
        {"SIGTERM", "1", false},
        {"SIGHUP", "1", false},
        {"SIGINT", "1..2", true},  // the second of two interrupts, once the clip's bytes are written
        {"SIGKILL", "2", true},    // killed with its record written, before the clip's bytes
    };
    for (const auto& row : rows) {
        const std::string label = std::string(row.signal) + " at write " + row.when;
        SCOPED_TRACE(label);
        const std::string folder = card(std::string("card-") + row.signal + (row.killed ? "-twice" : ""));
        const std::map<std::string, Bytes> pristine = bytesOf(folder);
        const auto run = runProcess({"strace", "-qq", "-o", "/dev/null", "-e",
                                     std::string("inject=pwrite64:signal=") + row.signal + ":when=" + row.when, kCli,
                                     "rescue", "--all", folder});
        EXPECT_EQ(run.exitCode, row.killed ? -1 : 1) << run.out << run.err;
        const std::map<std::string, Bytes> now = bytesOf(folder);
        for (const char* name : {"E-killed.avi", "F-cut.avi", "H-zeroed.avi"}) {
            EXPECT_EQ(now.at(name), pristine.at(name)) << name << " was not reached";
        }
        if (!row.killed) {
            EXPECT_NE(run.out.find(" O.K.\nInspecting \"" + folder + "/D-zeroed.avi\"\n   Verdict: healthy: "),
                      std::string::npos) << "the clip in hand is finished\n" << run.out;
            EXPECT_NE(run.out.find("\nSummary of 8 clips: 3 were healthy, 1 rescued with a donor, 1 cannot be helped, "
                                   "3 not reached; stopped before the end\n"),
                      std::string::npos) << run.out;
            EXPECT_NE(run.out.find("   not_reached: " + folder + "/F-cut.avi: cut short"), std::string::npos);
            const auto undo = runProcess({kCli, "undo", "--all", folder});
            EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
        } else {
            EXPECT_EQ(run.out.find("Summary"), std::string::npos) << run.out;
            // Killed in its change, the clip in hand keeps a record that was never
            // completed: a second run leaves that clip alone if it still needs work (a
            // kill before its bytes were written) and mends the others.
            const std::string zeroed = folder + "/D-zeroed.avi";
            const bool untouched = now.at("D-zeroed.avi") == pristine.at("D-zeroed.avi");
            if (std::string(row.signal) == "SIGKILL") {
                EXPECT_TRUE(untouched) << "the kill came after the write";
            }
            const auto again = runProcess({kCli, "rescue", "--all", folder});
            EXPECT_EQ(again.exitCode, 1);
            const std::string note = "quellor-cli: \"" + zeroed + "\": an earlier change of this file was interrupted";
            // Healthy again when the kill came after its bytes, it is named all the same.
            EXPECT_EQ(again.err.rfind(note, 0), 0u) << again.err;
            EXPECT_EQ(again.out.find("\n   unfinished: " + zeroed + ": no header at the start") != std::string::npos,
                      untouched) << again.out;
            EXPECT_EQ(again.out.find("Rescuing \"" + zeroed), std::string::npos) << again.out;
            EXPECT_EQ(test::readAll(zeroed), now.at("D-zeroed.avi"));
            // Alone, the clip's record still fails the run, healthy or not.
            const auto alone = runProcess({kCli, "rescue", "--all", zeroed});
            EXPECT_EQ(alone.exitCode, 1) << alone.out << alone.err;
            EXPECT_EQ(alone.err.rfind(note, 0), 0u) << alone.err;
            EXPECT_NE(alone.out.find("\n   unfinished: " + zeroed + ": "), std::string::npos) << alone.out;
            // undo --all takes the unfinished record back as undo FILE would.
            const auto all = runProcess({kCli, "undo", "--all", folder});
            EXPECT_EQ(all.exitCode, 0) << all.out << all.err;
            EXPECT_NE(all.out.find("Undoing \"" + zeroed + "\"\n"), std::string::npos) << all.out;
            EXPECT_NE(all.out.find(" put back (1 of a change that never completed), 0 refused or failed, "),
                      std::string::npos) << all.out;
            const auto one = runProcess({kCli, "undo", zeroed});
            EXPECT_EQ(one.exitCode, 1) << "nothing left to undo: " << one.out;
            EXPECT_NE(one.out.find("   No undo record for this file in "), std::string::npos) << one.out;
        }
        EXPECT_EQ(bytesOf(folder), pristine);
        test::StateHome::clearRecords();
    }
}

}  // namespace
}  // namespace quellor::card
