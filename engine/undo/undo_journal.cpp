#include "engine/undo/undo_journal.h"

#include <algorithm>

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

UndoJournal::Outcome UndoJournal::prepare(HANDLE file, const FileIdentity& now, const std::string& absolutePath,
                                          const ChangePlan& plan, std::string& problem) {
    const std::string recordName = store_.recordPath(now);
    UndoRecord earlier;
    std::string loadProblem;
    switch (store_.load(files_, now, absolutePath, earlier, loadProblem)) {
        case UndoStore::Found::Unreadable:
            problem = loadProblem;
            return Outcome::Refused;
        case UndoStore::Found::OtherFile:
            // The record of a file that is gone (its number now this file's) is replaced;
            // one found by this name alone is left where it is.
            break;
        case UndoStore::Found::Yes:
            // A record is only added to while the file is exactly as its last change left
            // it; otherwise its bytes would put back someone else's change too.
            if (earlier.state != UndoState::Complete) {
                problem = "an earlier " + std::string(earlier.state == UndoState::Undoing ? "undo" : "change") +
                          " of this file was interrupted; its undo record " + recordName + " must be used (undo) first";
                return Outcome::Interrupted;
            }
            if (earlier.latest.size != now.size || earlier.latest.modified != now.modified) {
                problem = "the file changed since its undo record " + recordName +
                          " was written; undo --force (or removing the record) comes first";
                return Outcome::Refused;
            }
            earlier_ = std::move(earlier);
            break;
        case UndoStore::Found::No:
            break;
    }

    UndoRecord record;
    record.state = UndoState::Prepared;
    record.path = absolutePath;
    record.originalLength = earlier_ ? earlier_->originalLength : now.size;
    record.first = earlier_ ? earlier_->first : now;
    record.latest = now;
    record.lengthBefore = now.size;
    record.lengthAfter = std::max(now.size, plan.newLength.value_or(0));
    for (const PlannedWrite& write : plan.writes) record.lengthAfter = std::max(record.lengthAfter, write.offset + write.bytes.size());
    const std::vector<UndoRange> noRanges;
    const std::vector<ByteRun> runs = mergedRuns(plan, record.originalLength, earlier_ ? earlier_->ranges : noRanges);
    // A record undo could not load would make the change one that cannot be undone
    // (undo_record.h): refused before a byte is read into it.
    std::vector<std::uint64_t> lengths;
    for (const ByteRun& run : runs) lengths.push_back(run.end - run.offset);
    const std::uint64_t recordSize = undoRecordBodySize(absolutePath.size(), lengths);
    if (recordSize > kMaxRecordSize - kRecordSealRoom) {
        problem = "its undo record would be " + std::to_string(recordSize) + " bytes, more than undo reads (" +
                  std::to_string(kMaxRecordSize - kRecordSealRoom) + ")" +
                  (earlier_ ? ", with the file's earlier changes; undo them first" : "");
        earlier_.reset();
        return Outcome::Refused;
    }
    for (const ByteRun& run : runs) {
        UndoRange range;
        range.offset = run.offset;
        range.before.resize(static_cast<std::size_t>(run.end - run.offset));
        if (const DWORD code = fileops::readAt(files_, file, run.offset, range.before.data(), range.before.size());
            code != ERROR_SUCCESS) {
            problem = codeText("cannot read the bytes to keep", code);
            return Outcome::Refused;
        }
        range.original = range.before;
        range.after = range.before;
        if (earlier_) {
            // The file must hold what the earlier change left there, or the record lies.
            ByteVector recordedAfter = range.before;
            overlayRecorded(earlier_->ranges, run.offset, recordedAfter, &UndoRange::after);
            if (recordedAfter != range.before) {
                problem = "the file's bytes differ from those its undo record " + recordName +
                          " expects; undo (or removing the record) comes first";
                return Outcome::Refused;
            }
            overlayRecorded(earlier_->ranges, run.offset, range.original, &UndoRange::original);
        }
        overlayWrites(plan, run.offset, range.after);
        record.ranges.push_back(std::move(range));
    }
    // Where the file system keeps an identity of its own, the record is found by it after
    // the medium comes back as another device; without one (or not told) it is found by
    // its bytes, as before.
    if (fileops::fileSystemOf(files_, file, record.fileSystem) != ERROR_SUCCESS) record.fileSystem = 0;
    if (!store_.save(files_, record, problem)) {
        // The rename may have happened before a later step failed: the earlier record
        // goes back as it was (the file is untouched), or the new one goes.
        std::string ignored;
        if (earlier_ && store_.save(files_, *earlier_, ignored)) {
            earlier_->state = UndoState::Complete;
            store_.seal(files_, *earlier_, false, ignored);
        }
        else if (!earlier_) store_.remove(files_, record, ignored);
        return Outcome::Refused;
    }
    record_ = std::move(record);
    saved_ = true;
    if (earlier_ && earlier_->legacy) {
        std::string ignored;
        store_.remove(files_, *earlier_, ignored);  // its bytes live on in the new record
    }
    return Outcome::Prepared;
}

bool UndoJournal::complete(const FileIdentity& after, std::string& problem) {
    // In place: a copy would hold every recorded byte again.
    const FileIdentity prepared = record_.latest;
    record_.state = UndoState::Complete;
    record_.latest = after;
    if (store_.seal(files_, record_, false, problem)) return true;
    record_.state = UndoState::Prepared;
    record_.latest = prepared;
    return false;
}

bool UndoJournal::discard(const FileIdentity& now, std::string& problem) {
    if (!saved_) return true;
    if (!earlier_) {
        if (!store_.remove(files_, record_, problem)) return false;
        saved_ = false;
        return true;
    }
    // The earlier record again, dated anew: putting the bytes back wrote to the file.
    UndoRecord again = *earlier_;
    again.state = UndoState::Prepared;
    again.latest = now;
    again.legacy = false;
    if (!store_.save(files_, again, problem)) return false;
    again.state = UndoState::Complete;
    if (!store_.seal(files_, again, false, problem)) return false;
    record_ = std::move(again);
    saved_ = false;  // the record is the earlier change's again, none of this one's
    return true;
}

}  // namespace quellor
