#ifndef QUELLOR_ENGINE_UNDO_COPY_UNDO_H
#define QUELLOR_ENGINE_UNDO_COPY_UNDO_H

#include <memory>
#include <string>

#include "engine/activity_log.h"
#include "engine/header_commands.h"
#include "engine/undo/change_journal.h"

namespace quellor {

// Keeps the undo record of each target a Copy writes, in the same record as any later
// change of that file. Where no record can be written the Copy goes on as the window's
// does, or, when the record is required, is stopped before it writes; `notes` hears why
// (quellor-cli prints them on standard error).
class CopyUndo final : public CopyObserver {
public:
    CopyUndo(FileApi& files, const UndoStore& store, ActivityLog& notes, bool recordRequired = false)
        : files_(files), store_(store), notes_(notes), recordRequired_(recordRequired) {}

    bool beforeWrite(const std::string& targetPath, HANDLE target, std::span<const std::uint8_t> header) override;
    void afterWrite(const std::string& targetPath, Outcome outcome) override;

private:
    FileApi& files_;
    const UndoStore& store_;
    ActivityLog& notes_;
    bool recordRequired_;
    std::unique_ptr<ChangeJournal> journal_;  // of the Copy under way, when it has a record
};

}  // namespace quellor

#endif
