#ifndef QUELLOR_ENGINE_UNDO_UNDO_STORE_H
#define QUELLOR_ENGINE_UNDO_UNDO_STORE_H

#include <memory>
#include <string>

#include "engine/files/file_api.h"
#include "engine/undo/undo_record.h"

namespace quellor {

// The folder of undo records (one per file, named by undoRecordName from the file's
// identity), given by the program: a per-user state folder, never beside the clips. It
// is made when the first record is saved. A record's body reaches the medium whole or not
// at all (written to a temporary name, flushed, renamed over the old one with
// write-through); its seals are appended to it.
class UndoStore {
public:
    // `folder` is how the files are reached (on POSIX a folder held open, as
    // /proc/self/fd/N, so that no name on the way can be swapped); `shown` is how
    // messages name it, `folder` itself when empty.
    explicit UndoStore(std::string folder, std::string shown = {});

    const std::string& folder() const { return shown_; }
    std::string recordPath(const FileIdentity& identity) const;  // as messages show it

    enum class Found { Yes, No, Unreadable, OtherFile };
    // The record of the file with this identity (or, kept by the first records, of its
    // absolute path); `problem` says why one is unreadable, or whose it is when it was
    // made for another file (one that had this name, or this file's number before it).
    Found load(FileApi& files, const FileIdentity& identity, const std::string& absolutePath, UndoRecord& record,
               std::string& problem) const;
    // Where load finds none: the one record made for this very file on this very file
    // system, under another volume number (a card attached again as another device),
    // told by the serial the file system keeps of its own (fileops::fileSystemOf) and the
    // file's index on it, which both stay. None where the file system keeps no serial
    // (FAT and exFAT on Linux, whose inode numbers change too): findByBytes then. The
    // folder is read only here and in findByBytes, and only when load found nothing.
    Found findByFileSystem(FileApi& files, HANDLE file, const FileIdentity& now, UndoRecord& record,
                           std::string& problem) const;
    // Where neither finds one: the one record in the folder whose change left exactly this
    // file, found by the bytes it wrote alone (for a file whose volume or file number
    // changed since: a card attached again as another device, where a FAT or exFAT card
    // also gets other inode numbers). The record must have been made for a file of the
    // same name (`absolutePath`'s last part), whose record it can no longer be: nothing
    // with the record's identity is at the record's path any more. A complete record
    // matches when the file has the size and (to the two seconds FAT keeps) the
    // last-write time the change left, a prepared one (its seal lost) when it has the
    // length the change gave it; and every recorded byte must hold what the change
    // wrote. Never a record that names this file's own identity (load has judged that
    // one). The folder is read only here, and only undo asks. Yes with `shown` naming
    // the record (its latest time set to the file's); Unreadable with `problem` when
    // more than one matches; No otherwise.
    Found findByBytes(FileApi& files, HANDLE file, const FileIdentity& now, const std::string& absolutePath,
                      UndoRecord& record, std::string& shown, std::string& problem) const;
    // The whole record as its body, durable (its bodyChecksum set, for the seals): false
    // with `problem` set when it could not be made so; the old record (if any) is then
    // still in place.
    bool save(FileApi& files, UndoRecord& record, std::string& problem) const;
    // Appends a seal (Complete or Undoing, with the record's latest identity) to the saved
    // record; flushed only when `durable`. false with `problem` set when it was not written.
    bool seal(FileApi& files, const UndoRecord& record, bool durable, std::string& problem) const;
    // Removes the record of a file; true when there is none left. Not flushed: a removal
    // lost to a power loss leaves a record that undo finds already done.
    bool remove(FileApi& files, const UndoRecord& record, std::string& problem) const;

private:
    std::string accessPath(const std::string& name) const;
    void makeFolders(FileApi& files) const;

    std::string folder_;
    std::string shown_;
    // findByBytes' view of the folder: each record's name and the name of the file it
    // was made for, read once per store (an undo --all asks for every clip); made on its
    // first use, so that a store costs no allocation before then.
    struct Names;
    mutable std::shared_ptr<Names> names_;
    std::shared_ptr<Names> names() const;
    void readNames(FileApi& files, Names& view) const;  // with view's mutex held
};

}  // namespace quellor

#endif
