#ifndef QUELLOR_ENGINE_HEADER_COMMANDS_H
#define QUELLOR_ENGINE_HEADER_COMMANDS_H

#include <cstdint>
#include <string>

#include "engine/activity_log.h"
#include "engine/files/file_api.h"
#include "engine/files/file_probe.h"
#include "engine/leading_block.h"
#include "engine/undo/apply_plan.h"
#include "engine/undo/change_plan.h"

namespace quellor {

// The longest header a Copy transplants. Headers longer than the leading block are
// common (writers reserve index space inside the header list), so they are read from
// the source beyond the block, up to this bound.
inline constexpr std::int32_t kMaxHeaderLength = 1024 * 1024;

// The Read command: "Reading" line, then the summary or one failure line.
// Returns true when the summary was printed.
bool runReadCommand(const std::string& path, SummaryWording wording, ActivityLog& log,
                    FileApi& files = systemFileApi());

// What a Copy keeps beside its lines. The window's Copy keeps no record (the defaults).
struct CopyOptions {
    const UndoStore* undo = nullptr;  // the target's undo record goes here
    // Without a record the Copy writes nothing (true) or goes on (false).
    bool recordRequired = false;
    ActivityLog* notes = nullptr;  // hears of the record: quellor-cli prints it on standard error
};

// One Copy, step by step, for the commands that add to it (copy --repair, rescue): read
// both files and log as the Copy command does, let the caller add to the plan (with both
// files still held), apply it, then close the target and the source.
class HeaderCopy {
public:
    HeaderCopy(FileApi& files, ActivityLog& log) : files_(files), log_(log) {}

    // Logs "Copying from", each file's "Reading" line and summary, and the warning, then
    // plans the header's write. The files are opened here, or taken as held already by
    // the caller (`target`, `source` open). false after the failure line: nothing was
    // written and both files are closed, the target first.
    bool read(const std::string& targetPath, const std::string& sourcePath, FileHandle target = {},
              FileHandle source = {});

    HANDLE target() const { return target_.get(); }
    HANDLE source() const { return source_.get(); }
    // The source's header bytes, as they will be written at offset 0.
    const ByteVector& header() const { return plan_.writes.front().bytes; }
    // The header's write; writes planned over it may be added.
    ChangePlan& plan() { return plan_; }

    // Applies the plan (with a record in options.undo, if given) and logs the failure
    // lines, or nothing on success; then closes the target, then the source, and logs
    // " O.K." when the change is on the medium and the target released. Returns that.
    bool finish(const CopyOptions& options);
    // Closes the target, then the source, writing nothing.
    void abandon() { closeBoth(); }
    const ApplyResult& applied() const { return applied_; }

    // For a command that copies one source into several targets and holds it for all:
    // from read on, the copy closes its target only, on every path, and the source is
    // the caller's to take back (takeSource) once the copy is done or failed.
    void keepSource() { keepSource_ = true; }
    FileHandle takeSource() { return std::move(source_); }

private:
    void closeBoth();

    FileApi& files_;
    ActivityLog& log_;
    FileHandle target_, source_;
    ChangePlan plan_;
    ApplyResult applied_;
    std::string targetPath_;
    bool keepSource_ = false;
};

// The Copy command: writes the source's first headerLength bytes over the start of the
// target, in place, logging every step. Returns true when it logged " O.K.".
bool runCopyCommand(const std::string& targetPath, const std::string& sourcePath, ActivityLog& log,
                    FileApi& files = systemFileApi(), const CopyOptions& options = {});

// The same with both files held by the command already (open as openExclusive opens
// them), with the same lines: the target is closed at the end, the source is left open
// in `source` for the command's next copy.
bool runCopyCommand(const std::string& targetPath, const std::string& sourcePath, FileHandle target,
                    FileHandle& source, ActivityLog& log, FileApi& files, const CopyOptions& options);

}  // namespace quellor

#endif
