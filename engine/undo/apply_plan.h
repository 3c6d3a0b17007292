#ifndef QUELLOR_ENGINE_UNDO_APPLY_PLAN_H
#define QUELLOR_ENGINE_UNDO_APPLY_PLAN_H

#include <string>
#include <vector>

#include "engine/files/file_api.h"
#include "engine/undo/change_plan.h"
#include "engine/undo/undo_store.h"

namespace quellor {

enum class ApplyStatus {
    Applied,  // written and flushed to the medium
    Refused,  // nothing was changed: the file could not be opened, the plan does not
              // fit it, or (with a store) no undo record could be written
    Failed,   // a step failed and the file's bytes and length were put back
    Torn,     // a step failed and the file could not all be put back; an undo record,
              // if one was asked for, is kept and restores it
};

struct ApplyResult {
    ApplyStatus status = ApplyStatus::Refused;
    DWORD code = ERROR_SUCCESS;      // of the step that failed
    bool recorded = false;           // an undo record covers the change (Applied, Torn)
    bool recordRefused = false;      // Refused because no undo record could be written
    std::vector<std::string> lines;  // what happened, for the caller to print
};

// Applies a plan to the file at `path`: opens it as the commands do (full access, no
// sharing), checks every write lies inside the file or its planned length, then, with
// an undo store, writes the undo record and makes it durable, grows the file, writes,
// flushes, closes, and marks the record complete. On any failure it puts the file's own
// bytes and length back. Without a store (undo == nullptr) no record is kept.
ApplyResult applyPlan(FileApi& files, const std::string& path, const ChangePlan& plan, const UndoStore* undo);

}  // namespace quellor

#endif
