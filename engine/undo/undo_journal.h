#ifndef QUELLOR_ENGINE_UNDO_UNDO_JOURNAL_H
#define QUELLOR_ENGINE_UNDO_UNDO_JOURNAL_H

#include <optional>
#include <string>

#include "engine/files/file_api.h"
#include "engine/undo/change_plan.h"
#include "engine/undo/undo_record.h"
#include "engine/undo/undo_store.h"

namespace quellor {

// The undo record of one change to one file, kept in step with it by applyPlan: prepare()
// before the first byte changes, complete() once the change is flushed (the file still
// held), or discard() once a failed change was put back whole.
class UndoJournal {
public:
    UndoJournal(FileApi& files, const UndoStore& store) : files_(files), store_(store) {}

    enum class Outcome { Prepared, Refused, Interrupted };
    // Reads the file's bytes under the plan (through `file`, held exclusively; `now` its
    // identity, `absolutePath` its name as the system resolved it), builds the record,
    // adding to the file's earlier record when the file is still as that one left it,
    // and makes it durable as prepared. Interrupted: the file's record says an earlier
    // change (or undo) never finished; Refused: no usable record. Either way `problem`
    // says why and the file is untouched.
    Outcome prepare(HANDLE file, const FileIdentity& now, const std::string& absolutePath, const ChangePlan& plan,
                    std::string& problem);

    // Seals the record complete with the file's identity after the change. Not flushed:
    // a seal lost to a power loss leaves the prepared record, which undo still uses.
    // Allocates nothing beyond the seal's own few bytes.
    bool complete(const FileIdentity& after, std::string& problem);

    // The change was put back whole: the record becomes what it was before (dated with the
    // file's identity `now`) or goes. false with `problem` set leaves it prepared.
    bool discard(const FileIdentity& now, std::string& problem);

    std::string recordPath() const { return store_.recordPath(record_.latest); }
    // Whether a record of this change is in the store (prepared, or sealed complete).
    bool prepared() const { return saved_; }

private:
    FileApi& files_;
    const UndoStore& store_;
    std::optional<UndoRecord> earlier_;
    UndoRecord record_;
    bool saved_ = false;
};

}  // namespace quellor

#endif
