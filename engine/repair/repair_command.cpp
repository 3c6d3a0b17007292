#include "engine/repair/repair_command.h"

#include <cctype>

#include "engine/repair/overlay_source.h"
#include "engine/undo/apply_plan.h"

namespace quellor::repair {

namespace {

// "the undo record ... is kept" as a line of its own.
std::string noteLine(const std::string& note) {
    std::string line = "   " + note + ".";
    line[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[3])));
    return line;
}

void logChanges(const RepairPlan& plan, ActivityLog& log) {
    for (const PlannedWrite& write : plan.changes.writes) {
        // A write split where the file ends continues the one before it.
        if (write.field.empty()) continue;
        log.append("   " + write.field + " at " + std::to_string(write.offset) + ": " + write.oldValue + " -> " +
                   write.newValue);
    }
    for (const std::string& note : plan.notes) log.append("   " + note);
}

bool logLeft(const RepairPlan& plan, ActivityLog& log) {
    for (const avi::Problem& problem : plan.left) {
        log.append(std::string("   Left: ") + avi::codeText(problem.code) + ": " + problem.message);
    }
    if (plan.refused) return false;
    if (!plan.healthyAfter()) {
        log.append("   " + std::to_string(plan.left.size()) +
                   (plan.left.size() == 1 ? " problem is" : " problems are") + " left.");
        return false;
    }
    log.append(" O.K.");
    return true;
}

}  // namespace

RepairPlan planRepairOver(FileApi& files, HANDLE held, const ChangePlan& before, const std::string& path,
                          const avi::ReadOptions& options) {
    avi::FileSource file(files, held);
    OverlaySource planned(file, before);
    RepairPlan plan = planRepair(planned, path, options);
    plan.changes.plannedLength = file.size();
    return plan;
}

void appendRepair(ChangePlan& before, const RepairPlan& repair) {
    if (repair.refused) return;
    before.writes.insert(before.writes.end(), repair.changes.writes.begin(), repair.changes.writes.end());
    if (repair.changes.newLength) before.newLength = std::max(before.newLength.value_or(0), *repair.changes.newLength);
    if (repair.changes.plannedLength) before.plannedLength = repair.changes.plannedLength;
}

bool logRepair(const std::string& path, const RepairPlan& plan, ActivityLog& log) {
    log.append("Repairing \"" + path + "\"");
    logChanges(plan, log);
    if (!plan.refused && plan.changes.writes.empty()) {
        log.append(plan.healthyAfter() ? "   Nothing to change: the header agrees with the data."
                                       : "   Nothing here can be changed.");
    }
    return logLeft(plan, log);
}

bool repairHeld(FileHandle held, const std::string& path, const UndoStore* undo, ActivityLog& log, FileApi& files,
                const avi::ReadOptions& options, const FurtherChanges& further) {
    log.append("Repairing \"" + path + "\"");
    RepairPlan plan = planRepairOver(files, held.get(), ChangePlan{}, path, options);
    std::vector<std::string> furtherLines;
    if (further && !plan.refused) {
        avi::FileSource file(files, held.get());
        OverlaySource repaired(file, plan.changes);
        further(repaired, plan.changes, furtherLines);
    }
    logChanges(plan, log);
    for (const std::string& line : furtherLines) log.append("   " + line);
    if (plan.refused) {
        held.close();  // only read
        return logLeft(plan, log);
    }
    if (plan.changes.writes.empty()) {
        held.close();  // only read
        log.append(plan.healthyAfter() ? "   Nothing to change: the header agrees with the data."
                                       : "   Nothing here can be changed.");
        return logLeft(plan, log);
    }
    ApplyOptions apply;
    apply.undo = undo;
    const ApplyResult applied = applyPlan(files, held.get(), plan.changes, apply);
    for (const std::string& line : applyFailureLines(applied, "written", "bytes")) log.append(line);
    for (const std::string& note : applied.notes) log.append(noteLine(note));
    // Released only now, with the record complete (rule 1 of apply_plan.cpp).
    const bool closed = held.close();
    if (applied.status != ApplyStatus::Applied) {
        if (applied.recordRefused) log.append("   (quellor-cli repair --no-undo changes the file without an undo record.)");
        return false;
    }
    if (!closed) {
        log.append("   Failed writing the file. code is " + std::to_string(files.GetLastError()));
        return false;
    }
    return logLeft(plan, log);
}

bool runRepairCommand(const std::string& path, const UndoStore* undo, ActivityLog& log, FileApi& files,
                      const avi::ReadOptions& options, const FurtherChanges& further) {
    DWORD code = 0;
    HANDLE handle = openExclusive(path, code, files);
    if (handle == INVALID_HANDLE_VALUE) {
        log.append("Repairing \"" + path + "\"");
        log.append("   Failed opening the file. code is " + std::to_string(code));
        return false;
    }
    return repairHeld(FileHandle(files, handle), path, undo, log, files, options, further);
}

}  // namespace quellor::repair
