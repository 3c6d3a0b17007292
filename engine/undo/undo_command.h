#ifndef QUELLOR_ENGINE_UNDO_UNDO_COMMAND_H
#define QUELLOR_ENGINE_UNDO_UNDO_COMMAND_H

#include <string>

#include "engine/activity_log.h"
#include "engine/files/file_api.h"
#include "engine/undo/undo_store.h"

namespace quellor {

// The Undo command: puts back the bytes and the length that the file's undo record
// holds, exactly, and removes the record. It refuses, changing nothing, when the file
// is not as the record's changes left it (a complete record: its size, its last-write
// time and the bytes the change wrote; an unfinished one: a length and, at every
// recorded byte, a value the change could have left), unless `force`; and it refuses a
// record made for another file even so. `force` writes the recorded bytes only: the
// length goes back only where the change could have left it, so no byte the change did
// not add is ever cut. Logs an "Undoing" line and what happened; returns true when the
// file is as before.
bool runUndoCommand(const std::string& path, bool force, const UndoStore& store, ActivityLog& log,
                    FileApi& files = systemFileApi());

// When the file's record says an earlier change (or undo) of it never finished, the
// sentence that says so; empty otherwise (no record, one that cannot be read, or a file
// that cannot be opened: the command that follows says why). Opens the file for reading
// only, and closes it.
std::string interruptedChange(const std::string& path, const UndoStore& store, FileApi& files = systemFileApi());

// The path of the file's record when it holds a complete change, empty otherwise: what a
// change made without a record leaves behind, no longer matching the file.
std::string completeRecordOf(const std::string& path, const UndoStore& store, FileApi& files = systemFileApi());

// Both of the above from one look at the file and its record, for a command that needs
// both before it changes the file.
struct RecordBefore {
    std::string interrupted;  // as interruptedChange gives it
    std::string complete;     // as completeRecordOf gives it
};
RecordBefore recordBefore(const std::string& path, const UndoStore& store, FileApi& files = systemFileApi());
// The same through a handle the command holds already: its identity and name are asked of it.
RecordBefore recordBefore(HANDLE held, const UndoStore& store, FileApi& files = systemFileApi());

}  // namespace quellor

#endif
