// The card scan on a handful of built clips: each kind of damage sorted into its verdict
// and reason, timed by its header and by its data, the donor each needing clip gets
// (never itself, from the healthy clips and the extra donors), progress, and a cancel
// between files and inside a large one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/card/card.h"
#include "engine/card/card_report.h"
#include "tests/card/card_fixture.h"
#include "tests/support/avi_builder.h"
#include "tests/support/test_support.h"

extern const unsigned char kGoldenTriage[];
extern const std::size_t kGoldenTriage_size;

namespace quellor::card {
namespace {

namespace fs = std::filesystem;
using test::AviBuilder;
using test::Bytes;
using test::cardClip;
using Card = test::Card;

TEST_F(Card, EachKindOfDamageHasItsVerdictReasonAndDonor) {
    const std::vector<std::string> inputs = {folder_, dir_.file("missing.avi")};
    const CardReport report = scanCard(inputs);
    EXPECT_FALSE(report.cancelled);
    EXPECT_TRUE(report.listingProblems.empty());

    const struct {
        const char* name;
        Verdict verdict;
        Reason reason;
        DonorStatus donorStatus;
        const char* donor;
    } rows[] = {
        {"a.avi", Verdict::Healthy, Reason::Agrees, DonorStatus::NotNeeded, ""},
        {"b.avi", Verdict::Healthy, Reason::Agrees, DonorStatus::NotNeeded, ""},
        // Of the two healthy clips, the one whose lengths are the target's own fits best.
        {"c.AVI", Verdict::NeedsDonor, Reason::HeaderMissing, DonorStatus::Chosen, "a.avi"},
        {"d.avi", Verdict::NeedsRepair, Reason::IndexMissing, DonorStatus::NotNeeded, ""},
        {"e.avi", Verdict::NeedsRepair, Reason::CutShort, DonorStatus::NotNeeded, ""},
        {"f.avi", Verdict::NeedsRepair, Reason::LengthsWrong, DonorStatus::NotNeeded, ""},
        {"g.avi", Verdict::NeedsDonor, Reason::HeaderMisfit, DonorStatus::Chosen, "a.avi"},
        {"h.avi", Verdict::CannotHelp, Reason::NotAvi, DonorStatus::NotNeeded, ""},
        {"i.avi", Verdict::CannotHelp, Reason::NoStreamData, DonorStatus::NotNeeded, ""},
    };
    ASSERT_EQ(report.clips.size(), std::size(rows) + 1) << "no .txt, no folder, no subfolder without -r";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        const ClipResult& c = report.clips[i];
        EXPECT_EQ(c.path, path(row.name)) << "name order, any case of .avi";
        EXPECT_EQ(describe(c.verdict).code, std::string(describe(row.verdict).code)) << row.name;
        EXPECT_EQ(describe(c.reason).code, std::string(describe(row.reason).code)) << row.name;
        EXPECT_EQ(describe(c.reason).verdict, c.verdict) << row.name << ": a reason explains its own verdict";
        EXPECT_EQ(c.donorStatus, row.donorStatus) << row.name;
        EXPECT_EQ(c.donor, *row.donor ? path(row.donor) : "") << row.name;
        EXPECT_EQ(c.size, fs::file_size(path(row.name))) << row.name;
    }
    EXPECT_EQ(find(report, "c.AVI").donorFit, donor::Fit::Fits);
    EXPECT_EQ(find(report, "c.AVI").candidatesChecked, 2u);
    const ClipResult& missing = report.clips.back();
    EXPECT_EQ(missing.path, dir_.file("missing.avi"));
    EXPECT_EQ(missing.reason, Reason::CannotOpen);
    EXPECT_EQ(missing.verdict, Verdict::CannotHelp);

    EXPECT_EQ(report.count(Verdict::Healthy), 2u);
    EXPECT_EQ(report.count(Verdict::NeedsRepair), 3u);
    EXPECT_EQ(report.count(Verdict::NeedsDonor), 2u);
    EXPECT_EQ(report.count(Verdict::CannotHelp), 3u);
    EXPECT_EQ(report.donorPool, (std::vector<std::string>{path("a.avi"), path("b.avi")}));
}

// Breakage a repair answers is a reason to mend a clip, with the reason that tells most:
// an older recording's bytes after a closed clip, into which readers stray, as well.
TEST(CardBreakage, BytesAfterAClosedClipAndAnUnindexedLastRiffNeedRepair) {
    test::TempDir dir;
    // A closed clip over the start of a longer, older recording (reused media).
    const Bytes older = cardClip(14).build().bytes();
    Bytes trailing = cardClip(10).build().bytes();
    trailing.insert(trailing.end(), older.begin() + static_cast<std::ptrdiff_t>(trailing.size()), older.end());
    // An OpenDML recording killed in its second RIFF, before that segment's ix## chunks,
    // their indx entries and its sizes.
    AviBuilder recording;
    recording.video(320, 240, 25, "H264").audio().openDml(4).interleaved(6, {2000, 640}).newRiff().interleaved(
        5, {2100, 640});
    const test::BuiltAvi built = recording.build();
    Bytes killed = built.bytes();
    killed.resize(static_cast<std::size_t>(built.layout.ixOffsets[0][1]));
    for (std::uint64_t indx : built.layout.indxOffsets) {
        test::putU32(killed, indx + 12, 1);
        std::fill_n(killed.begin() + static_cast<std::ptrdiff_t>(indx + 8 + 24 + 16), 16, 0);
    }
    test::putU32(killed, built.layout.riffOffsets[1] + 4, 0);
    test::putU32(killed, built.layout.moviOffsets[1] + 4, 4);

    const struct {
        const char* name;
        Bytes bytes;
        Verdict verdict;
        Reason reason;
    } rows[] = {
        {"trailing.avi", trailing, Verdict::NeedsRepair, Reason::OldTail},
        {"killed.avi", killed, Verdict::NeedsRepair, Reason::IndexMissing},
    };
    std::vector<std::string> inputs;
    for (const auto& row : rows) inputs.push_back(dir.write(row.name, row.bytes));
    const CardReport report = scanCard(inputs);
    ASSERT_EQ(report.clips.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(describe(report.clips[i].verdict).code, std::string(describe(rows[i].verdict).code)) << rows[i].name;
        EXPECT_EQ(describe(report.clips[i].reason).code, std::string(describe(rows[i].reason).code)) << rows[i].name;
    }
    EXPECT_EQ(report.donorPool, std::vector<std::string>{}) << "only healthy clips are donors";
}

// The paths as a script on any system would see them below the test's folder.
std::string relative(const std::string& path, const std::string& below) {
    std::string rest = path.rfind(below, 0) == 0 ? "DIR" + path.substr(below.size()) : path;
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return rest;
}

TEST_F(Card, TriageJsonIsTheGoldenDocument) {
    const std::vector<std::string> inputs = {folder_, dir_.file("missing.avi")};
    CardReport report = scanCard(inputs);
    const std::string below = dir_.path().string();
    for (ClipResult& clip : report.clips) {
        clip.path = relative(clip.path, below);
        clip.donor = relative(clip.donor, below);
    }
    const std::string document = triageJson(report);
    if (const char* update = std::getenv("QUELLOR_UPDATE_GOLDEN")) {
        std::ofstream(update, std::ios::binary) << document;
        GTEST_SKIP() << "wrote " << update;
    }
    const std::string golden(reinterpret_cast<const char*>(kGoldenTriage), kGoldenTriage_size);
    EXPECT_EQ(document, golden);
}

TEST_F(Card, DurationsByTheHeaderAndByTheData) {
    const std::vector<std::string> inputs = {folder_};
    const CardReport report = scanCard(inputs);
    // 25 frames a second: 40 ms a frame.
    const struct {
        const char* name;
        std::optional<std::uint64_t> headerFrames, dataFrames, headerMicros, dataMicros;
    } rows[] = {
        {"a.avi", 10, 10, 400000, 400000},
        {"f.avi", 4, 10, 160000, 400000},
        {"d.avi", 10, 10, 400000, 400000},
        {"e.avi", 10, 9, 400000, 360000},  // the last video frame is the one cut
        // No header of its own: timed by its donor's rate.
        {"c.AVI", std::nullopt, 10, std::nullopt, 400000},
        {"h.avi", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        const Timing& t = find(report, row.name).timing;
        EXPECT_EQ(t.headerFrames, row.headerFrames) << row.name;
        EXPECT_EQ(t.dataFrames, row.dataFrames) << row.name;
        EXPECT_EQ(t.headerMicros, row.headerMicros) << row.name;
        EXPECT_EQ(t.dataMicros, row.dataMicros) << row.name;
    }
}

// A header's numbers are claims from the file: no product of them may wrap or round
// into a duration. 10 frames, 0 ms to ~2^64 s of them.
TEST(CardTiming, CraftedRatesAndLengthsGiveADurationOrNone) {
    test::TempDir dir;
    const test::BuiltAvi built = cardClip(10).build();
    const std::uint64_t strh = built.layout.strhOffsets[0] + 8;
    const struct {
        const char* name;
        std::uint32_t scale, rate, length;
        std::optional<std::uint64_t> headerMicros, dataMicros;
    } rows[] = {
        {"25 fps", 1, 25, 10, 400000, 400000},
        {"29.97 fps", 1001, 30000, 10, 333667, 333667},
        {"dwScale 0", 0, 25, 10, std::nullopt, std::nullopt},
        {"dwRate 0", 1, 0, 10, std::nullopt, std::nullopt},
        {"dwRate huge", 1, 0xFFFFFFFFu, 10, 0, 0},
        {"dwLength huge", 1, 25, 0xFFFFFFFFu, 171798691800000u, 400000},
        {"dwScale huge, dwRate 1", 0xFFFFFFFFu, 1, 10, 42949672950000000u, 42949672950000000u},
        // Beyond 2^64 microseconds; a header so far from its data fits no donor to time it by.
        {"past 2^64 microseconds", 0xFFFFFFFFu, 1, 0xFFFFFFFFu, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        Bytes bytes = built.bytes();
        test::putU32(bytes, strh + 20, row.scale);
        test::putU32(bytes, strh + 24, row.rate);
        test::putU32(bytes, strh + 32, row.length);
        const std::vector<std::string> inputs = {dir.write("clip.avi", bytes)};
        const CardReport report = scanCard(inputs);
        ASSERT_EQ(report.clips.size(), 1u) << row.name;
        const Timing& t = report.clips[0].timing;
        EXPECT_EQ(t.headerFrames, std::optional<std::uint64_t>(row.length)) << row.name;
        EXPECT_EQ(t.headerMicros, row.headerMicros) << row.name;
        EXPECT_EQ(t.dataMicros, row.dataMicros) << row.name;
        EXPECT_NE(clipLine(report.clips[0]).find("clip.avi"), std::string::npos) << row.name;
    }
}

TEST_F(Card, RecursiveTakesSubfolders) {
    const std::vector<std::string> inputs = {folder_};
    ScanOptions options;
    options.recursive = true;
    const CardReport report = scanCard(inputs, options);
    EXPECT_EQ(find(report, "sub/j.avi").verdict, Verdict::Healthy);
    EXPECT_EQ(report.clips.size(), 10u);
}

// A card's walk never leaves the folder given: a link to a file or a folder elsewhere is
// named and passed over unless followed; a link inside is no second clip.
TEST(CardLinks, LinksOutOfTheCardAreNamedAndPassedOverUnlessFollowed) {
    test::TempDir dir;
    const Bytes clip = cardClip(4).build().bytes();
    fs::create_directories(dir.path() / "card" / "sub");
    fs::create_directories(dir.path() / "elsewhere" / "folder");
    dir.write("card/a.avi", clip);
    dir.write("card/sub/b.avi", clip);
    dir.write("elsewhere/x.avi", clip);
    dir.write("elsewhere/folder/y.avi", clip);
    const fs::path card = dir.path() / "card";
    try {
        fs::create_symlink(dir.path() / "elsewhere" / "x.avi", card / "out.avi");
        fs::create_directory_symlink(dir.path() / "elsewhere" / "folder", card / "outdir");
        fs::create_symlink(card / "a.avi", card / "in.avi");
        fs::create_directory_symlink(card / "sub", card / "insub");
        fs::create_symlink(card / "sub" / "b.avi", card / "z-link.avi");
    } catch (const fs::filesystem_error& e) {
        GTEST_SKIP() << "no symbolic links here: " << e.what();
    }
    const std::string root = dir.file("card");
    const std::string elsewhere = fs::canonical(dir.path() / "elsewhere").string();
    const auto notFollowing = [&](const std::string& name, const std::string& target) {
        return "not following " + root + "/" + name + ": a link out of " + root + " (to " + elsewhere + "/" + target +
               "); --follow-links follows it";
    };
    const struct {
        const char* name;
        bool recursive, follow;
        std::vector<std::string> clips;     // below the card
        std::vector<std::string> problems;
    } rows[] = {
        // z-link.avi is sub/b.avi, listed by its own name.
        {"with subfolders", true, false, {"a.avi", "sub/b.avi"},
         {notFollowing("out.avi", "x.avi"), notFollowing("outdir", "folder")}},
        // Without them, sub/b.avi is reached by its link alone, inside the card.
        {"without subfolders", false, false, {"a.avi", "z-link.avi"}, {notFollowing("out.avi", "x.avi")}},
        {"followed", true, true, {"a.avi", "insub/b.avi", "out.avi", "outdir/y.avi"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScanOptions options;
        options.recursive = row.recursive;
        options.followLinks = row.follow;
        const std::vector<std::string> inputs = {root};
        const CardReport report = scanCard(inputs, options);
        std::vector<std::string> clips;
        for (const ClipResult& c : report.clips) clips.push_back(c.path.substr(root.size() + 1));
        EXPECT_EQ(clips, row.clips);
        EXPECT_EQ(report.listingProblems, row.problems);
    }
    // The card named through a link to it: its clips lie inside it all the same, as
    // the link's own folder resolves them.
    const std::string named = dir.file("card-link");
    fs::create_directory_symlink(card, named);
    ScanOptions options;
    options.recursive = true;
    const std::vector<std::string> inputs = {named};
    const CardReport report = scanCard(inputs, options);
    std::vector<std::string> clips;
    for (const ClipResult& c : report.clips) clips.push_back(c.path.substr(named.size() + 1));
    EXPECT_EQ(clips, (std::vector<std::string>{"a.avi", "sub/b.avi"}));
    const auto linkOut = [&](const std::string& name, const std::string& target) {
        return "not following " + named + "/" + name + ": a link out of " + named + " (to " + elsewhere + "/" + target +
               "); --follow-links follows it";
    };
    EXPECT_EQ(report.listingProblems, (std::vector<std::string>{linkOut("out.avi", "x.avi"), linkOut("outdir", "folder")}));
}

TEST_F(Card, DonorsComeFromHealthyClipsAndExtrasNeverTheClipItself) {
    const std::string zeroed = path("c.AVI");
    const std::vector<std::string> alone = {zeroed};
    ScanOptions options;

    CardReport report = scanCard(alone, options);
    ASSERT_EQ(report.clips.size(), 1u);
    EXPECT_EQ(report.clips[0].donorStatus, DonorStatus::NoCandidates);

    // The clip named as its own extra donor, the card folder (whose healthy clips and
    // broken ones all come as extras) and a misfit.
    options.extraDonors = {zeroed, videoOnly_, folder_};
    report = scanCard(alone, options);
    ASSERT_EQ(report.clips.size(), 1u);
    EXPECT_EQ(report.clips[0].donorStatus, DonorStatus::Chosen);
    EXPECT_EQ(report.clips[0].donor, path("a.avi"));
    for (const std::string& donor : report.donorPool) EXPECT_NE(donor, zeroed) << "nothing is its own donor";
    EXPECT_EQ(report.clips[0].candidatesChecked, report.donorPool.size());

    options.extraDonors = {videoOnly_};
    report = scanCard(alone, options);
    EXPECT_EQ(report.clips[0].donorStatus, DonorStatus::NoneFits);
    EXPECT_EQ(report.clips[0].donorFit, donor::Fit::DoesNotFit);
    EXPECT_EQ(report.clips[0].candidatesChecked, 1u);
    EXPECT_EQ(report.clips[0].donor, "");
}

TEST_F(Card, ProgressCountsFilesAndBytesAndEachClipIsReportedAsRead) {
    const std::vector<std::string> inputs = {folder_};
    std::vector<Progress> seen;
    std::vector<std::string> read, ranked;
    ScanOptions options;
    options.progress = [&seen](const Progress& p) { seen.push_back(p); };
    options.clipRead = [&read](std::size_t, const ClipResult& c) { read.push_back(c.path); };
    options.donorRanked = [&ranked](std::size_t index, const ClipResult& c) {
        EXPECT_NE(c.donorStatus, DonorStatus::Pending);
        ranked.push_back(std::to_string(index) + " " + c.path);
    };
    const CardReport report = scanCard(inputs, options);

    ASSERT_EQ(read.size(), report.clips.size());
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], report.clips[i].path);
    EXPECT_EQ(ranked, (std::vector<std::string>{"2 " + path("c.AVI"), "6 " + path("g.avi")}));

    std::uint64_t total = 0;
    for (const ClipResult& c : report.clips) total += c.size;
    ASSERT_FALSE(seen.empty());
    std::uint64_t lastBytes = 0;
    std::size_t lastFiles = 0, reading = 0;
    for (const Progress& p : seen) {
        if (p.phase != Progress::Phase::Reading) continue;
        ++reading;
        EXPECT_EQ(p.filesTotal, report.clips.size());
        EXPECT_EQ(p.bytesTotal, total);
        EXPECT_GE(p.bytesDone, lastBytes);
        EXPECT_GE(p.filesDone, lastFiles);
        lastBytes = p.bytesDone;
        lastFiles = p.filesDone;
    }
    EXPECT_EQ(reading, report.clips.size()) << "once at each file's end: these are small";
    EXPECT_EQ(lastBytes, total);
    EXPECT_EQ(lastFiles, report.clips.size());
    EXPECT_EQ(seen.back().phase, Progress::Phase::Done);
}

TEST_F(Card, CancelStopsBetweenFiles) {
    const std::vector<std::string> inputs = {folder_};
    std::atomic<bool> cancel{false};
    ScanOptions options;
    options.cancel = &cancel;
    options.clipRead = [&cancel](std::size_t index, const ClipResult&) {
        if (index == 2) cancel = true;
    };
    const CardReport report = scanCard(inputs, options);
    EXPECT_TRUE(report.cancelled);
    ASSERT_EQ(report.clips.size(), 3u);
    EXPECT_EQ(report.clips[2].donorStatus, DonorStatus::Pending) << "never ranked";
}

TEST(CardLarge, CancelStopsInsideALargeFileAndDropsIt) {
    test::TempDir dir;
    // 80 chunks of 1 MiB, their payloads holes: 80 MiB that take a few KiB on disk.
    AviBuilder builder;
    builder.video(320, 240, 25, "H264").sparsePayloads().chunks(0, 80, 1u << 20);
    builder.build().image.writeTo(dir.file("large.avi"));
    const std::string small = dir.write("small.avi", cardClip(3).build().bytes());
    const std::vector<std::string> inputs = {small, dir.file("large.avi"), small + "-never-read"};

    std::atomic<bool> cancel{false};
    std::vector<Progress> seen;
    ScanOptions options;
    options.cancel = &cancel;
    options.progress = [&](const Progress& p) {
        seen.push_back(p);
        if (p.filesDone == 1 && p.bytesDone > fs::file_size(small)) cancel = true;
    };
    const CardReport report = scanCard(inputs, options);
    EXPECT_TRUE(report.cancelled);
    ASSERT_EQ(report.clips.size(), 1u) << "the large clip in hand is dropped, the next never read";
    EXPECT_EQ(report.clips[0].path, small);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().filesDone, 1u);
    EXPECT_LT(seen.back().bytesDone, seen.back().bytesTotal / 2) << "stopped early in the large file";
}

TEST(CardRows, EveryVerdictAndReasonHasOneRow) {
    std::vector<std::string> codes;
    for (const VerdictRow& row : verdictRows()) {
        EXPECT_EQ(&describe(row.verdict), &row);
        codes.push_back(row.code);
    }
    for (const ReasonRow& row : reasonRows()) {
        EXPECT_EQ(&describe(row.reason), &row);
        codes.push_back(row.code);
    }
    std::vector<std::string> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "codes are unique";
    EXPECT_EQ(reasonRows().size(), static_cast<std::size_t>(Reason::NoStreamData) + 1);
    EXPECT_EQ(verdictRows().size(), static_cast<std::size_t>(Verdict::CannotHelp) + 1);
}

}  // namespace
}  // namespace quellor::card
