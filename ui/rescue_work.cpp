#include "ui/rescue_work.h"

#include "engine/frames/cut_damaged.h"

#include <windows.h>

#include "engine/avi/byte_source.h"
#include "engine/donor/fit_check.h"
#include "engine/files/file_ops.h"
#include "engine/files/file_probe.h"
#include "engine/repair/repair_command.h"
#include "engine/rescue/rescue_command.h"
#include "engine/rescue/rescue_from_data.h"
#include "engine/undo/undo_command.h"
#include "ui/clip_rows.h"

namespace quellor::ui {

namespace {

// Keeps each line a command logs, as the window shows them, for the error code they end with.
class KeptLog final : public ActivityLog {
public:
    explicit KeptLog(ActivityLog& shown) : shown_(shown) {}
    void append(const std::string& line) override {
        lines.push_back(line);
        shown_.append(line);
    }
    std::vector<std::string> lines;

private:
    ActivityLog& shown_;
};

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Why no donor was used, in the words of the card's own rows.
std::string noDonorWords(const card::ClipResult& clip, bool anyCandidate) {
    if (!anyCandidate || clip.donorStatus == card::DonorStatus::NoCandidates) return card::describe(card::DonorStatus::NoCandidates).words;
    std::string words = card::describe(card::DonorStatus::NoneFits).words;
    if (clip.candidatesChecked > 0) words += " (" + std::to_string(clip.candidatesChecked) + " checked)";
    return words;
}

WorkOutcome readBack(const std::string& path, const std::vector<std::string>& lines, const UndoStore& store) {
    WorkOutcome outcome;
    const std::vector<std::string> inputs{path};
    card::CardReport report = card::scanCard(inputs);
    if (!report.clips.empty()) outcome.after = report.clips.front();
    const card::ClipResult after = outcome.after.value_or(card::ClipResult{});
    const unsigned long code = lastErrorCode(lines);
    if (after.verdict == card::Verdict::Healthy) {
        outcome.kind = WorkOutcome::Kind::Fixed;
        outcome.result = "Fixed";
    } else {
        outcome.kind = WorkOutcome::Kind::NotFixed;
        outcome.result = "Not fixed: " + (code != 0 ? systemReason(code) : std::string(card::describe(after.reason).words));
    }
    outcome.undoable = hasUndoRecord(path, store);
    return outcome;
}

// The hint for a clip no donor fits: the window's two ways on, with what its data suggests.
void logNoDonor(const ClipWork& work, bool anyCandidate, ActivityLog& log) {
    log.append("Not fixed " + quoted(work.path) + ": " + card::describe(work.clip.reason).words + ", and " +
               noDonorWords(work.clip, anyCandidate) + ".");
    log.append("   Donors ... takes a folder of good clips from the same camera; Fix then tries them.");
    const donor::DataGuess guess = guessFor(work.path);
    const std::string offered = dataOfferText(guess);
    const std::string rebuild = "   Or tick Build from data to build its header from its own data";
    if (!offered.empty()) {
        log.append(rebuild + " (" + offered + ", as its data suggests: check them).");
    } else if (guess.needsFps || guess.needsPcm) {
        log.append(rebuild + ", giving its " + (guess.needsFps ? "frame rate." : "PCM audio as RATE:CHANNELS:BITS."));
    } else {
        for (const std::string& reason : guess.reasons) log.append("   Its data alone cannot give a header: " + reason);
    }
}

}  // namespace

bool readFixChoice(bool fromData, const std::string& fps, const std::string& audio, FixChoice& choice,
                   std::string& problem) {
    choice = {};
    choice.fromData = fromData;
    if (!fps.empty() && !(choice.fps = donor::parseFrameRate(fps))) {
        problem = "The frame rate is frames a second (as 25 or 30000/1001), not " + fps + ".";
        return false;
    }
    if (!audio.empty() && !(choice.pcm = donor::parsePcmFormat(audio))) {
        problem = "PCM audio is RATE:CHANNELS:BITS (as 44100:2:16), not " + audio + ".";
        return false;
    }
    return true;
}

bool needsHeaderFromData(const card::ClipResult& clip) {
    return clip.verdict == card::Verdict::NeedsDonor && clip.donorStatus != card::DonorStatus::Chosen &&
           clip.donorStatus != card::DonorStatus::Pending;
}

donor::DataGuess guessFor(const std::string& path) {
    avi::FileSource source(path);
    if (!source.isOpen()) return {};
    const donor::TargetProfile profile = donor::examineTarget(source, path);
    donor::DataGuess guess = donor::guessFromData(source, profile);
    source.close();
    return guess;
}

WorkOutcome fixClip(const ClipWork& work, const FixChoice& choice, const UndoStore& store, ActivityLog& log) {
    KeptLog lines(log);
    const card::Verdict verdict = work.clip.verdict;
    if (verdict == card::Verdict::NeedsRepair || (verdict == card::Verdict::Healthy && choice.cutDamaged)) {
        repair::FurtherChanges cut;
        if (choice.cutDamaged) {
            cut = [&work](avi::ByteSource& repaired, ChangePlan& changes, std::vector<std::string>& cutLines) {
                frames::cutDamagedFrames(repaired, work.path, changes, cutLines);
            };
        }
        repair::runRepairCommand(work.path, &store, lines, systemFileApi(), {}, cut);
        return readBack(work.path, lines.lines, store);
    }
    if (verdict == card::Verdict::NeedsDonor) {
        std::vector<std::string> candidates;
        for (const std::string& donor : work.donorPool) {
            if (donor != work.path) candidates.push_back(donor);
        }
        if (!needsHeaderFromData(work.clip) && !candidates.empty()) {
            rescue::runRescueCommand(work.path, candidates, &store, lines, lines);
            return readBack(work.path, lines.lines, store);
        }
        if (!choice.fromData) {
            logNoDonor(work, !candidates.empty(), lines);
            WorkOutcome outcome;
            outcome.kind = WorkOutcome::Kind::NotFixed;
            outcome.result = "Not fixed: no donor fits";
            outcome.undoable = hasUndoRecord(work.path, store);
            return outcome;
        }
        // What the user left empty comes from the clip's own data, each clip its own.
        donor::DataHeaderOptions options;
        options.fps = choice.fps;
        options.pcm = choice.pcm;
        // With its PCM format known the audio gives the frame rate, as the guess found it.
        if (!options.pcm) options.pcm = guessFor(work.path).pcm;
        if (options.fps || options.pcm) {
            std::string said;
            if (options.fps) said = "frame rate " + donor::frameRateText(*options.fps) + " as given";
            if (options.pcm) {
                said += (said.empty() ? "" : ", ") + std::string("PCM audio ") + donor::pcmFormatText(*options.pcm) +
                        (choice.pcm ? " as given" : " as its data suggests");
            }
            lines.append("Building the header of " + quoted(work.path) + " from its data: " + said + ".");
        }
        rescue::runRescueFromData(work.path, options, &store, lines);
        return readBack(work.path, lines.lines, store);
    }
    WorkOutcome outcome;
    if (verdict == card::Verdict::CannotHelp) {
        lines.append("Not fixed " + quoted(work.path) + ": " + card::describe(work.clip.reason).words + ".");
        outcome.kind = WorkOutcome::Kind::NotFixed;
        outcome.result = "Cannot be helped";
    } else {
        outcome.result = "Nothing to fix";
    }
    return outcome;
}

WorkOutcome undoClip(const std::string& path, const UndoStore& store, ActivityLog& log) {
    KeptLog lines(log);
    const bool undone = runUndoCommand(path, false, store, lines);
    WorkOutcome outcome = readBack(path, lines.lines, store);
    outcome.kind = undone ? WorkOutcome::Kind::Undone : WorkOutcome::Kind::NotUndone;
    const unsigned long code = lastErrorCode(lines.lines);
    outcome.result = undone ? "Undone" : code != 0 ? "Not undone: " + systemReason(code) : "Not undone";
    return outcome;
}

bool hasUndoRecord(const std::string& path, const UndoStore& store) {
    FileApi& files = systemFileApi();
    DWORD code = 0;
    HANDLE handle = openDiskFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, code, files);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FileHandle file(files, handle);
    FileIdentity identity;
    std::string absolute;
    if (fileops::identityOf(files, handle, identity) != ERROR_SUCCESS ||
        fileops::finalPathOf(files, handle, absolute) != ERROR_SUCCESS) {
        return false;
    }
    file.close();  // only looked at
    UndoRecord record;
    std::string problem;
    return store.load(files, identity, absolute, record, problem) == UndoStore::Found::Yes;
}

}  // namespace quellor::ui
