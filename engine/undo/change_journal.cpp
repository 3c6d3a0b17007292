#include "engine/undo/change_journal.h"

#include <algorithm>

#include "engine/files/file_probe.h"
#include "engine/files/file_ops.h"

namespace quellor {

namespace {

std::string codeText(const std::string& what, DWORD code) { return what + ": code is " + std::to_string(code); }

// The earlier record's bytes of [at, at + bytes.size()), where it has them.
void overlayRecorded(const std::vector<UndoRange>& ranges, std::uint64_t at, ByteVector& bytes,
                     ByteVector UndoRange::*which) {
    const std::uint64_t end = at + bytes.size();
    for (const UndoRange& range : ranges) {
        const ByteVector& source = range.*which;
        const std::uint64_t from = std::max(at, range.offset);
        const std::uint64_t to = std::min(end, range.offset + source.size());
        if (from >= to) continue;
        std::copy(source.begin() + static_cast<std::ptrdiff_t>(from - range.offset),
                  source.begin() + static_cast<std::ptrdiff_t>(to - range.offset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(from - at));
    }
}

}  // namespace

bool ChangeJournal::prepare(HANDLE file, const ChangePlan& plan, std::string& problem) {
    FileIdentity now;
    std::string path;
    if (const DWORD code = fileops::identityOf(files_, file, now); code != ERROR_SUCCESS) {
        problem = codeText("cannot look at the file", code);
        return false;
    }
    if (const DWORD code = fileops::finalPathOf(files_, file, path); code != ERROR_SUCCESS) {
        problem = codeText("cannot find the file's full path", code);
        return false;
    }
    filePath_ = path;
    recordPath_ = store_.recordPath(path);

    UndoRecord earlier;
    std::string loadProblem;
    switch (store_.load(files_, path, earlier, loadProblem)) {
        case UndoStore::Found::Unreadable:
            problem = loadProblem;
            return false;
        case UndoStore::Found::Yes:
            // A record is only added to while the file is exactly as its last change left
            // it; otherwise its bytes would put back someone else's change too.
            if (earlier.state != UndoState::Complete) {
                problem = "an earlier change of this file was interrupted; its undo record " + recordPath_ +
                          " must be used (undo) first";
                return false;
            }
            if (earlier.latest.size != now.size || earlier.latest.modified != now.modified) {
                problem = "the file changed since its undo record " + recordPath_ +
                          " was written; undo --force or removing the record comes first";
                return false;
            }
            earlier_ = std::move(earlier);
            break;
        case UndoStore::Found::No:
            break;
    }

    UndoRecord record;
    record.state = UndoState::Prepared;
    record.path = path;
    record.originalLength = earlier_ ? earlier_->originalLength : now.size;
    record.first = earlier_ ? earlier_->first : now;
    record.latest = now;
    record.lengthBefore = now.size;
    record.lengthAfter = std::max(now.size, plan.newLength.value_or(0));
    for (const PlannedWrite& write : plan.writes) record.lengthAfter = std::max(record.lengthAfter, write.offset + write.bytes.size());
    const std::vector<UndoRange> noRanges;
    for (const ByteRun& run : mergedRuns(plan, record.originalLength, earlier_ ? earlier_->ranges : noRanges)) {
        UndoRange range;
        range.offset = run.offset;
        range.before.resize(static_cast<std::size_t>(run.end - run.offset));
        if (const DWORD code = fileops::readAt(files_, file, run.offset, range.before.data(), range.before.size());
            code != ERROR_SUCCESS) {
            problem = codeText("cannot read the bytes to keep", code);
            return false;
        }
        range.original = range.before;
        range.after = range.before;
        if (earlier_) {
            // The file must hold what the earlier change left there, or the record lies.
            ByteVector recordedAfter = range.before;
            overlayRecorded(earlier_->ranges, run.offset, recordedAfter, &UndoRange::after);
            if (recordedAfter != range.before) {
                problem = "the file's bytes differ from those its undo record " + recordPath_ +
                          " expects; undo --force or removing the record comes first";
                return false;
            }
            overlayRecorded(earlier_->ranges, run.offset, range.original, &UndoRange::original);
        }
        overlayWrites(plan, run.offset, range.after);
        record.ranges.push_back(std::move(range));
    }
    if (!store_.save(files_, record, problem)) {
        // The rename may have happened before a later step failed: the earlier record
        // goes back as it was (the file is untouched), or the new one goes.
        std::string ignored;
        if (earlier_) store_.save(files_, *earlier_, ignored);
        else store_.remove(files_, filePath_, ignored);
        return false;
    }
    record_ = std::move(record);
    return true;
}

bool ChangeJournal::settle(const std::string& path, UndoRecord settled, std::string& problem) {
    HANDLE handle = files_.CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem = codeText("cannot look at the file again", files_.GetLastError());
        return false;
    }
    FileHandle file(files_, handle);
    // The time is read only now: Windows settles a file's last-write time when the
    // handle that wrote it closes.
    FileIdentity now;
    if (const DWORD code = fileops::identityOf(files_, handle, now); code != ERROR_SUCCESS) {
        problem = codeText("cannot look at the file again", code);
        return false;
    }
    if (now.volume != record_.latest.volume || now.index != record_.latest.index || now.size != settled.lengthAfter) {
        problem = "another file took its name meanwhile";
        return false;
    }
    for (const UndoRange& range : settled.ranges) {
        ByteVector bytes(range.after.size());
        if (const DWORD code = fileops::readAt(files_, handle, range.offset, bytes.data(), bytes.size());
            code != ERROR_SUCCESS) {
            problem = codeText("cannot read the file back", code);
            return false;
        }
        if (bytes != range.after) {
            problem = "its bytes changed meanwhile";
            return false;
        }
    }
    file.close();  // only read
    settled.state = UndoState::Complete;
    settled.latest = now;
    if (!store_.save(files_, settled, problem)) return false;
    record_ = std::move(settled);
    return true;
}

bool ChangeJournal::complete(const std::string& path, std::string& problem) { return settle(path, record_, problem); }

bool ChangeJournal::discard(const std::string& path, std::string& problem) {
    // The earlier record again, dated anew: putting the bytes back wrote to the file.
    if (earlier_) return settle(path, *earlier_, problem);
    return filePath_.empty() || store_.remove(files_, filePath_, problem);
}

}  // namespace quellor
