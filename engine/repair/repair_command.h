// The Repair command: the planner's changes, applied with an undo record, and what is
// left, as log lines.
#ifndef QUELLOR_ENGINE_REPAIR_REPAIR_COMMAND_H
#define QUELLOR_ENGINE_REPAIR_REPAIR_COMMAND_H

#include <functional>
#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/avi/avi_reader.h"
#include "engine/files/file_api.h"
#include "engine/files/file_probe.h"
#include "engine/repair/repair_planner.h"
#include "engine/undo/change_plan.h"
#include "engine/undo/undo_store.h"

namespace quellor::repair {

// Holds the file at `path` exclusively, reads it and plans its repair, logs each change
// (field, offset, old and new value), applies them through applyPlan, which keeps an
// undo record in `undo` (none when it is null; without one where one is asked for,
// nothing changes), and logs the problems left. Returns true, after " O.K.", when the
// file is healthy afterwards.
// More changes planned over the repair's and applied with them, in the one apply: given
// the file as the repair leaves it, adds its writes to `changes` (each expecting the
// bytes it reads there) and the lines that say what they do to `lines`.
using FurtherChanges =
    std::function<void(avi::ByteSource& repaired, ChangePlan& changes, std::vector<std::string>& lines)>;

bool runRepairCommand(const std::string& path, const UndoStore* undo, ActivityLog& log,
                      FileApi& files = systemFileApi(), const avi::ReadOptions& options = {},
                      const FurtherChanges& further = {});

// The same for a file its command already holds (`held`, open as openExclusive opens
// it), which it closes.
bool repairHeld(FileHandle held, const std::string& path, const UndoStore* undo, ActivityLog& log, FileApi& files,
                const avi::ReadOptions& options = {}, const FurtherChanges& further = {});

// The repair of the file held as `held` as `before` (the writes planned ahead of it,
// such as a copied header) will leave it, planned over those writes: its writes expect
// the bytes `before` leaves. Nothing is written.
RepairPlan planRepairOver(FileApi& files, HANDLE held, const ChangePlan& before, const std::string& path,
                          const avi::ReadOptions& options = {});
// `before` with the repair's writes (and length) after its own.
void appendRepair(ChangePlan& before, const RepairPlan& repair);

// The lines of a repair once its changes are on the medium (or when there are none):
// "Repairing", each change, the planner's notes, what is left, " O.K." when the file is
// healthy afterwards. Returns that.
bool logRepair(const std::string& path, const RepairPlan& plan, ActivityLog& log);

}  // namespace quellor::repair

#endif
