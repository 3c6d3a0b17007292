#ifndef QUELLOR_ENGINE_UNDO_APPLY_PLAN_H
#define QUELLOR_ENGINE_UNDO_APPLY_PLAN_H

#include <optional>
#include <string>
#include <vector>

#include "engine/files/file_api.h"
#include "engine/undo/change_plan.h"
#include "engine/undo/undo_store.h"

namespace quellor {

enum class ApplyStatus {
    Applied,  // written and flushed to the medium
    Refused,  // nothing was changed: the plan does not fit the file, the file changed
              // since it was read, or no undo record could be kept where one is required
    Failed,   // a step failed and the file's bytes and length were put back
    Torn,     // a step failed and the file could not all be put back; an undo record,
              // if one was kept, is left and restores it
};

struct ApplyOptions {
    const UndoStore* undo = nullptr;  // where the record goes; none is kept without a store
    // With a store: when no record can be kept, refuse (true) or go on without one
    // (false, as a plain Copy does), telling why in `notes`.
    bool recordRequired = true;
};

struct ApplyResult {
    ApplyStatus status = ApplyStatus::Refused;
    DWORD code = ERROR_SUCCESS;         // Failed, Torn: of the step that failed
    std::optional<DWORD> shortWrite;    // a write that reported fewer bytes without an error
    DWORD restoreCode = ERROR_SUCCESS;  // Torn: of the put-back that failed
    std::string refusal;                // Refused: why, as a clause ("the file changed since ...")
    bool readFailed = false;            // Refused: reading the file failed (with `code`)
    bool recorded = false;              // an undo record covers the change (Applied, Torn)
    bool recordRefused = false;         // Refused because no record could be kept
    std::string recordProblem;          // why no record could be kept (refused, or went on)
    bool interrupted = false;           // Refused: an earlier change of the file never finished
    std::vector<std::string> notes;     // what became of the record, one sentence each
};

// Applies a plan to a file the caller holds open exclusively (`file`, since the plan was
// made from it; `path` only names it) and leaves it open: the caller closes it, after
// the record is marked complete, in the order its command gives. See apply_plan.cpp for
// the rules it keeps.
ApplyResult applyPlan(FileApi& files, HANDLE file, const ChangePlan& plan, const ApplyOptions& options);

// The log lines of a result that is not Applied, as a command prints them: `copied`
// names what a short write moved ("copied", "written"), `what` the bytes a failed
// put-back concerns ("header", "bytes").
std::vector<std::string> applyFailureLines(const ApplyResult& result, const char* copied, const char* what);

}  // namespace quellor

#endif
