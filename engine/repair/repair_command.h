// The Repair command: the planner's changes, applied with an undo record, and what is
// left, as log lines.
#ifndef QUELLOR_ENGINE_REPAIR_REPAIR_COMMAND_H
#define QUELLOR_ENGINE_REPAIR_REPAIR_COMMAND_H

#include <string>

#include "engine/activity_log.h"
#include "engine/avi/avi_reader.h"
#include "engine/files/file_api.h"
#include "engine/undo/undo_store.h"

namespace quellor::repair {

// Reads the file at `path` (others may read it meanwhile), plans its repair, logs each
// change (field, offset, old and new value), applies them through applyPlan, which
// keeps an undo record in `undo` (none when it is null) and refuses a file changed
// since it was read, then logs the problems left. Returns true, after " O.K.", when the
// file is healthy afterwards.
bool runRepairCommand(const std::string& path, const UndoStore* undo, ActivityLog& log,
                      FileApi& files = systemFileApi(), const avi::ReadOptions& options = {});

}  // namespace quellor::repair

#endif
