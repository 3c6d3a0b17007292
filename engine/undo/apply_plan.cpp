// The one piece of code that changes a user's file. Every change (the window's Copy,
// copy, repair, rescue) is a ChangePlan applied here, and these rules hold for each;
// the README, the manual and docs/undo-record.md cite them by these numbers, and so do
// the tests.
//
// (1) The file is held exclusively by its command from the first read the plan is made
//     from to the last flush, and let go only after its record is marked complete: no
//     other program (and no other command) changes it in between, or sees the change
//     half recorded. Where the hold can be broken (on Linux a write lease, which
//     another program's open breaks and the kernel ends after the lease break time),
//     every write asks whether it still stands, and the file is looked at again after
//     the record's flushes, the longest pause; a change that finds another program got
//     in stops before its next write, the file as before (or torn, with its record).
// (2) A refused change changes nothing: every check (the plan fits the file, the file is
//     still the length and holds the bytes it was planned from, the change is within
//     the limit of rule 8, a record can be kept, no earlier change of the file was left
//     unfinished) comes before the first byte.
// (3) The undo record is durable (flushed, its folder entry too) before the first byte
//     of the file changes.
// (4) The file is flushed before its record is marked complete and before success is
//     reported. Marking it complete needs no flush: a prepared record over a file that
//     holds the new bytes is one undo already understands. So a change with a record
//     costs three flushes: the record, its folder entry, the file.
// (5) A record is never applied to another file: records are found by the file's
//     identity (volume and file index) and undo refuses one that names another. Where
//     the volume number did not survive (a card attached again as another device), undo
//     finds the record by the file system's own serial and the file's index where both
//     stay; where neither does (FAT, exFAT), by the bytes its change wrote, only for a
//     file of the record's name while its own file is gone from its path, and says so
//     (undo_store.h).
// (6) A step that fails puts back what the change wrote (as far as each write reported
//     it wrote), and the length, and flushes them; what cannot be put back is reported,
//     and the record, kept, puts it back.
// (7) Nothing is allocated between the record and the last flush: the bytes to write
//     are copied first. Memory that runs out before leaves the file as before with no
//     record of a change that never was; after the flush, the change and its record
//     stand.
// (8) One limit for every change, tied to what undo can load: a change writes at most
//     kMaxChangeBytes, and its record (with the file's earlier changes) stays within
//     kMaxRecordSize (undo_record.h), so every change that applies can be undone.
//
// The states of a record: none -> prepared (rule 3) -> complete (rule 4), or back to
// none (or the earlier record) when a failed change was put back whole (rule 6). Undo
// goes complete -> undoing -> none (undo_command.cpp).
#include "engine/undo/apply_plan.h"

#include <algorithm>
#include <new>

#include "engine/files/file_ops.h"
#include "engine/undo/undo_journal.h"

namespace quellor {

namespace {

// Why a plan cannot be applied to a file of `size` bytes, or empty.
std::string misfit(const ChangePlan& plan, std::uint64_t size) {
    if (plan.plannedLength && *plan.plannedLength != size) {
        return "the file's length changed since it was read (from " + std::to_string(*plan.plannedLength) + " to " +
               std::to_string(size) + " bytes)";
    }
    const std::uint64_t length = plan.newLength.value_or(size);
    if (length < size) {
        return "the plan would shorten the file from " + std::to_string(size) + " to " + std::to_string(length) + " bytes";
    }
    for (const PlannedWrite& write : plan.writes) {
        if (write.offset > length || write.bytes.size() > length - write.offset) {
            return "the write of " + write.field + " (" + std::to_string(write.bytes.size()) + " bytes at " +
                   std::to_string(write.offset) + ") lies past the end of the file";
        }
        if (!write.expected.empty() && write.expected.size() != write.bytes.size()) {
            return "the write of " + write.field + " expects " + std::to_string(write.expected.size()) + " bytes for " +
                   std::to_string(write.bytes.size());
        }
    }
    // Rule 8: one limit for every change, so that its record stays one undo can load.
    std::uint64_t total = 0;
    for (const ByteRun& run : mergedRuns(plan, ~std::uint64_t{0}, {})) total += run.end - run.offset;
    if (total > kMaxChangeBytes) {
        return "the change would write " + std::to_string(total) + " bytes, more than the " +
               std::to_string(kMaxChangeBytes) + " one change may write (so that its undo record stays one undo can read)";
    }
    return {};
}

// The file's own bytes under the plan's writes, run by run: what a failure puts back,
// and (with the writes laid over them in order) what each write expects to find.
class KeptBytes {
public:
    DWORD read(FileApi& files, HANDLE file, const ChangePlan& plan, std::uint64_t size) {
        for (const ByteRun& run : mergedRuns(plan, size, {})) {
            Run kept{run.offset, ByteVector(static_cast<std::size_t>(run.end - run.offset))};
            if (const DWORD code = fileops::readAt(files, file, kept.offset, kept.bytes.data(), kept.bytes.size());
                code != ERROR_SUCCESS) {
                return code;
            }
            runs_.push_back(std::move(kept));
        }
        return ERROR_SUCCESS;
    }

    // The first write whose expected bytes the file does not hold, or nullptr. The file
    // is taken as the plan's earlier writes leave it; bytes past the end hold nothing to
    // compare (the planned length already says the end has not moved).
    const PlannedWrite* firstMismatch(const ChangePlan& plan) const {
        std::vector<Run> view = runs_;
        for (const PlannedWrite& write : plan.writes) {
            if (!write.expected.empty()) {
                for (const Run& run : view) {
                    const std::uint64_t from = std::max(run.offset, write.offset);
                    const std::uint64_t to = std::min(run.offset + run.bytes.size(), write.offset + write.bytes.size());
                    if (from < to && !std::equal(run.bytes.begin() + static_cast<std::ptrdiff_t>(from - run.offset),
                                                 run.bytes.begin() + static_cast<std::ptrdiff_t>(to - run.offset),
                                                 write.expected.begin() + static_cast<std::ptrdiff_t>(from - write.offset))) {
                        return &write;
                    }
                }
            }
            for (Run& run : view) {
                ChangePlan one;
                one.writes.push_back(write);
                overlayWrites(one, run.offset, run.bytes);
            }
        }
        return nullptr;
    }

    // Writes back the file's own bytes over [from, to). ERROR_SUCCESS or the code.
    DWORD putBack(FileApi& files, HANDLE file, std::uint64_t from, std::uint64_t to) const {
        for (const Run& run : runs_) {
            const std::uint64_t a = std::max(from, run.offset);
            const std::uint64_t b = std::min(to, run.offset + run.bytes.size());
            if (a >= b) continue;
            if (const DWORD code = fileops::writeAt(files, file, a, run.bytes.data() + (a - run.offset), b - a);
                code != ERROR_SUCCESS) {
                return code;
            }
        }
        return ERROR_SUCCESS;
    }

private:
    struct Run {
        std::uint64_t offset;
        ByteVector bytes;
    };
    std::vector<Run> runs_;
};

// What the plan writes, byte by byte as its writes leave them, in runs of at most a
// request each: every byte is written once, with its final value, so a change stopped
// part way leaves each byte as it was or as it will be (an earlier write's value that a
// later one replaces never reaches the file), which is what an unfinished record allows.
struct Piece {
    std::uint64_t offset;
    ByteVector bytes;
};

std::vector<Piece> finalPieces(const ChangePlan& plan) {
    constexpr std::uint64_t kMaxRequest = std::uint64_t{1} << 30;
    std::vector<Piece> pieces;
    for (const ByteRun& run : mergedRuns(plan, ~std::uint64_t{0}, {})) {
        for (std::uint64_t at = run.offset; at < run.end; at += kMaxRequest) {
            Piece piece{at, ByteVector(static_cast<std::size_t>(std::min(kMaxRequest, run.end - at)))};
            overlayWrites(plan, piece.offset, piece.bytes);
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

// One request per piece, so that a write the system cut short is seen as such (and put
// back only as far as it went) rather than continued blind.
DWORD writeOnce(FileApi& files, HANDLE file, const Piece& piece, DWORD& written) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(piece.offset);
    at.OffsetHigh = static_cast<DWORD>(piece.offset >> 32);
    written = 0;
    const auto count = static_cast<DWORD>(piece.bytes.size());
    if (!files.WriteFile(file, piece.bytes.data(), count, &written, &at)) {
        written = std::min(written, count);
        return files.GetLastError();
    }
    return ERROR_SUCCESS;
}

}  // namespace

namespace {

// The steps of one apply, as far as its catch of an allocation failure must know them.
enum class Reached { Checking, Recorded, Writing, PutBack, Torn, Written };

ApplyResult applySteps(FileApi& files, HANDLE file, const ChangePlan& plan, const ApplyOptions& options,
                       UndoJournal& journal, FileIdentity& before, Reached& reached) {
    ApplyResult result;
    auto refuse = [&](const std::string& why) {
        result.status = ApplyStatus::Refused;
        result.refusal = why;
        return result;
    };
    auto readFailed = [&](DWORD code) {
        result.status = ApplyStatus::Refused;
        result.readFailed = true;
        result.code = code;
        return result;
    };

    // Rule 2: every check first; rule 7: every byte the change writes copied, so that
    // nothing is allocated between the record and the last write.
    if (const DWORD code = fileops::identityOf(files, file, before); code != ERROR_SUCCESS) return readFailed(code);
    if (const std::string why = misfit(plan, before.size); !why.empty()) return refuse(why);
    KeptBytes kept;
    if (const DWORD code = kept.read(files, file, plan, before.size); code != ERROR_SUCCESS) return readFailed(code);
    if (const PlannedWrite* changed = kept.firstMismatch(plan)) {
        return refuse("the file changed since it was read (" + changed->field + " at " + std::to_string(changed->offset) + ")");
    }
    const std::vector<Piece> pieces = finalPieces(plan);

    // Rule 3: the record, durable, before the first byte.
    if (options.undo != nullptr) {
        std::string absolute, problem;
        UndoJournal::Outcome outcome = UndoJournal::Outcome::Refused;
        if (const DWORD code = fileops::finalPathOf(files, file, absolute); code != ERROR_SUCCESS) {
            problem = "cannot find the file's full path: code is " + std::to_string(code);
        } else {
            outcome = journal.prepare(file, before, absolute, plan, problem);
        }
        if (outcome == UndoJournal::Outcome::Interrupted) {
            result.interrupted = true;
            return refuse(problem);
        }
        if (outcome == UndoJournal::Outcome::Refused) {
            result.recordProblem = problem;
            if (options.recordRequired) {
                result.recordRefused = true;
                return refuse(problem);
            }
        } else {
            result.recorded = true;
            reached = Reached::Recorded;
            // Rule 1: the record's flushes are the pause a slow medium makes longest;
            // had another program got at the file meanwhile (its hold broken), it would
            // show here, and the change stops before its first byte.
            FileIdentity again;
            const DWORD look = fileops::identityOf(files, file, again);
            if (look != ERROR_SUCCESS || again.size != before.size || again.modified != before.modified) {
                const std::string why =
                    look != ERROR_SUCCESS ? "cannot look at the file again: code is " + std::to_string(look)
                                          : "the file changed while its undo record was written (another program had it)";
                // The earlier record (if any) goes back dated as before the pause: the file
                // is not as its change left it any more, and undo must see that.
                std::string ignored;
                if (journal.discard(before, ignored)) {
                    result.recorded = false;
                } else {
                    result.notes.push_back("the undo record " + journal.recordPath() + " stays; undo checks the file against it");
                }
                return refuse(why);
            }
        }
    }

    // Every step from here changes the file; on a failure (rule 6) its own bytes go back
    // over what each write reported it changed.
    reached = Reached::Writing;
    const std::uint64_t length = std::max(before.size, plan.newLength.value_or(before.size));
    bool grown = false;
    DWORD code = ERROR_SUCCESS;
    if (length > before.size) {
        code = fileops::setLength(files, file, length);
        // A hold found broken is told before anything is done (rule 1).
        grown = code != ERROR_LOCK_VIOLATION;
    }
    std::size_t done = 0;  // pieces whole
    DWORD partial = 0;     // bytes of the piece after them
    for (; code == ERROR_SUCCESS && done < pieces.size(); ++done) {
        code = writeOnce(files, file, pieces[done], partial);
        if (code == ERROR_SUCCESS && partial < pieces[done].bytes.size()) {
            result.shortWrite = partial;
            code = ERROR_WRITE_FAULT;
        }
        if (code != ERROR_SUCCESS) break;
    }
    if (code == ERROR_SUCCESS && result.recorded) {
        // Dated by this handle: Windows would set the time again when it closes.
        FILETIME now{};
        files.GetSystemTimeAsFileTime(&now);
        if (!files.SetFileTime(file, nullptr, nullptr, &now)) code = files.GetLastError();
    }
    if (code == ERROR_SUCCESS && !files.FlushFileBuffers(file)) code = files.GetLastError();  // rule 4

    if (code != ERROR_SUCCESS) {
        result.code = code;
        DWORD restore = ERROR_SUCCESS;
        for (std::size_t i = 0; restore == ERROR_SUCCESS && i <= done && i < pieces.size(); ++i) {
            const std::uint64_t reach = i < done ? pieces[i].bytes.size() : partial;
            if (reach > 0) restore = kept.putBack(files, file, pieces[i].offset, pieces[i].offset + reach);
        }
        if (restore == ERROR_SUCCESS && grown) restore = fileops::setLength(files, file, before.size);
        const bool anything = grown || done > 0 || partial > 0 || result.recorded;
        if (restore == ERROR_SUCCESS && anything && !files.FlushFileBuffers(file)) restore = files.GetLastError();
        reached = restore == ERROR_SUCCESS ? Reached::PutBack : Reached::Torn;
        if (restore != ERROR_SUCCESS) {
            result.status = ApplyStatus::Torn;
            result.restoreCode = restore;
            if (result.recorded) result.notes.push_back("the undo record " + journal.recordPath() + " is kept: undo puts the bytes back");
            return result;
        }
        result.status = ApplyStatus::Failed;
        if (result.recorded) {
            FileIdentity now;
            std::string problem;
            const DWORD look = fileops::identityOf(files, file, now);
            if (look != ERROR_SUCCESS) problem = "cannot look at the file: code is " + std::to_string(look);
            if (look != ERROR_SUCCESS || !journal.discard(now, problem)) {
                result.notes.push_back("the undo record could not be taken back (" + problem +
                                       "); undo finds the file as before");
            }
        }
        result.recorded = false;
        return result;
    }

    reached = Reached::Written;
    result.status = ApplyStatus::Applied;
    if (result.recorded) {
        FileIdentity after;
        std::string problem;
        const DWORD look = fileops::identityOf(files, file, after);
        if (look != ERROR_SUCCESS) problem = "cannot look at the file: code is " + std::to_string(look);
        if (look != ERROR_SUCCESS || !journal.complete(after, problem)) {
            result.notes.push_back("the undo record " + journal.recordPath() + " stays marked unfinished (" + problem +
                                   "); undo still puts the bytes back");
        }
    }
    return result;
}

}  // namespace

ApplyResult applyPlan(FileApi& files, HANDLE file, const ChangePlan& plan, const ApplyOptions& options) {
    const UndoStore none("");
    UndoJournal journal(files, options.undo != nullptr ? *options.undo : none);
    FileIdentity before;
    Reached reached = Reached::Checking;
    try {
        return applySteps(files, file, plan, options, journal, before, reached);
    } catch (const std::bad_alloc&) {
        // Rule 7: the bytes were copied before the record, and nothing is allocated
        // while the file is being written, so memory runs out only before the first
        // byte or after the last flush. Before: the record (if made) goes, the file
        // as it was; after: the change stands and its record, prepared or complete,
        // undoes it.
        ApplyResult result;
        result.code = ERROR_NOT_ENOUGH_MEMORY;
        switch (reached) {
            case Reached::Written:
                result.status = ApplyStatus::Applied;
                result.recorded = journal.prepared();
                try {
                    result.notes.push_back("the undo record may stay marked unfinished (there was not enough memory "
                                           "to mark it); undo still puts the bytes back");
                } catch (const std::bad_alloc&) {
                }
                return result;
            case Reached::Writing:  // nothing there allocates; were it to, the record stays
            case Reached::Torn:
                result.status = ApplyStatus::Torn;
                result.restoreCode = ERROR_NOT_ENOUGH_MEMORY;
                result.recorded = journal.prepared();
                return result;
            case Reached::PutBack:
                result.status = ApplyStatus::Failed;
                break;
            case Reached::Checking:
            case Reached::Recorded:
                result.status = ApplyStatus::Refused;
                result.refusal = "there is not enough memory for the change";
                break;
        }
        if (journal.prepared()) {
            try {
                std::string ignored;
                FileIdentity now = before;  // untouched, unless its bytes were put back
                if ((reached == Reached::PutBack && fileops::identityOf(files, file, now) != ERROR_SUCCESS) ||
                    !journal.discard(now, ignored)) {
                    result.notes.push_back("the undo record stays; undo finds the file as before");
                }
            } catch (const std::bad_alloc&) {
                // Left prepared over a file as before: undo finds it so.
            }
        }
        return result;
    }
}

std::vector<std::string> applyFailureLines(const ApplyResult& result, const char* copied, const char* what) {
    std::vector<std::string> lines;
    switch (result.status) {
        case ApplyStatus::Applied:
            break;
        case ApplyStatus::Refused:
            if (result.readFailed) lines.push_back("   Failed reading the file. code is " + std::to_string(result.code));
            else if (result.recordRefused) lines.push_back("   No undo record: " + result.refusal + ". Nothing was changed.");
            else lines.push_back("   Refused: " + result.refusal + ". Nothing was changed.");
            break;
        case ApplyStatus::Failed:
        case ApplyStatus::Torn:
            lines.push_back(result.shortWrite
                                ? "   Failed writing the file. only " + std::to_string(*result.shortWrite) + " bytes " + copied + "."
                                : "   Failed writing the file. code is " + std::to_string(result.code));
            if (result.code == ERROR_LOCK_VIOLATION) {
                lines.push_back("   Another program opened the file while this change held it; the change stopped "
                                "before its next write.");
            }
            if (result.status == ApplyStatus::Torn) {
                lines.push_back(std::string("   Could not restore the original ") + what + ": code is " +
                                std::to_string(result.restoreCode) + ".");
            }
            break;
    }
    return lines;
}

}  // namespace quellor
