#include "engine/rescue/rescue_command.h"

#include <optional>

#include "engine/avi/diagnosis.h"
#include "engine/donor/donor_report.h"
#include "engine/donor/stream_order.h"
#include "engine/files/file_probe.h"
#include "engine/header_commands.h"
#include "engine/repair/repair_command.h"

namespace quellor::rescue {

namespace {

// Where the donor's streams stand in another order than the target's data (`order`, as
// the fit check gives it), the copy writes its strl lists in the data's order, and with
// them the whole of hdrl. False, with its line, where they cannot be laid so.
bool layStreamsInDataOrder(HeaderCopy& copy, const std::vector<std::size_t>& order, FileApi& files, ActivityLog& log) {
    if (order.empty()) return true;
    avi::FileSource donorBytes(files, copy.source());
    const std::optional<std::vector<std::uint8_t>> header = donor::reorderedHeader(donorBytes, order);
    avi::FileSource targetBytes(files, copy.target());
    std::vector<std::uint8_t> own(header ? std::min<std::size_t>(header->size(), targetBytes.size()) : 0);
    std::uint32_t done = 0;
    while (header && done < own.size()) {
        std::uint32_t got = 0;
        if (!targetBytes.read(done, own.data() + done, static_cast<std::uint32_t>(own.size() - done), got) || got == 0)
            break;
        done += got;
    }
    if (!header || done < own.size() || own.size() < header->size()) {
        copy.abandon();
        log.append("   The donor's stream lists cannot be laid in the order of the target's data; nothing was changed.");
        return false;
    }
    std::string text;
    for (std::size_t s = 0; s < order.size(); ++s) text += (s == 0 ? "" : ", ") + std::to_string(order[s]);
    log.append("   The donor's stream lists are written in the order of the target's data (the donor's " + text + ").");
    PlannedWrite& write = copy.plan().writes.front();
    write.bytes = *header;
    write.expected = std::move(own);
    return true;
}

// The copy writes as many bytes as the leading block's header length, listSize + 16:
// four short of the end of the donor's hdrl, whose last field would stay the target's
// (a mencoder clip's hdrl ends with its audio strf: wBitsPerSample 0 after a zeroed
// start, and VLC then plays no sound). Those bytes are the donor's too, in a write of
// their own that the repair's lines name; none where they already agree. False, with
// its line, where the files cannot be read.
bool hdrlEnd(HeaderCopy& copy, FileApi& files, ActivityLog& log, std::optional<PlannedWrite>& tail) {
    const PlannedWrite& header = copy.plan().writes.front();
    avi::FileSource donorBytes(files, copy.source()), targetBytes(files, copy.target());
    const auto readAll = [](avi::ByteSource& from, std::uint64_t at, std::vector<std::uint8_t>& into) {
        std::uint32_t done = 0;
        while (done < into.size()) {
            std::uint32_t got = 0;
            if (!from.read(at + done, into.data() + done, static_cast<std::uint32_t>(into.size() - done), got) ||
                got == 0)
                return false;
            done += got;
        }
        return true;
    };
    const auto fail = [&] {
        copy.abandon();
        log.append("   The end of the donor's hdrl cannot be read; nothing was changed.");
        return false;
    };
    if (header.offset != 0 || donorBytes.size() < 20) return true;
    std::vector<std::uint8_t> list(8);
    if (!readAll(donorBytes, 12, list)) return fail();
    if (std::string(list.begin(), list.begin() + 4) != "LIST") return true;
    const std::uint64_t end = 20 + (std::uint64_t{list[4]} | std::uint64_t{list[5]} << 8 |
                                    std::uint64_t{list[6]} << 16 | std::uint64_t{list[7]} << 24);
    const std::uint64_t from = header.bytes.size();
    // Only the four bytes the header length leaves out: a longer hdrl is the copy's to refuse.
    if (end <= from || end - from > 4 || end > donorBytes.size() || end > targetBytes.size()) return true;
    std::vector<std::uint8_t> donors(static_cast<std::size_t>(end - from)), own(donors.size());
    if (!readAll(donorBytes, from, donors) || !readAll(targetBytes, from, own)) return fail();
    if (donors == own) return true;
    tail = PlannedWrite{from, std::move(donors), "the end of the donor's hdrl",
                        "the target's " + std::to_string(end - from) + " bytes", "the donor's", std::move(own)};
    return true;
}

// The copy, and once it is on the medium the repair's lines. `copy` has read both files.
bool copyAndRepair(HeaderCopy& copy, const std::string& target, const UndoStore* undo, ActivityLog& log,
                   ActivityLog& notes, FileApi& files, const avi::ReadOptions& options, bool& healthy,
                   const std::vector<std::size_t>& order) {
    if (!layStreamsInDataOrder(copy, order, files, log)) return false;
    std::optional<PlannedWrite> tail;
    if (order.empty() && !hdrlEnd(copy, files, log, tail)) return false;
    if (tail) copy.plan().writes.push_back(*tail);
    repair::RepairPlan repaired = repair::planRepairOver(files, copy.target(), copy.plan(), target, options);
    repair::appendRepair(copy.plan(), repaired);
    CopyOptions record;
    record.undo = undo;
    record.recordRequired = true;
    record.notes = &notes;
    if (!copy.finish(record)) return false;
    // Among the repair's lines, first: the copy's own lines stay as plain copy prints them.
    if (tail) repaired.changes.writes.insert(repaired.changes.writes.begin(), *tail);
    healthy = repair::logRepair(target, repaired, log);
    return true;
}

}  // namespace

bool logVerdict(const std::string& target, ActivityLog& log, const avi::ReadOptions& options, FileApi& files) {
    avi::FileSource source(target, files);
    const avi::AviFile after = avi::readAvi(source, target, options);
    source.close();
    log.append("Inspecting \"" + target + "\"");
    for (const avi::Problem& problem : after.problems) log.append("   " + std::string(avi::codeText(problem.code)) + ": " + problem.message);
    log.append(std::string("   Verdict: ") + avi::verdictCode(after.verdict) + ": " + avi::verdictMessage(after.verdict, "\"" + target + "\""));
    return after.healthy();
}

RescueStart startRescue(const std::string& target, const std::string& unable, const std::string& noNeed,
                        const UndoStore* undo, ActivityLog& log, const avi::ReadOptions& options, FileApi& files) {
    RescueStart start;
    DWORD code = 0;
    HANDLE handle = openExclusive(target, code, files);
    if (handle == INVALID_HANDLE_VALUE) {
        log.append("   Failed opening the file. code is " + std::to_string(code) + "; nothing was changed.");
        return start;
    }
    FileHandle held(files, handle);
    avi::FileSource heldSource(files, handle);
    start.profile = donor::examineTarget(heldSource, target);
    if (!start.profile.recognised) {
        log.append("   " + start.profile.message + " " + unable + "; nothing was changed.");
        return start;
    }
    if (donor::fits(donor::checkFit(avi::readAviHeader(heldSource, target), start.profile).fit)) {
        log.append("   Its own header fits its data: " + noNeed + ".");
        repair::repairHeld(std::move(held), target, undo, log, files, options);
        start.healthy = logVerdict(target, log, options, files);
        return start;
    }
    start.held = std::move(held);
    return start;
}

namespace {

// copy --repair once `copy` has read both files (`copied`: it could).
bool copyRepairRead(HeaderCopy& copy, bool copied, const std::string& target, const std::string& source,
                    const UndoStore* undo, ActivityLog& log, ActivityLog& notes, FileApi& files,
                    const avi::ReadOptions& options, bool* healthy) {
    bool repaired = false;
    if (copied) {
        // The donor's streams in the order of the target's data, as the fit check matches them.
        avi::FileSource targetBytes(files, copy.target()), sourceBytes(files, copy.source());
        const donor::TargetProfile profile = donor::examineTarget(targetBytes, target);
        const std::vector<std::size_t> order =
            profile.recognised ? donor::checkFit(avi::readAviHeader(sourceBytes, source), profile).streamOrder
                               : std::vector<std::size_t>{};
        copied = copyAndRepair(copy, target, undo, log, notes, files, options, repaired, order);
    }
    if (healthy != nullptr) *healthy = copied && repaired;
    return copied;
}

}  // namespace

bool runCopyRepairCommand(const std::string& target, const std::string& source, const UndoStore* undo,
                          ActivityLog& log, ActivityLog& notes, FileApi& files, const avi::ReadOptions& options,
                          bool* healthy) {
    HeaderCopy copy(files, log);
    const bool read = copy.read(target, source);
    return copyRepairRead(copy, read, target, source, undo, log, notes, files, options, healthy);
}

bool runCopyRepairCommand(const std::string& target, const std::string& source, FileHandle heldTarget,
                          FileHandle& heldSource, const UndoStore* undo, ActivityLog& log, ActivityLog& notes,
                          FileApi& files, const avi::ReadOptions& options, bool* healthy) {
    HeaderCopy copy(files, log);
    copy.keepSource();
    const bool read = copy.read(target, source, std::move(heldTarget), std::move(heldSource));
    const bool copied = copyRepairRead(copy, read, target, source, undo, log, notes, files, options, healthy);
    heldSource = copy.takeSource();
    return copied;
}

bool runRescueCommand(const std::string& target, const std::vector<std::string>& candidates, const UndoStore* undo,
                      ActivityLog& log, ActivityLog& notes, const avi::ReadOptions& options, FileApi& files) {
    const DonorRanker rank = [&](const donor::TargetProfile& profile) {
        donor::Ranking ranking;
        ranking.checked = candidates.size();
        ranking.ranked = donor::rankDonors(profile, candidates, files, /*keepHeaderBytes=*/true);
        return ranking;
    };
    return runRescueCommand(target, rank, undo, log, notes, options, files);
}

bool runRescueCommand(const std::string& target, const DonorRanker& rank, const UndoStore* undo, ActivityLog& log,
                      ActivityLog& notes, const avi::ReadOptions& options, FileApi& files) {
    log.append("Rescuing \"" + target + "\"");
    RescueStart start = startRescue(target, "No donor can be chosen", "no donor is needed", undo, log, options, files);
    if (!start.held) return start.healthy;
    FileHandle held = std::move(*start.held);
    const donor::TargetProfile& profile = start.profile;

    const donor::Ranking ranking = rank(profile);
    const std::vector<donor::Candidate>& ranked = ranking.ranked;
    if (ranked.empty() || !donor::fits(ranked.front().result.fit)) {
        for (const donor::Candidate& c : ranked) log.append("   " + donor::candidateLine(c));
        log.append(ranked.empty() ? "   No candidate to check; nothing was changed."
                                  : "   No candidate fits; nothing was changed.");
        return false;
    }
    const donor::Candidate& best = ranked.front();
    log.append("   Donor, the best of " + std::to_string(ranking.checked) + ": " + donor::candidateLine(best));

    // The bytes copied are the bytes that were found to fit: read again through the
    // Copy's own hold, they must be those the ranking read, whatever took the name since.
    HeaderCopy copy(files, log);
    if (!copy.read(target, best.path, std::move(held))) {
        log.append("   The copy did not succeed; the repair was not run.");
        return false;
    }
    if (copy.header() != best.headerBytes) {
        copy.abandon();
        log.append("   The donor changed since it was checked; nothing was changed.");
        return false;
    }
    bool healthy = false;
    if (!copyAndRepair(copy, target, undo, log, notes, files, options, healthy, best.result.streamOrder)) {
        log.append("   The copy did not succeed; the repair was not run.");
        return false;
    }
    return logVerdict(target, log, options, files);
}

}  // namespace quellor::rescue
