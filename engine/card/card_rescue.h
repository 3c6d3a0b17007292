// What a card's scan found, mended: each clip that needs a repair repaired, each that
// needs a donor rescued with the best fitting healthy clip, each through the single-clip
// command with its own undo record and its own lines; and Undo of a card.
#ifndef QUELLOR_ENGINE_CARD_CARD_RESCUE_H
#define QUELLOR_ENGINE_CARD_CARD_RESCUE_H

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/avi/avi_reader.h"
#include "engine/card/card.h"
#include "engine/files/clip_listing.h"
#include "engine/undo/undo_store.h"

namespace quellor::card {

struct RescueOptions {
    const UndoStore* undo = nullptr;            // where each clip's record goes; none when null
    const std::atomic<bool>* stop = nullptr;    // checked before each clip: the clip in hand is finished
    avi::ReadOptions read;                      // passed to each command's reads
    std::function<void(std::size_t index, const ClipResult&)> clipStarted;  // before its command runs
    // Before a clip's command: true (having said why) when the clip must be left alone,
    // because an earlier change of it never finished; quellor-cli says so as it does
    // before any single command.
    std::function<bool(const std::string& path)> interruptedBefore;
};

struct RescueSummary {
    std::vector<Outcome> outcomes;  // by the report's clip index
    bool stopped = false;
    std::size_t count(Outcome outcome) const;
    bool allHealthy() const;        // every clip healthy at the end
};

// In the report's order: a clip needing repair gets repair::runRepairCommand, one
// needing a donor rescue::runRescueCommand with the report's donor pool as candidates
// (never the clip itself, never a clip this run changed), each logging its lines
// exactly as alone. Healthy clips and those that cannot be helped are left alone.
RescueSummary rescueCard(const CardReport& report, const RescueOptions& options, ActivityLog& log,
                         ActivityLog& notes);

// "Summary of N clips: A were healthy, B repaired, ..." then one line for each clip
// that is not healthy at the end, saying why.
void logRescueSummary(const CardReport& report, const RescueSummary& summary, ActivityLog& log);

// Undo of every clip the inputs name (as scanCard lists them) that has an undo record:
// every record, complete, prepared (a change that was stopped, or whose seal a power loss
// took) or undoing, is undone with the Undo command, exactly as `quellor-cli undo FILE`
// does it. Clips without a record are passed over. Ends with a summary line.
// Returns true when every clip with a record is as before.
bool undoCard(std::span<const std::string> inputs, bool recursive, quellor::Links links, const UndoStore& store, ActivityLog& log,
              ActivityLog& notes, const std::atomic<bool>* stop = nullptr, FileApi& files = systemFileApi());

}  // namespace quellor::card

#endif
