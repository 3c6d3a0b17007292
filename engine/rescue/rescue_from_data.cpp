#include "engine/rescue/rescue_from_data.h"

#include <cctype>

#include "engine/avi/diagnosis.h"
#include "engine/files/file_probe.h"
#include "engine/repair/repair_command.h"
#include "engine/rescue/rescue_command.h"
#include "engine/undo/apply_plan.h"

namespace quellor::rescue {

namespace {

// The bytes the file holds where a write goes, up to the file's end: what it expects.
bool readExpected(avi::ByteSource& file, PlannedWrite& write) {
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
                       ActivityLog& log, const avi::ReadOptions& options, FileApi& files) {
    log.append("Rescuing \"" + target + "\" from its data alone");
    RescueStart start = startRescue(target, "No header can be built", "no header is built", undo, log, options, files);
    if (!start.held) return start.healthy;
    FileHandle held = std::move(*start.held);
    const donor::TargetProfile& profile = start.profile;
    avi::FileSource heldSource(files, held.get());

    const donor::DataHeader built = donor::headerFromData(heldSource, profile, header);
    for (const std::string& fact : built.facts) log.append("   " + fact);
    if (!built.built) {
        for (const std::string& reason : built.reasons) log.append("   " + reason);
        log.append("   Nothing was changed.");
        return false;
    }
    const std::string length = std::to_string(built.bytes.size()) + " bytes";
    PlannedWrite write{0, built.bytes, "header built from the data", "the file's first " + length,
                       "RIFF 'AVI ', hdrl and JUNK up to the data, " + length, {}};
    if (!readExpected(heldSource, write)) {
        log.append("   Reading the file failed. code is " + std::to_string(heldSource.error()) + "; nothing was changed.");
        return false;
    }
    log.append("   " + write.field + " at 0: " + write.oldValue + " -> " + write.newValue);
    ChangePlan plan;
    plan.writes.push_back(std::move(write));
    for (const donor::DataHeader::Write& later : built.later) {
        PlannedWrite head{later.offset, later.bytes, "chunk header past the first MiB", "", "", {}};
        if (!readExpected(heldSource, head)) {
            log.append("   Reading the file failed. code is " + std::to_string(heldSource.error()) + "; nothing was changed.");
            return false;
        }
        plan.writes.push_back(std::move(head));
    }
    if (!built.later.empty()) {
        log.append("   " + std::to_string(built.later.size()) + " chunk headers from offset " +
                   std::to_string(built.later.front().offset) + " to the data, over bytes left as they are");
    }
    plan.plannedLength = heldSource.size();
    const repair::RepairPlan repaired = repair::planRepairOver(files, held.get(), plan, target, options);
    repair::appendRepair(plan, repaired);

    ApplyOptions apply;
    apply.undo = undo;
    apply.recordRequired = true;
    const ApplyResult applied = applyPlan(files, held.get(), plan, apply);
    for (const std::string& line : applyFailureLines(applied, "written", "bytes")) log.append(line);
    for (const std::string& note : applied.notes) {
        std::string line = "   " + note + ".";
        line[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[3])));
        log.append(line);
    }
    // Released only now, with the record complete.
    const bool closed = held.close();
    if (applied.status != ApplyStatus::Applied) {
        if (applied.recordRefused) log.append("   (quellor-cli rescue --no-undo changes the file without an undo record.)");
        return false;
    }
    if (!closed) {
        log.append("   Failed writing the file. code is " + std::to_string(files.GetLastError()));
        return false;
    }
    repair::logRepair(target, repaired, log);
    return logVerdict(target, log, options, files);
}

}  // namespace quellor::rescue
