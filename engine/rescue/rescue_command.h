// The Rescue command: what a user with a broken clip and a folder of good ones runs.
// It picks the donor whose header fits the target's data best, copies that header in,
// repairs the target, and reads it again for the verdict.
#ifndef QUELLOR_ENGINE_RESCUE_RESCUE_COMMAND_H
#define QUELLOR_ENGINE_RESCUE_RESCUE_COMMAND_H

#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/avi/avi_reader.h"
#include "engine/undo/undo_store.h"

namespace quellor::rescue {

// Logs "Rescuing", then:
// - a target whose own header fits its data needs no donor: it is repaired alone;
// - otherwise the best of `candidates` (paths of files) is named ("Donor: ..."), the
//   Copy command writes its header over the target's (stopped before it writes when no
//   undo record can be kept), and the Repair command follows;
// - where the target's data cannot be judged, or no candidate fits, each candidate's
//   line as find-donor prints it and the reason, changing nothing;
// and ends with the whole file read again: its problems and verdict. The copy and the
// repair share the target's one undo record in `undo` (none when it is null), so one
// Undo takes the whole rescue back. `notes` hears of the record. Returns true when the
// target is healthy at the end.
bool runRescueCommand(const std::string& target, const std::vector<std::string>& candidates, const UndoStore* undo,
                      ActivityLog& log, ActivityLog& notes, const avi::ReadOptions& options = {});

}  // namespace quellor::rescue

#endif
