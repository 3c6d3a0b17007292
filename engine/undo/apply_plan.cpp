#include "engine/undo/apply_plan.h"

#include <algorithm>
#include <limits>

#include "engine/files/file_probe.h"
#include "engine/undo/change_journal.h"
#include "engine/files/file_ops.h"

namespace quellor {

namespace {

std::string failedLine(DWORD code) { return "   Failed writing the file. code is " + std::to_string(code); }

// Why a plan cannot be applied to a file of `size` bytes, or empty.
std::string misfit(const ChangePlan& plan, std::uint64_t size) {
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
    return {};
}

struct KeptBytes {
    std::uint64_t offset;
    ByteVector bytes;
};

}  // namespace

ApplyResult applyPlan(FileApi& files, const std::string& path, const ChangePlan& plan, const UndoStore* undo) {
    ApplyResult result;
    auto refuse = [&](const std::string& line, DWORD code = ERROR_SUCCESS) {
        result.status = ApplyStatus::Refused;
        result.code = code;
        result.lines.push_back(line);
        return result;
    };

    DWORD openError = 0;
    HANDLE handle = openExclusive(path, openError, files);
    if (handle == INVALID_HANDLE_VALUE) return refuse("   Failed opening the file. code is " + std::to_string(openError), openError);
    FileHandle target(files, handle);

    FileIdentity before;
    if (const DWORD code = fileops::identityOf(files, handle, before); code != ERROR_SUCCESS) {
        return refuse("   Failed reading the file. code is " + std::to_string(code), code);
    }
    if (const std::string why = misfit(plan, before.size); !why.empty()) {
        return refuse("   Refused: " + why + ". Nothing was changed.");
    }

    // The file's own bytes under every write, to put back should a step fail.
    std::vector<KeptBytes> kept;
    for (const ByteRun& run : mergedRuns(plan, before.size, {})) {
        KeptBytes k{run.offset, ByteVector(static_cast<std::size_t>(run.end - run.offset))};
        if (const DWORD code = fileops::readAt(files, handle, k.offset, k.bytes.data(), k.bytes.size());
            code != ERROR_SUCCESS) {
            return refuse("   Failed reading the file. code is " + std::to_string(code), code);
        }
        kept.push_back(std::move(k));
    }
    for (const PlannedWrite& write : plan.writes) {
        if (write.expected.empty()) continue;
        for (const KeptBytes& k : kept) {
            const std::uint64_t from = std::max(k.offset, write.offset);
            const std::uint64_t to = std::min(k.offset + k.bytes.size(), write.offset + write.bytes.size());
            if (from < to && !std::equal(k.bytes.begin() + static_cast<std::ptrdiff_t>(from - k.offset),
                                         k.bytes.begin() + static_cast<std::ptrdiff_t>(to - k.offset),
                                         write.expected.begin() + static_cast<std::ptrdiff_t>(from - write.offset))) {
                return refuse("   Refused: the file changed since it was read (" + write.field + " at " +
                              std::to_string(write.offset) + "). Nothing was changed.");
            }
        }
    }

    const UndoStore none("");
    ChangeJournal journal(files, undo != nullptr ? *undo : none);
    if (undo != nullptr) {
        std::string problem;
        if (!journal.prepare(handle, plan, problem)) {
            result.recordRefused = true;
            return refuse("   No undo record: " + problem + ". Nothing was changed.");
        }
        result.recorded = true;
    }

    // Every step from here changes the file; on a failure its own bytes go back.
    const std::uint64_t length = std::max(before.size, plan.newLength.value_or(before.size));
    bool grown = false;
    DWORD code = ERROR_SUCCESS;
    if (length > before.size) {
        code = fileops::setLength(files, handle, length);
        grown = true;
    }
    for (std::size_t i = 0; code == ERROR_SUCCESS && i < plan.writes.size(); ++i) {
        const PlannedWrite& write = plan.writes[i];
        code = fileops::writeAt(files, handle, write.offset, write.bytes.data(), write.bytes.size());
    }
    if (code == ERROR_SUCCESS && !files.FlushFileBuffers(handle)) code = files.GetLastError();

    if (code != ERROR_SUCCESS) {
        DWORD restoreCode = ERROR_SUCCESS;
        for (const KeptBytes& k : kept) {
            if (restoreCode == ERROR_SUCCESS) restoreCode = fileops::writeAt(files, handle, k.offset, k.bytes.data(), k.bytes.size());
        }
        if (restoreCode == ERROR_SUCCESS && grown) restoreCode = fileops::setLength(files, handle, before.size);
        if (restoreCode == ERROR_SUCCESS && !files.FlushFileBuffers(handle)) restoreCode = files.GetLastError();
        target.close();
        result.code = code;
        result.lines.push_back(failedLine(code));
        if (restoreCode != ERROR_SUCCESS) {
            result.status = ApplyStatus::Torn;
            result.lines.push_back("   Could not restore the original bytes: code is " + std::to_string(restoreCode) + ".");
            if (result.recorded) result.lines.push_back("   The undo record " + journal.recordPath() + " is kept: undo puts the bytes back.");
            return result;
        }
        result.status = ApplyStatus::Failed;
        std::string problem;
        if (result.recorded && !journal.discard(path, problem)) {
            result.lines.push_back("   The undo record could not be taken back (" + problem + "); undo finds the file as before.");
        }
        result.recorded = false;
        return result;
    }

    // The change is on the medium; a failing close can no longer be put right here.
    if (!target.close()) {
        result.status = ApplyStatus::Torn;
        result.code = files.GetLastError();
        result.lines.push_back(failedLine(result.code));
        if (result.recorded) result.lines.push_back("   The undo record " + journal.recordPath() + " is kept: undo puts the bytes back.");
        return result;
    }
    result.status = ApplyStatus::Applied;
    if (result.recorded) {
        std::string problem;
        if (!journal.complete(path, problem)) {
            result.lines.push_back("   The undo record " + journal.recordPath() + " stays marked unfinished (" + problem +
                                   "); undo still puts the bytes back.");
        }
    }
    return result;
}

}  // namespace quellor
