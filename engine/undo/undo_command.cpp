#include "engine/undo/undo_command.h"

#include <algorithm>

#include "engine/files/file_probe.h"
#include "engine/files/file_ops.h"

namespace quellor {

namespace {

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Why the file is not in a state the record accounts for, or empty when it is.
std::string mismatch(const UndoRecord& record, const FileIdentity& now, const std::vector<ByteVector>& current) {
    if (record.state == UndoState::Complete) {
        if (now.size != record.latest.size) {
            return "its size is " + std::to_string(now.size) + " bytes, not " + std::to_string(record.latest.size);
        }
        if (now.modified != record.latest.modified) return "it was written to after the change";
    } else if (now.size != record.originalLength && now.size != record.lengthBefore && now.size != record.lengthAfter) {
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
        log.append("   Failed reading the file. code is " + std::to_string(code));
        return false;
    }
    UndoRecord record;
    std::string problem;
    switch (store.load(files, absolute, record, problem)) {
        case UndoStore::Found::No:
            log.append("   No undo record for this file in " + store.folder() + ".");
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
            log.append("   Failed reading the file. code is " + std::to_string(code));
            return false;
        }
        asBefore = asBefore && bytes == range.original;
        recordedBytes += range.original.size();
        current.push_back(std::move(bytes));
    }
    if (!asBefore && !force) {
        if (const std::string why = mismatch(record, now, current); !why.empty()) {
            log.append("   Refused: the file changed since its undo record was written (" + why +
                       "). Nothing was changed; undo --force puts the recorded bytes back anyway.");
            return false;
        }
    }

    // Marked first, so that undo interrupted here is still accepted when run again.
    if (!asBefore && record.state != UndoState::Undoing) {
        UndoRecord undoing = record;
        undoing.state = UndoState::Undoing;
        if (!store.save(files, undoing, problem)) {
            // The bytes are wanted back all the same; only a second, interrupted run would
            // then need --force.
            log.append("   The undo record cannot be marked (" + problem +
                       "); should this undo be stopped, undo --force finishes it.");
        }
    }
    code = ERROR_SUCCESS;
    if (now.size != record.originalLength) code = fileops::setLength(files, handle, record.originalLength);
    for (std::size_t r = 0; code == ERROR_SUCCESS && r < record.ranges.size(); ++r) {
        const UndoRange& range = record.ranges[r];
        if (current[r] != range.original) {
            code = fileops::writeAt(files, handle, range.offset, range.original.data(), range.original.size());
        }
    }
    if (code == ERROR_SUCCESS && !asBefore && !files.FlushFileBuffers(handle)) code = files.GetLastError();
    if (code == ERROR_SUCCESS && !target.close()) code = files.GetLastError();
    if (code != ERROR_SUCCESS) {
        log.append("   Failed writing the file. code is " + std::to_string(code));
        log.append("   The undo record is kept: undo again puts the bytes back.");
        return false;
    }
    if (asBefore) {
        log.append("   The file is already as it was before the change.");
    } else {
        log.append("   Put back " + plural(recordedBytes, "byte", "bytes") + " in " +
                   plural(record.ranges.size(), "range", "ranges") + " and the length of " +
                   std::to_string(record.originalLength) + " bytes.");
    }
    if (!store.remove(files, absolute, problem)) {
        log.append("   " + problem + ".");
        return false;
    }
    log.append(" O.K.");
    return true;
}

}  // namespace quellor
