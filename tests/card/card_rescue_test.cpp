// The rescue of a card: each clip mended by its own command with its own record, the
// donors never the clip itself nor a clip the run changed, a stop that finishes the clip
// in hand and reaches no other, and Undo of the card giving every byte back.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/card/card.h"
#include "engine/card/card_rescue.h"
#include "engine/undo/undo_store.h"
#include "tests/card/card_fixture.h"
#include "tests/support/test_support.h"

namespace quellor::card {
namespace {

namespace fs = std::filesystem;
using Card = test::Card;
using test::Bytes;

std::map<std::string, Bytes> snapshot(const std::string& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = test::readAll(entry.path().string());
    }
    return files;
}

// The lines that start a command's report, in order.
std::vector<std::string> commandLines(const test::Lines& lines) {
    std::vector<std::string> heads;
    for (const std::string& line : lines) {
        if (line.rfind("Repairing ", 0) == 0 || line.rfind("Rescuing ", 0) == 0) heads.push_back(line);
    }
    return heads;
}

TEST_F(Card, RescueMendsEachClipWithItsOwnRecordAndUndoGivesEveryByteBack) {
    const std::map<std::string, Bytes> before = snapshot(folder_);
    const std::vector<std::string> inputs = {folder_};
    const CardReport report = scanCard(inputs);
    test::TempDir state;
    const UndoStore store(state.file("undo"));
    test::RecordingLog log, notes;
    RescueOptions options;
    options.undo = &store;
    const RescueSummary summary = rescueCard(report, options, log, notes);

    const struct {
        const char* name;
        Outcome outcome;
    } rows[] = {
        {"a.avi", Outcome::WasHealthy}, {"b.avi", Outcome::WasHealthy}, {"c.AVI", Outcome::Rescued},
        {"d.avi", Outcome::Repaired},   {"e.avi", Outcome::Repaired},   {"f.avi", Outcome::Repaired},
        {"g.avi", Outcome::Rescued},    {"h.avi", Outcome::CannotHelp}, {"i.avi", Outcome::CannotHelp},
    };
    ASSERT_EQ(summary.outcomes.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(describe(summary.outcomes[i]).code, std::string(describe(rows[i].outcome).code)) << rows[i].name;
    }
    EXPECT_FALSE(summary.stopped);
    EXPECT_FALSE(summary.allHealthy()) << "h and i cannot be helped";
    EXPECT_EQ(commandLines(log.lines),
              (std::vector<std::string>{"Rescuing \"" + path("c.AVI") + "\"", "Repairing \"" + path("c.AVI") + "\"",
                                        "Repairing \"" + path("d.avi") + "\"", "Repairing \"" + path("e.avi") + "\"",
                                        "Repairing \"" + path("f.avi") + "\"", "Rescuing \"" + path("g.avi") + "\"",
                                        "Repairing \"" + path("g.avi") + "\""}))
        << test::describe(log.lines);
    EXPECT_EQ(std::distance(fs::directory_iterator(state.file("undo")), fs::directory_iterator()), 5)
        << "a record for each clip changed";

    const CardReport after = scanCard(inputs);
    for (const ClipResult& clip : after.clips) {
        const bool hopeless = clip.path == path("h.avi") || clip.path == path("i.avi");
        EXPECT_EQ(clip.verdict, hopeless ? Verdict::CannotHelp : Verdict::Healthy) << clip.path;
    }
    logRescueSummary(report, summary, log);
    EXPECT_EQ(log.lines[log.lines.size() - 3],
              "Summary of 9 clips: 2 were healthy, 3 repaired, 2 rescued with a donor, 2 cannot be helped");
    EXPECT_EQ(log.lines.back(), "   cannot_help: " + path("i.avi") + ": no data chunks of any stream");

    test::RecordingLog undone;
    EXPECT_TRUE(undoCard(inputs, /*recursive=*/true, Links::StayInside, store, undone, notes)) << test::describe(undone.lines);
    EXPECT_EQ(snapshot(folder_), before) << "every byte back";
    EXPECT_EQ(undone.lines.back(),
              "Summary of 10 clips: 5 put back, 0 refused or failed, 5 without a record");
    EXPECT_TRUE(notes.lines.empty()) << test::describe(notes.lines);
}

TEST(CardRescue, NeitherTheClipItselfNorAClipChangedInTheRunIsADonor) {
    test::TempDir dir;
    const std::string folder = dir.file("card");
    fs::create_directories(folder);
    // Repaired first, its header then describes the zeroed clip's data exactly: the best
    // donor there would be, were it not changed by this run.
    const test::BuiltAvi neverClosed = test::cardClip(10).withoutIdx1().build();
    Bytes unclosed = neverClosed.bytes();
    test::putU32(unclosed, 4, 0);
    test::writeAll(folder + "/1-never-closed.avi", unclosed);
    const test::BuiltAvi whole = test::cardClip(10).build();
    Bytes zeroed = whole.bytes();
    std::fill(zeroed.begin(), zeroed.begin() + whole.layout.headerLength, 0);
    test::writeAll(folder + "/2-zeroed.avi", zeroed);
    test::writeAll(folder + "/3-shorter.avi", test::cardClip(6).build().bytes());
    // The same two files under other names, offered as donors.
    fs::create_directories(dir.file("elsewhere"));
    std::error_code error;
    fs::create_hard_link(folder + "/1-never-closed.avi", dir.file("elsewhere/repaired.avi"), error);
    fs::create_hard_link(folder + "/2-zeroed.avi", dir.file("elsewhere/itself.avi"), error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();

    const std::vector<std::string> inputs = {folder};
    ScanOptions scan;
    scan.extraDonors = {dir.file("elsewhere")};
    const CardReport report = scanCard(inputs, scan);
    ASSERT_EQ(report.clips.size(), 3u);
    ASSERT_EQ(report.clips[1].verdict, Verdict::NeedsDonor);
    EXPECT_EQ(report.donorPool.size(), 3u) << "the healthy clip and both names";

    test::TempDir state;
    const UndoStore store(state.file("undo"));
    test::RecordingLog log, notes;
    RescueOptions options;
    options.undo = &store;
    const RescueSummary summary = rescueCard(report, options, log, notes);
    EXPECT_EQ(summary.outcomes, (std::vector<Outcome>{Outcome::Repaired, Outcome::Rescued, Outcome::WasHealthy}));
    const std::string shorter = (fs::path(folder) / "3-shorter.avi").make_preferred().string();
    const std::string donorLine = "   Donor, the best of 1: " + shorter + ": fits with warnings";
    const auto found = std::find_if(log.lines.begin(), log.lines.end(),
                                    [&](const std::string& line) { return line.rfind(donorLine, 0) == 0; });
    EXPECT_NE(found, log.lines.end()) << test::describe(log.lines);
}

TEST_F(Card, AStopFinishesTheClipInHandAndReachesNoOther) {
    const std::map<std::string, Bytes> before = snapshot(folder_);
    const std::vector<std::string> inputs = {folder_};
    const CardReport report = scanCard(inputs);
    test::TempDir state;
    const UndoStore store(state.file("undo"));
    std::atomic<bool> stop{false};
    RescueOptions options;
    options.undo = &store;
    options.stop = &stop;
    options.clipStarted = [&stop](std::size_t, const ClipResult&) { stop = true; };
    test::RecordingLog log, notes;
    const RescueSummary summary = rescueCard(report, options, log, notes);

    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.outcomes[2], Outcome::Rescued) << "the clip in hand is finished";
    for (std::size_t i = 3; i <= 6; ++i) {
        EXPECT_EQ(summary.outcomes[i], Outcome::NotReached) << report.clips[i].path;
        EXPECT_EQ(test::readAll(report.clips[i].path), before.at(report.clips[i].path)) << report.clips[i].path;
    }
    logRescueSummary(report, summary, log);
    const std::string summaryLine = "Summary of 9 clips: 2 were healthy, 1 rescued with a donor, 2 cannot be helped, "
                                    "4 not reached; stopped before the end";
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), summaryLine), log.lines.end()) << test::describe(log.lines);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                        "   not_reached: " + path("d.avi") + ": no index: the recording was not closed"),
              log.lines.end());
}

}  // namespace
}  // namespace quellor::card
