#include "engine/repair/repair_command.h"

#include "engine/repair/repair_planner.h"
#include "engine/undo/apply_plan.h"

namespace quellor::repair {

namespace {

void logLeft(const RepairPlan& plan, ActivityLog& log) {
    for (const avi::Problem& problem : plan.left) log.append(std::string("   Left: ") + avi::codeText(problem.code) + ": " + problem.message);
}

}  // namespace

bool runRepairCommand(const std::string& path, const UndoStore* undo, ActivityLog& log, FileApi& files,
                      const avi::ReadOptions& options) {
    log.append("Repairing \"" + path + "\"");
    RepairPlan plan;
    {
        avi::FileSource source(path, files);
        if (!source.isOpen()) {
            log.append("   Failed opening the file. code is " + std::to_string(source.error()));
            return false;
        }
        plan = planRepair(source, path, options);
        source.close();  // before applyPlan opens it for writing, alone
    }

    for (const PlannedWrite& write : plan.changes.writes) {
        // A write split where the file ends continues the one before it.
        if (write.field.empty()) continue;
        log.append("   " + write.field + " at " + std::to_string(write.offset) + ": " + write.oldValue + " -> " +
                   write.newValue);
    }
    for (const std::string& note : plan.notes) log.append("   " + note);

    if (plan.refused) {
        logLeft(plan, log);
        return false;
    }
    if (plan.changes.writes.empty()) {
        log.append(plan.healthyAfter() ? "   Nothing to change: the header agrees with the data."
                                       : "   Nothing here can be changed.");
    } else {
        const ApplyResult applied = applyPlan(files, path, plan.changes, undo);
        for (const std::string& line : applied.lines) log.append(line);
        if (applied.status != ApplyStatus::Applied) {
            if (applied.recordRefused) {
                log.append("   (quellor-cli repair --no-undo changes the file without an undo record.)");
            }
            return false;
        }
    }
    logLeft(plan, log);
    if (!plan.healthyAfter()) {
        log.append("   " + std::to_string(plan.left.size()) +
                   (plan.left.size() == 1 ? " problem is" : " problems are") + " left.");
        return false;
    }
    log.append(" O.K.");
    return true;
}

}  // namespace quellor::repair
