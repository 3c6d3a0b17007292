#include "app/cli_card.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/cli_output.h"
#include "app/state_folder.h"
#include "engine/card/card.h"
#include "engine/card/card_report.h"
#include "engine/card/card_rescue.h"
#include "platform/text/visible_line.h"
#include "platform/win32/process.h"

namespace quellor::cli {

namespace {

void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

struct CardArgs {
    bool recursive = false, json = false, noUndo = false, all = false;
    std::vector<std::string> inputs, donors;
    std::string problem;  // a usage error, when not empty
};

// The options each card command takes: triage -r --json; rescue --all -r --no-undo
// --donors; undo --all -r. "--donors" starts the donors wherever it stands, as for rescue.
CardArgs parse(const std::vector<std::string>& args, bool json, bool donors, bool noUndo, bool all) {
    CardArgs parsed;
    bool optionsEnded = false, inDonors = false;
    for (const std::string& arg : args) {
        if (donors && arg == "--donors") inDonors = true;
        else if (!optionsEnded && arg == "--") optionsEnded = true;
        else if (!optionsEnded && (arg == "-r" || arg == "--recursive")) parsed.recursive = true;
        else if (!optionsEnded && json && arg == "--json") parsed.json = true;
        else if (!optionsEnded && noUndo && arg == "--no-undo") parsed.noUndo = true;
        else if (!optionsEnded && all && arg == "--all") parsed.all = true;
        else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            parsed.problem = "unknown option " + arg;
            return parsed;
        } else (inDonors ? parsed.donors : parsed.inputs).push_back(arg);
    }
    if (donors && inDonors && parsed.donors.empty()) parsed.problem = "--donors needs at least one CANDIDATE";
    return parsed;
}

// A bar on standard error over the bytes of all the clips, only for a person watching.
class CardProgress {
public:
    CardProgress() : bar_("clips") {}
    void operator()(const card::Progress& p) {
        if (p.phase == card::Progress::Phase::Reading) bar_(p.bytesDone, p.bytesTotal);
    }
    ~CardProgress() { bar_.clear(); }

private:
    Progress bar_;
};

card::CardReport scan(const CardArgs& parsed, const std::atomic<bool>* cancel, ActivityLog& notes) {
    CardProgress progress;
    card::ScanOptions options;
    options.recursive = parsed.recursive;
    options.extraDonors = parsed.donors;
    options.cancel = cancel;
    options.progress = [&progress](const card::Progress& p) { progress(p); };
    card::CardReport report = card::scanCard(parsed.inputs, options);
    for (const std::string& problem : report.listingProblems) notes.append(problem);
    if (report.clips.empty() && !report.cancelled) notes.append("no clips found");
    return report;
}

}  // namespace

bool asksForAll(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--all") return true;
    }
    return false;
}

int runTriage(const std::vector<std::string>& args, const char* usage) {
    const CardArgs parsed = parse(args, /*json=*/true, /*donors=*/false, /*noUndo=*/false, /*all=*/false);
    if (!parsed.problem.empty()) return usageError(parsed.problem, usage);
    if (parsed.inputs.empty()) return usageError("triage needs at least one FOLDER or FILE", usage);

    StandardOutputLog log;
    StandardErrorLog notes;
    const card::CardReport report = scan(parsed, nullptr, notes);
    if (parsed.json) {
        write(card::triageJson(report));
    } else {
        for (const card::ClipResult& clip : report.clips) log.append(card::clipLine(clip));
        log.append(card::summaryLine(report));
    }
    const bool allHealthy = !report.clips.empty() && report.count(card::Verdict::Healthy) == report.clips.size();
    return finish(allHealthy ? 0 : 1);
}

int runRescueAll(const std::vector<std::string>& args, const char* usage) {
    const CardArgs parsed = parse(args, /*json=*/false, /*donors=*/true, /*noUndo=*/true, /*all=*/true);
    if (!parsed.problem.empty()) return usageError(parsed.problem, usage);
    if (parsed.inputs.empty()) return usageError("rescue --all needs at least one FOLDER or FILE", usage);

    StandardOutputLog log;
    StandardErrorLog notes;
    std::string folderProblem;
    const std::optional<UndoStore> store = parsed.noUndo ? std::nullopt : app::undoStore(folderProblem);
    if (!store && !parsed.noUndo) {
        notes.append("no undo records: " + folderProblem +
                     "; rescue changes nothing without one (--no-undo rescues all the same)");
        return finish(1);
    }
    const UndoStore* records = store ? &*store : nullptr;
    const std::atomic<bool>& stop = platform::stopOnInterrupt();

    const card::CardReport report = scan(parsed, &stop, notes);
    if (report.cancelled) {
        log.append("Stopped while reading the clips; nothing was changed.");
        return finish(1);
    }
    std::unique_ptr<Progress> progress;
    card::RescueOptions options;
    options.undo = records;
    options.stop = &stop;
    options.interruptedBefore = [records, &notes](const std::string& path) {
        return interruptedBefore(path, records, notes);
    };
    options.clipStarted = [&progress](std::size_t, const card::ClipResult& clip) {
        if (progress) progress->clear();
        progress = std::make_unique<Progress>(clip.path);
    };
    options.read.progress = [&progress](std::uint64_t done, std::uint64_t total) {
        if (progress) (*progress)(done, total);
    };
    const card::RescueSummary summary = card::rescueCard(report, options, log, notes);
    if (progress) progress->clear();
    card::logRescueSummary(report, summary, log);
    return finish(summary.allHealthy() && !summary.stopped && !report.clips.empty() ? 0 : 1);
}

int runUndoAll(const std::vector<std::string>& args, const char* usage) {
    const CardArgs parsed = parse(args, /*json=*/false, /*donors=*/false, /*noUndo=*/false, /*all=*/true);
    if (!parsed.problem.empty()) return usageError(parsed.problem, usage);
    if (parsed.inputs.empty()) return usageError("undo --all needs at least one FOLDER or FILE", usage);

    StandardOutputLog log;
    StandardErrorLog notes;
    std::string folderProblem;
    const std::optional<UndoStore> store = app::undoStore(folderProblem);
    if (!store) {
        notes.append("no undo records: " + folderProblem);
        return finish(1);
    }
    const std::atomic<bool>& stop = platform::stopOnInterrupt();
    return finish(card::undoCard(parsed.inputs, parsed.recursive, *store, log, notes, &stop) ? 0 : 1);
}

}  // namespace quellor::cli
