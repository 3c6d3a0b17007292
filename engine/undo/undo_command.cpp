#include "engine/undo/undo_command.h"

#include <algorithm>

#include "engine/files/file_ops.h"
#include "engine/files/file_probe.h"

namespace quellor {

namespace {

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Whether the file's length is one the recorded changes could have left it at.
bool lengthOfTheChange(const UndoRecord& record, std::uint64_t size) {
    return size == record.originalLength || size == record.lengthBefore || size == record.lengthAfter;
}

// Why the file is not in a state the record accounts for, or empty when it is.
std::string mismatch(const UndoRecord& record, const FileIdentity& now, const std::vector<ByteVector>& current) {
    if (record.state == UndoState::Complete) {
        if (now.size != record.latest.size) {
            return "its size is " + std::to_string(now.size) + " bytes, not " + std::to_string(record.latest.size);
        }
        if (now.modified != record.latest.modified) return "it was written to after the change";
    } else if (!lengthOfTheChange(record, now.size)) {
        return "its size is " + std::to_string(now.size) + " bytes, which the change never gave it";
    }
    for (std::size_t r = 0; r < record.ranges.size(); ++r) {
        const UndoRange& range = record.ranges[r];
        const ByteVector& bytes = current[r];
        if (bytes.size() < range.after.size()) return "it ends before byte " + std::to_string(range.offset + range.after.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // An unfinished change or undo may have left any of the byte's recorded values.
            const bool known = record.state == UndoState::Complete
                                   ? bytes[i] == range.after[i]
                                   : bytes[i] == range.after[i] || bytes[i] == range.before[i] || bytes[i] == range.original[i];
            if (!known) return "its byte at offset " + std::to_string(range.offset + i) + " is not the change's";
        }
    }
    return {};
}

std::string failedReading(DWORD code) { return "   Failed reading the file. code is " + std::to_string(code); }

}  // namespace

bool runUndoCommand(const std::string& path, bool force, const UndoStore& store, ActivityLog& log, FileApi& files) {
    log.append("Undoing \"" + path + "\"");
    DWORD code = 0;
    HANDLE handle = openExclusive(path, code, files);
    if (handle == INVALID_HANDLE_VALUE) {
        log.append("   Failed opening the file. code is " + std::to_string(code));
        return false;
    }
    FileHandle target(files, handle);
    FileIdentity now;
    std::string absolute;
    if ((code = fileops::identityOf(files, handle, now)) != ERROR_SUCCESS ||
        (code = fileops::finalPathOf(files, handle, absolute)) != ERROR_SUCCESS) {
        log.append(failedReading(code));
        return false;
    }
    UndoRecord record;
    std::string problem;
    UndoStore::Found found = store.load(files, now, absolute, record, problem);
    // The same file on the same file system, reached by another device: its own record.
    if (found == UndoStore::Found::No) found = store.findByFileSystem(files, handle, now, record, problem);
    if (found == UndoStore::Found::No) {
        std::string shown;
        found = store.findByBytes(files, handle, now, absolute, record, shown, problem);
        if (found == UndoStore::Found::Yes) {
            // Said plainly: no identity ties this record to the file, only its bytes.
            log.append("   Its undo record " + shown + " was found by the bytes its change wrote alone: it was made for \"" +
                       record.path + "\" on a volume or under a file number this file no longer has (a card "
                       "attached again as another device).");
        }
    }
    switch (found) {
        case UndoStore::Found::No:
            log.append("   No undo record for this file in " + store.folder() + ".");
            return false;
        case UndoStore::Found::OtherFile:
            // Rule 5 of apply_plan.cpp: never another file, forced or not.
            log.append("   Refused: " + problem + ". This is another file; nothing was changed.");
            return false;
        case UndoStore::Found::Unreadable:
            log.append("   Refused: " + problem + ". Nothing was changed.");
            return false;
        case UndoStore::Found::Yes:
            break;
    }

    std::vector<ByteVector> current;
    std::size_t recordedBytes = 0;
    bool asBefore = now.size == record.originalLength;
    for (const UndoRange& range : record.ranges) {
        const std::uint64_t end = std::min<std::uint64_t>(now.size, range.offset + range.original.size());
        ByteVector bytes(end > range.offset ? static_cast<std::size_t>(end - range.offset) : 0);
        if ((code = fileops::readAt(files, handle, range.offset, bytes.data(), bytes.size())) != ERROR_SUCCESS) {
            log.append(failedReading(code));
            return false;
        }
        asBefore = asBefore && bytes == range.original;
        recordedBytes += range.original.size();
        current.push_back(std::move(bytes));
    }
    if (!asBefore) {
        if (const std::string why = mismatch(record, now, current); !why.empty()) {
            if (!force) {
                log.append("   Refused: the file changed since its undo record was written (" + why + "). Nothing was changed.");
                log.append("   undo --force would write the " + plural(recordedBytes, "recorded byte", "recorded bytes") +
                           " over what is there now, and nothing else.");
                return false;
            }
        }
    }

    // The length goes back where the change could have left it; forced over a file that
    // others grew or cut, it stays, so that no byte the change did not add is cut.
    const bool setLength = now.size != record.originalLength && lengthOfTheChange(record, now.size);
    const std::uint64_t lengthAfterUndo = setLength ? record.originalLength : now.size;

    // Marked first, so that an undo stopped part way is still accepted when run again: a
    // complete record accepts only the change's own bytes, an undoing one any of them.
    if (!asBefore && record.state == UndoState::Complete) {
        UndoRecord undoing = record;
        undoing.state = UndoState::Undoing;
        undoing.legacy = false;
        const bool marked = store.save(files, undoing, problem);
        if (!marked) {
            // The bytes are wanted back all the same; only a second, interrupted run would
            // then need --force.
            log.append("   The undo record cannot be marked (" + problem +
                       "); should this undo be stopped, undo --force finishes it.");
        }
        // The record's flushes are the longest pause: had another program got at the
        // file meanwhile (its hold broken, apply_plan.cpp rule 1), nothing is written
        // over what it did, and the record says again what it said.
        FileIdentity again;
        if ((code = fileops::identityOf(files, handle, again)) != ERROR_SUCCESS || again.size != now.size ||
            again.modified != now.modified) {
            if (marked) {
                UndoRecord asWas = std::move(undoing);
                asWas.state = UndoState::Prepared;
                asWas.latest = record.latest;
                std::string ignored;
                if (store.save(files, asWas, ignored)) {
                    asWas.state = UndoState::Complete;
                    store.seal(files, asWas, false, ignored);
                }
            }
            log.append(code != ERROR_SUCCESS ? failedReading(code)
                                             : "   Refused: the file changed while its undo record was being marked "
                                               "(another program had it). Nothing was changed.");
            return false;
        }
        if (marked && record.legacy) {
            std::string ignored;
            store.remove(files, record, ignored);  // now kept under the file's identity
            record.legacy = false;
        }
        record.state = UndoState::Undoing;
    }
    code = ERROR_SUCCESS;
    if (setLength) code = fileops::setLength(files, handle, record.originalLength);
    for (std::size_t r = 0; code == ERROR_SUCCESS && r < record.ranges.size(); ++r) {
        const UndoRange& range = record.ranges[r];
        if (current[r] == range.original) continue;
        // Only inside the file as it now stays: a forced undo never lengthens it.
        const std::uint64_t end = std::min<std::uint64_t>(lengthAfterUndo, range.offset + range.original.size());
        if (end > range.offset) code = fileops::writeAt(files, handle, range.offset, range.original.data(), end - range.offset);
    }
    if (code == ERROR_SUCCESS && !asBefore && !files.FlushFileBuffers(handle)) code = files.GetLastError();
    if (code != ERROR_SUCCESS) {
        target.close();
        log.append("   Failed writing the file. code is " + std::to_string(code));
        if (code == ERROR_LOCK_VIOLATION) {
            log.append("   Another program opened the file while undo held it; undo stopped before its next write.");
        }
        log.append("   The undo record is kept: undo again puts the bytes back.");
        return false;
    }
    if (asBefore) {
        log.append("   The file is already as it was before the change.");
    } else if (setLength || now.size == record.originalLength) {
        log.append("   Put back " + plural(recordedBytes, "byte", "bytes") + " in " +
                   plural(record.ranges.size(), "range", "ranges") + " and the length of " +
                   std::to_string(record.originalLength) + " bytes.");
    } else {
        log.append("   Put back " + plural(recordedBytes, "byte", "bytes") + " in " +
                   plural(record.ranges.size(), "range", "ranges") + "; the length stays " + std::to_string(now.size) +
                   " bytes (it was " + std::to_string(record.originalLength) +
                   " before the change): bytes the change did not add are never cut.");
    }
    // Removed while the file is still held, so no other command sees it put back with a
    // record still standing; a removal lost to a power loss finds the file as before.
    const bool removed = store.remove(files, record, problem);
    if (!target.close() && !asBefore) {
        log.append("   Failed writing the file. code is " + std::to_string(files.GetLastError()));
        return false;
    }
    if (!removed) {
        log.append("   " + problem + ".");
        return false;
    }
    log.append(" O.K.");
    return true;
}

namespace {

// The record kept for the open file; false when it has none (or cannot be looked at:
// the change itself says why).
bool recordThrough(HANDLE handle, const UndoStore& store, FileApi& files, UndoRecord& record, FileIdentity& identity) {
    std::string absolute;
    if (fileops::identityOf(files, handle, identity) != ERROR_SUCCESS ||
        fileops::finalPathOf(files, handle, absolute) != ERROR_SUCCESS) {
        return false;
    }
    std::string problem;
    return store.load(files, identity, absolute, record, problem) == UndoStore::Found::Yes;
}

// The same for the file at `path`, looked at with others allowed to read and write it.
bool recordFor(const std::string& path, const UndoStore& store, FileApi& files, UndoRecord& record,
               FileIdentity& identity) {
    DWORD code = 0;
    HANDLE handle = openDiskFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, code, files);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FileHandle file(files, handle);
    const bool found = recordThrough(handle, store, files, record, identity);
    file.close();  // only looked at
    return found;
}

RecordBefore beforeFrom(bool found, const UndoRecord& record, const FileIdentity& identity, const UndoStore& store) {
    RecordBefore before;
    if (!found) return before;
    if (record.state == UndoState::Complete) {
        before.complete = store.recordPath(identity);
    } else {
        before.interrupted = std::string("an earlier ") + (record.state == UndoState::Undoing ? "undo" : "change") +
                             " of this file was interrupted (its undo record " + store.recordPath(identity) +
                             " was never completed)";
    }
    return before;
}

}  // namespace

RecordBefore recordBefore(const std::string& path, const UndoStore& store, FileApi& files) {
    UndoRecord record;
    FileIdentity identity;
    const bool found = recordFor(path, store, files, record, identity);
    return beforeFrom(found, record, identity, store);
}

RecordBefore recordBefore(HANDLE held, const UndoStore& store, FileApi& files) {
    UndoRecord record;
    FileIdentity identity;
    const bool found = recordThrough(held, store, files, record, identity);
    return beforeFrom(found, record, identity, store);
}

std::string interruptedChange(const std::string& path, const UndoStore& store, FileApi& files) {
    return recordBefore(path, store, files).interrupted;
}

std::string completeRecordOf(const std::string& path, const UndoStore& store, FileApi& files) {
    return recordBefore(path, store, files).complete;
}

}  // namespace quellor
