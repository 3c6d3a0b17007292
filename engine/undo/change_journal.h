#ifndef QUELLOR_ENGINE_UNDO_CHANGE_JOURNAL_H
#define QUELLOR_ENGINE_UNDO_CHANGE_JOURNAL_H

#include <optional>
#include <string>

#include "engine/files/file_api.h"
#include "engine/undo/change_plan.h"
#include "engine/undo/undo_record.h"
#include "engine/undo/undo_store.h"

namespace quellor {

// The undo record of one change to one file, kept in step with it: prepare() before the
// first byte changes, then complete() once the change is flushed and the file closed,
// or discard() once a failed change was put back whole.
class ChangeJournal {
public:
    ChangeJournal(FileApi& files, const UndoStore& store) : files_(files), store_(store) {}

    // Reads the file's bytes under the plan (through `file`, held open exclusively), builds
    // the record, adding to the file's earlier record when the file is still as that one
    // left it, and saves it as prepared. false with `problem` set, the file untouched,
    // when no usable record could be made durable.
    bool prepare(HANDLE file, const ChangePlan& plan, std::string& problem);

    // Looks at the closed file again (at `path`) and marks the record complete with the
    // file's identity now. false with `problem` set leaves the record prepared, which
    // undo still uses.
    bool complete(const std::string& path, std::string& problem);

    // The change was put back whole and the file closed: the record becomes what it was
    // before (dated anew) or goes. false with `problem` set leaves it prepared.
    bool discard(const std::string& path, std::string& problem);

    const std::string& recordPath() const { return recordPath_; }

private:
    // Looks at the closed file: when it holds what `settled` says, saves that as complete.
    bool settle(const std::string& path, UndoRecord settled, std::string& problem);

    FileApi& files_;
    const UndoStore& store_;
    std::optional<UndoRecord> earlier_;
    UndoRecord record_;
    std::string filePath_;  // as the system resolved it: the record's key
    std::string recordPath_;
};

}  // namespace quellor

#endif
