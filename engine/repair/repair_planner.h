// The repair planner: from the structure reader's model of a file to the fewest byte
// changes that make its header agree with its own data.
#ifndef QUELLOR_ENGINE_REPAIR_REPAIR_PLANNER_H
#define QUELLOR_ENGINE_REPAIR_REPAIR_PLANNER_H

#include <string>
#include <vector>

#include "engine/avi/avi_model.h"
#include "engine/avi/avi_reader.h"
#include "engine/avi/byte_source.h"
#include "engine/undo/change_plan.h"

namespace quellor::repair {

struct RepairPlan {
    // The writes in order, each with its field, old and new value; a greater length
    // where an index is added at the end. Every write carries the bytes it expects
    // (inside the file as it was read), so a file changed since is never patched.
    ChangePlan changes;
    // What the planner left undone and why, one sentence each.
    std::vector<std::string> notes;
    // Nothing was planned: the file cannot be read, or its header is gone (then a
    // transplant comes first); `left` says what was found.
    bool refused = false;
    // The file as the changes leave it, as the structure reader sees it.
    std::vector<avi::Problem> left;
    avi::Verdict verdict = avi::Verdict::Healthy;

    bool healthyAfter() const { return verdict == avi::Verdict::Healthy; }
};

// Plans the repair of the bytes in `source` (path only names it in the model). Reads
// what inspect reads, the first bytes of a few frames where an index is rebuilt, and
// the file again as planned, to say what is left.
RepairPlan planRepair(avi::ByteSource& source, const std::string& path, const avi::ReadOptions& options = {});

}  // namespace quellor::repair

#endif
