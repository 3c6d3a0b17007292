// The Rescue command: what a user with a broken clip and a folder of good ones runs.
// It picks the donor whose header fits the target's data best, copies that header in and
// repairs the target in one change, and reads it again for the verdict. And copy
// --repair: a given source's header copied and the repair, in one change.
#ifndef QUELLOR_ENGINE_RESCUE_RESCUE_COMMAND_H
#define QUELLOR_ENGINE_RESCUE_RESCUE_COMMAND_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/avi/avi_reader.h"
#include "engine/donor/donor_report.h"
#include "engine/donor/fit_check.h"
#include "engine/files/file_probe.h"
#include "engine/files/file_api.h"
#include "engine/undo/undo_store.h"

namespace quellor::rescue {

// The Copy command's lines and, once the copy is on the medium, the repair's, as repair
// prints them; the header and the repair planned over it are one change under one undo
// record in `undo` (none when it is null; where one is asked for and cannot be kept,
// nothing is written). `notes` hears of the record. Returns true when the copy was made
// (whatever the repair left).
bool runCopyRepairCommand(const std::string& target, const std::string& source, const UndoStore* undo,
                          ActivityLog& log, ActivityLog& notes, FileApi& files = systemFileApi(),
                          const avi::ReadOptions& options = {}, bool* healthy = nullptr);
// The same with both files held by the command already (open as openExclusive opens
// them), with the same lines: the target is closed at its end, the source left open in
// `heldSource` for the command's next copy.
bool runCopyRepairCommand(const std::string& target, const std::string& source, FileHandle heldTarget,
                          FileHandle& heldSource, const UndoStore* undo, ActivityLog& log, ActivityLog& notes,
                          FileApi& files, const avi::ReadOptions& options, bool* healthy);

// Logs "Rescuing", then, with the target held from its first read to the last flush:
// - a target whose own header fits its data needs no donor: it is repaired alone;
// - otherwise the best of `candidates` (paths of files) is named ("Donor, the best of
//   N: ..."), held, checked again, and its header copied with the repair over it, in one
//   change with one undo record (none without `undo`; where one is asked for and cannot
//   be kept, nothing is written);
// - where the target's data cannot be judged, or no candidate fits, each candidate's
//   line as find-donor prints it and the reason, changing nothing;
// and ends with the whole file read again: its problems and verdict. `notes` hears of
// the record. Returns true when the target is healthy at the end.
bool runRescueCommand(const std::string& target, const std::vector<std::string>& candidates, const UndoStore* undo,
                      ActivityLog& log, ActivityLog& notes, const avi::ReadOptions& options = {},
                      FileApi& files = systemFileApi());

// The same with the candidates ranked by `rank` (a card's donor pool, read once for
// all its clips), whose ranking holds the best alone where it fits.
using DonorRanker = std::function<donor::Ranking(const donor::TargetProfile&)>;
bool runRescueCommand(const std::string& target, const DonorRanker& rank, const UndoStore* undo, ActivityLog& log,
                      ActivityLog& notes, const avi::ReadOptions& options = {}, FileApi& files = systemFileApi());

// The structure reader's word on `target` as it now is: "Inspecting", each problem and
// the verdict. Returns true when the file is healthy. How every rescue ends.
bool logVerdict(const std::string& target, ActivityLog& log, const avi::ReadOptions& options, FileApi& files);

// How every rescue starts, with a donor or from the data: the target opened to change it
// (held until its change is complete) and what its data holds. Where that settles the
// rescue, it is logged and `held` is left empty, with `healthy` the outcome: a file that
// cannot be opened, or whose data is not recognised ("<its reason> <unable>; nothing
// was changed."), and a file whose own header fits its data, truer than any other, which
// is only repaired ("Its own header fits its data: <noNeed>.", the repair, the verdict).
struct RescueStart {
    std::optional<FileHandle> held;
    donor::TargetProfile profile;
    bool healthy = false;
};
RescueStart startRescue(const std::string& target, const std::string& unable, const std::string& noNeed,
                        const UndoStore* undo, ActivityLog& log, const avi::ReadOptions& options, FileApi& files);

}  // namespace quellor::rescue

#endif
