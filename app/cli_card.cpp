// quellor-cli triage, rescue --all and undo --all: a card of clips at once, through the
// engine's card module.
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "app/cli_commands.h"
#include "app/state_folder.h"
#include "engine/card/card.h"
#include "engine/card/card_report.h"
#include "engine/card/card_rescue.h"
#include "engine/frames/frame_scan.h"
#include "platform/text/number_text.h"
#include "platform/win32/process.h"

namespace quellor::cli {

namespace {

// Reads the clips with a bar over their bytes on standard error (for a person watching);
// what cannot be listed goes to the notes.
card::CardReport scan(const std::vector<std::string>& inputs, const std::vector<std::string>& donors,
                      const Invocation& call, const std::atomic<bool>* cancel, Output& out) {
    Progress bar("clips", out.verbosity());
    card::ScanOptions options;
    options.recursive = call.has("--recursive");
    options.followLinks = call.has("--follow-links");
    options.extraDonors = donors;
    options.cancel = cancel;
    options.progress = [&bar](const card::Progress& p) {
        if (p.phase == card::Progress::Phase::Reading) bar(p.bytesDone, p.bytesTotal);
    };
    card::CardReport report = card::scanCard(inputs, options);
    bar.clear();
    for (const std::string& problem : report.listingProblems) out.notes().append(problem);
    for (const card::ClipResult& clip : report.clips) out.step("clip " + shellQuoted(clip.path));
    if (report.clips.empty() && !report.cancelled) out.notes().append("no clips found");
    return report;
}

}  // namespace

namespace {

// triage --frames: every frame of each clip that can be read, as inspect --frames reads
// them; the count of damaged ones (nothing where the clip cannot be read), and of those
// repair --cut-damaged would cut (it keeps PCM, and frames of a reordered stream it
// cannot leave out without showing pictures late).
struct DamagedFrames {
    std::uint64_t count = 0, cut = 0;
};

std::vector<std::optional<DamagedFrames>> damagedFrames(const card::CardReport& report, Verbosity verbosity) {
    std::vector<std::optional<DamagedFrames>> counts;
    for (const card::ClipResult& clip : report.clips) {
        if (clip.verdict == card::Verdict::CannotHelp) {
            counts.emplace_back();
            continue;
        }
        Progress progress(clip.path, verbosity);
        const frames::InspectedFrames read = frames::inspectFrames(clip.path, progress.readOptions());
        progress.clear();
        if (read.frames.readFailed || !read.frames.checked) {
            counts.emplace_back();
            continue;
        }
        DamagedFrames damaged{read.frames.damagedCount, 0};
        for (const frames::DamagedFrame& frame : read.frames.damaged) damaged.cut += frame.keptByCut ? 0 : 1;
        counts.emplace_back(damaged);
    }
    return counts;
}

std::string framesLine(const card::ClipResult& clip, const std::optional<DamagedFrames>& damaged) {
    if (!damaged) return "    frames: not read";
    if (damaged->count == 0) return "    frames: none damaged";
    std::string line = "    frames: " + text::counted(damaged->count, "damaged frame", "damaged frames") +
                       ": quellor-cli inspect --frames " + shellQuoted(clip.path) + " lists them";
    const std::string repair = ", quellor-cli repair --cut-damaged " + shellQuoted(clip.path);
    if (damaged->cut == damaged->count) return line + repair + " cuts them";
    if (damaged->cut > 0) return line + repair + " cuts " + std::to_string(damaged->cut) + " of them";
    return line + " (none can be cut without moving what plays after it)";
}

}  // namespace

int runTriage(const Invocation& call, Output& out) {
    const card::CardReport report = scan(call.operands, {}, call, nullptr, out);
    const bool readFrames = call.has("--frames");
    const std::vector<std::optional<DamagedFrames>> damaged =
        readFrames ? damagedFrames(report, out.verbosity()) : std::vector<std::optional<DamagedFrames>>{};
    if (call.has("--json")) {
        std::vector<std::optional<std::uint64_t>> counts;
        for (const std::optional<DamagedFrames>& d : damaged) counts.push_back(d ? std::optional(d->count) : std::nullopt);
        out.document(card::triageJson(report, readFrames ? &counts : nullptr));
    } else {
        for (std::size_t i = 0; i < report.clips.size(); ++i) {
            out.log().append(card::clipLine(report.clips[i]));
            if (readFrames) out.log().append(framesLine(report.clips[i], damaged[i]));
        }
        out.log().append(card::summaryLine(report));
    }
    const bool framesWhole = std::all_of(damaged.begin(), damaged.end(),
                                         [](const std::optional<DamagedFrames>& d) { return !d || d->count == 0; });
    return out.finish(!report.clips.empty() && report.count(card::Verdict::Healthy) == report.clips.size() &&
                      framesWhole);
}

int runRescueAll(const Invocation& call, Output& out) {
    const std::size_t mark = call.markAt.value_or(call.operands.size());
    const std::vector<std::string> inputs(call.operands.begin(), call.operands.begin() + mark);
    const std::vector<std::string> donors(call.operands.begin() + mark, call.operands.end());
    if (inputs.empty()) return call.usageError(call.command->missing);
    if (call.markAt && donors.empty()) return call.usageError("--donors needs at least one CANDIDATE");
    const bool noUndo = call.has("--no-undo");
    std::string folderProblem;
    const std::optional<UndoStore> store = noUndo ? std::nullopt : app::undoStore(folderProblem);
    if (!store && !noUndo) {
        out.notes().append("no undo records: " + folderProblem +
                           "; rescue changes nothing without one (--no-undo rescues all the same)");
        return out.finish(false);
    }
    const UndoStore* records = store ? &*store : nullptr;
    if (records != nullptr) out.step("undo records in " + shellQuoted(records->folder()));
    const std::atomic<bool>& stop = platform::stopOnInterrupt();

    const card::CardReport report = scan(inputs, donors, call, &stop, out);
    if (report.cancelled) {
        out.log().append("Stopped while reading the clips; nothing was changed.");
        return out.finish(false);
    }
    std::unique_ptr<Progress> bar;
    card::RescueOptions options;
    options.undo = records;
    options.stop = &stop;
    options.clipStarted = [&bar, &out](std::size_t, const card::ClipResult& clip) {
        if (bar) bar->clear();
        bar = std::make_unique<Progress>(clip.path, out.verbosity());
    };
    options.read.progress = [&bar](std::uint64_t done, std::uint64_t total) {
        if (bar) (*bar)(done, total);
    };
    options.interruptedBefore = [records, &out](const std::string& path) {
        return interruptedBefore(path, records, out.notes());
    };
    const card::RescueSummary summary = card::rescueCard(report, options, out.log(), out.notes());
    if (bar) bar->clear();
    // A reader gone (`| head`) still gets told how the run ended, where it can see it.
    card::logRescueSummary(report, summary, outputLost() ? out.notes() : out.log());
    return out.finish(summary.allHealthy() && !summary.stopped && !report.clips.empty());
}

int runUndoAll(const Invocation& call, Output& out) {
    std::string folderProblem;
    const std::optional<UndoStore> store = app::undoStore(folderProblem);
    if (!store) {
        out.notes().append("no undo records: " + folderProblem);
        return out.finish(false);
    }
    const std::atomic<bool>& stop = platform::stopOnInterrupt();
    return out.finish(
        card::undoCard(call.operands, call.has("--recursive"),
                       call.has("--follow-links") ? Links::Follow : Links::StayInside, *store, out.log(), out.notes(), &stop));
}

}  // namespace quellor::cli
