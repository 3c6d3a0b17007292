#ifndef QUELLOR_ENGINE_UNDO_UNDO_STORE_H
#define QUELLOR_ENGINE_UNDO_UNDO_STORE_H

#include <string>

#include "engine/files/file_api.h"
#include "engine/undo/undo_record.h"

namespace quellor {

// The folder of undo records (one per file, named by undoRecordName), given by the
// program: a per-user state folder, never beside the clips. It is made when the first
// record is saved. Every record reaches the medium whole or not at all: written to a
// temporary name, flushed, renamed over the old one with write-through.
class UndoStore {
public:
    explicit UndoStore(std::string folder);

    const std::string& folder() const { return folder_; }
    std::string recordPath(const std::string& absolutePath) const;

    enum class Found { Yes, No, Unreadable };
    // The record of the file at absolutePath; `problem` says why one is unreadable.
    Found load(FileApi& files, const std::string& absolutePath, UndoRecord& record, std::string& problem) const;
    // false with `problem` set when the record could not be made durable; the old record
    // (if any) is then still in place.
    bool save(FileApi& files, const UndoRecord& record, std::string& problem) const;
    // Removes the record of a file; true when there is none left.
    bool remove(FileApi& files, const std::string& absolutePath, std::string& problem) const;

private:
    void makeFolders(FileApi& files) const;

    std::string folder_;
};

}  // namespace quellor

#endif
