#include "engine/header_commands.h"

#include <vector>

namespace quellor {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

void logOutOfRange(std::int32_t headerLength, ActivityLog& log) {
    log.append("   Failed writing the file. header length " + std::to_string(headerLength) + " is out of range.");
}

// Reads `count` bytes at the file pointer into `into`. Returns false after logging why
// not; a short count is told from the start of the header, like the summary's length.
bool readRest(HANDLE file, std::uint8_t* into, DWORD count, ActivityLog& log, FileApi& files) {
    DWORD got = 0;
    if (!files.ReadFile(file, into, count, &got, nullptr)) {
        log.append("   Failed reading the file. code is " + std::to_string(files.GetLastError()));
        return false;
    }
    if (got < count) {
        log.append("   Failed reading the file. only " + std::to_string(kLeadingBlockSize + got) + " bytes read.");
        return false;
    }
    return true;
}

// Brings the source's header into `header`, and the target's own bytes over the same
// length into `own` (which holds the target's block): up to the block's size from the
// blocks, a longer header completed from both files past the block (their file pointers
// stand right after it). Returns false after logging why they cannot be had.
bool gatherHeader(const BlockBuffer& block, std::int32_t headerLength, HANDLE target, HANDLE source, ByteVector& header,
                  ByteVector& own, ActivityLog& log, FileApi& files) {
    if (headerLength < 0 || headerLength > kMaxHeaderLength) {
        logOutOfRange(headerLength, log);
        return false;
    }
    const auto length = static_cast<std::size_t>(headerLength);
    if (length <= kLeadingBlockSize) {
        header.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
        own.resize(length);
        return true;
    }
    // Both files must hold the whole header: the write must not grow the target, and
    // the bytes must exist in the source.
    for (HANDLE file : {target, source}) {
        LARGE_INTEGER size{};
        if (!files.GetFileSizeEx(file, &size)) {
            log.append("   Failed reading the file. code is " + std::to_string(files.GetLastError()));
            return false;
        }
        if (size.QuadPart < headerLength) {
            logOutOfRange(headerLength, log);
            return false;
        }
    }
    const auto rest = static_cast<DWORD>(length - kLeadingBlockSize);
    header.assign(block.begin(), block.end());
    header.resize(length);
    own.resize(length);
    return readRest(source, header.data() + kLeadingBlockSize, rest, log, files) &&
           readRest(target, own.data() + kLeadingBlockSize, rest, log, files);
}

}  // namespace

bool runReadCommand(const std::string& path, SummaryWording wording, ActivityLog& log, FileApi& files) {
    log.append("Reading " + quoted(path));
    BlockBuffer buffer;
    ProbeResult probe = probeFile(path, buffer, log, files);
    const bool full = probe.outcome == ProbeOutcome::FullBlock;
    if (full) appendHeaderSummary(probe.block, wording, log);
    probe.file.close();  // nothing was written: its result changes nothing
    return full;
}

void HeaderCopy::closeBoth() {
    target_.close();
    if (!keepSource_) source_.close();
}

bool HeaderCopy::read(const std::string& targetPath, const std::string& sourcePath, FileHandle target,
                      FileHandle source) {
    targetPath_ = targetPath;
    source_ = std::move(source);  // held from here, so that every path below closes (or keeps) it
    log_.append("Copying from " + quoted(sourcePath) + " to " + quoted(targetPath));
    log_.append("  Reading " + quoted(targetPath));

    BlockBuffer buffer;  // the target's block first, then the source's
    ProbeResult probe = target.isOpen() ? probeHeld(std::move(target), buffer, log_, files_)
                                        : probeFile(targetPath, buffer, log_, files_);
    target_ = std::move(probe.file);
    if (probe.outcome != ProbeOutcome::FullBlock) {
        closeBoth();
        return false;
    }
    std::int32_t headerLength = probe.block.headerLength;
    appendHeaderSummary(probe.block, SummaryWording::Copy, log_);
    // The target's own leading bytes: what the header's write expects to find.
    ByteVector own(buffer.begin(), buffer.end());

    log_.append("  Reading " + quoted(sourcePath));
    probe = source_.isOpen() ? probeHeld(std::move(source_), buffer, log_, files_)
                             : probeFile(sourcePath, buffer, log_, files_);
    source_ = std::move(probe.file);
    if (probe.outcome != ProbeOutcome::FullBlock) {
        closeBoth();
        return false;
    }
    if (probe.block.headerLength != headerLength) log_.append("   Warning : Headers have different length.");
    headerLength = probe.block.headerLength;
    appendHeaderSummary(probe.block, SummaryWording::Copy, log_);

    ByteVector header;
    if (!gatherHeader(buffer, headerLength, target_.get(), source_.get(), header, own, log_, files_)) {
        closeBoth();
        return false;
    }
    plan_ = ChangePlan{};
    plan_.writes.push_back({0, std::move(header), "header", "", "", std::move(own)});
    return true;
}

bool HeaderCopy::finish(const CopyOptions& options) {
    ApplyOptions apply;
    apply.undo = options.undo;
    apply.recordRequired = options.recordRequired;
    // A header of no bytes changes nothing: it is not even looked at again.
    const bool nothing = plan_.writes.size() == 1 && plan_.writes.front().bytes.empty() && !plan_.newLength;
    if (nothing) {
        applied_ = ApplyResult{};
        applied_.status = ApplyStatus::Applied;
    } else {
        applied_ = applyPlan(files_, target_.get(), plan_, apply);
    }
    // What the record stopped is told beside the log, which keeps the window's lines.
    ActivityLog* notes = options.notes;
    const std::string target = quoted(targetPath_);
    if (notes != nullptr && applied_.recordRefused) {
        notes->append("no undo record for " + target + ": " + applied_.recordProblem + "; nothing is written without one");
    } else if (notes != nullptr && applied_.interrupted) {
        notes->append("nothing was written to " + target + ": " + applied_.refusal);
    } else {
        for (const std::string& line : applyFailureLines(applied_, "copied", "header")) log_.append(line);
    }
    if (notes != nullptr) {
        if (!applied_.recordRefused && !applied_.recordProblem.empty()) {
            notes->append("no undo record for " + target + ": " + applied_.recordProblem + "; the copy goes on without one");
        }
        for (const std::string& note : applied_.notes) notes->append(note);
    }
    bool copied = applied_.status == ApplyStatus::Applied;
    // The target is released first, on every path; a Copy is done only once it is. A
    // failed close leaves the new header on the medium with no handle to put it back.
    const bool targetClosed = target_.close();
    const DWORD closeError = targetClosed ? ERROR_SUCCESS : files_.GetLastError();
    if (copied && !targetClosed && !nothing) {
        const std::string code = std::to_string(closeError);
        log_.append("   Failed writing the file. code is " + code);
        log_.append("   Could not restore the original header: code is " + code + ".");
        copied = false;
    }
    if (!keepSource_) source_.close();
    if (copied) log_.append(" O.K.");
    return copied;
}

bool runCopyCommand(const std::string& targetPath, const std::string& sourcePath, ActivityLog& log, FileApi& files,
                    const CopyOptions& options) {
    HeaderCopy copy(files, log);
    return copy.read(targetPath, sourcePath) && copy.finish(options);
}

bool runCopyCommand(const std::string& targetPath, const std::string& sourcePath, FileHandle target,
                    FileHandle& source, ActivityLog& log, FileApi& files, const CopyOptions& options) {
    HeaderCopy copy(files, log);
    copy.keepSource();
    const bool copied = copy.read(targetPath, sourcePath, std::move(target), std::move(source)) && copy.finish(options);
    source = copy.takeSource();
    return copied;
}

}  // namespace quellor
