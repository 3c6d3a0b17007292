#include "engine/rescue/rescue_from_data.h"

#include <algorithm>

#include "engine/avi/diagnosis.h"
#include "engine/repair/overlay_source.h"
#include "engine/repair/repair_command.h"
#include "engine/repair/repair_planner.h"
#include "engine/undo/apply_plan.h"

namespace quellor::rescue {

namespace {

bool fits(donor::Fit fit) { return fit == donor::Fit::Fits || fit == donor::Fit::FitsWithWarnings; }

bool logVerdict(const std::string& target, ActivityLog& log, const avi::ReadOptions& options) {
    const avi::AviFile after = avi::inspectFile(target, options);
    log.append("Inspecting \"" + target + "\"");
    for (const avi::Problem& problem : after.problems) log.append("   " + problem.code + ": " + problem.message);
    log.append(std::string("   Verdict: ") + avi::verdictCode(after.verdict) + ": " + avi::verdictMessage(after.verdict));
    return after.healthy();
}

// The bytes the file holds at a write's place, up to its end: what the write expects.
bool expectFileBytes(avi::ByteSource& file, PlannedWrite& write) {
    const std::uint64_t size = file.size();
    const std::uint64_t own = write.offset < size ? std::min<std::uint64_t>(write.bytes.size(), size - write.offset) : 0;
    write.expected.assign(static_cast<std::size_t>(own), 0);
    std::uint32_t done = 0;
    while (done < own) {
        std::uint32_t got = 0;
        if (!file.read(write.offset + done, write.expected.data() + done, static_cast<std::uint32_t>(own - done), got) ||
            got == 0)
            return false;
        done += got;
    }
    return true;
}

}  // namespace

bool runRescueFromData(const std::string& target, const donor::DataHeaderOptions& header, const UndoStore* undo,
                       ActivityLog& log, const avi::ReadOptions& options) {
    log.append("Rescuing \"" + target + "\" from its data alone");
    const donor::TargetProfile profile = donor::examineTarget(target);
    if (!profile.recognised) {
        log.append("   " + profile.message + " No header can be built; nothing was changed.");
        return false;
    }
    if (fits(donor::checkFit(avi::inspectHeader(target), profile).fit)) {
        log.append("   Its own header fits its data: no header is built.");
        repair::runRepairCommand(target, undo, log, systemFileApi(), options);
        return logVerdict(target, log, options);
    }

    ChangePlan plan;
    repair::RepairPlan repaired;
    {
        avi::FileSource source(target);
        if (!source.isOpen()) {
            log.append("   Failed opening the file. code is " + std::to_string(source.error()));
            return false;
        }
        const donor::DataHeader built = donor::headerFromData(source, profile, header);
        for (const std::string& fact : built.facts) log.append("   " + fact);
        if (!built.built) {
            for (const std::string& reason : built.reasons) log.append("   " + reason);
            log.append("   Nothing was changed.");
            return false;
        }
        const std::string length = std::to_string(built.bytes.size()) + " bytes";
        PlannedWrite write{0, built.bytes, "header built from the data", "the file's first " + length,
                           "RIFF 'AVI ', hdrl and JUNK up to the data, " + length, {}};
        bool read = expectFileBytes(source, write);
        plan.writes.push_back(std::move(write));
        // The repair sees the file as the header leaves it; each of its writes expects the
        // file's own bytes, since one plan applies them all.
        repair::OverlaySource withHeader(source, plan);
        repaired = repair::planRepair(withHeader, target, options);
        for (PlannedWrite& change : repaired.changes.writes) read = read && expectFileBytes(source, change);
        source.close();  // before applyPlan opens it for writing, alone
        if (!read) {
            log.append("   Reading the file failed while the rescue was planned: nothing was changed.");
            return false;
        }
    }
    for (PlannedWrite& change : repaired.changes.writes) plan.writes.push_back(std::move(change));
    plan.newLength = repaired.changes.newLength;
    for (const PlannedWrite& write : plan.writes) {
        if (write.field.empty()) continue;
        log.append("   " + write.field + " at " + std::to_string(write.offset) + ": " + write.oldValue + " -> " +
                   write.newValue);
    }
    for (const std::string& note : repaired.notes) log.append("   " + note);
    const ApplyResult applied = applyPlan(systemFileApi(), target, plan, undo);
    for (const std::string& line : applied.lines) log.append(line);
    if (applied.status != ApplyStatus::Applied) {
        if (applied.recordRefused) log.append("   (quellor-cli rescue --no-undo changes the file without an undo record.)");
        return false;
    }
    return logVerdict(target, log, options);
}

}  // namespace quellor::rescue
