#include "engine/header_commands.h"

#include <algorithm>
#include <vector>

#include "engine/files/file_probe.h"

namespace quellor {

namespace {

using Bytes = std::vector<std::uint8_t>;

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

// Brings the source's header into one contiguous run of bytes, and the target's own
// bytes over the same length into `original`. Up to the block's size they are the
// blocks; a longer header is completed from both files past the block (their file
// pointers stand right after it). Returns false after logging why they cannot be had.
bool gatherHeader(const BlockBuffer& block, std::int32_t headerLength, HANDLE target, HANDLE source,
                  Bytes& longHeader, Bytes& original, ActivityLog& log, FileApi& files) {
    if (headerLength >= 0 && headerLength <= static_cast<std::int32_t>(kLeadingBlockSize)) return true;
    if (headerLength < 0 || headerLength > kMaxHeaderLength) {
        logOutOfRange(headerLength, log);
        return false;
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
    const auto length = static_cast<std::size_t>(headerLength);
    const auto rest = static_cast<DWORD>(length - kLeadingBlockSize);
    longHeader.assign(block.begin(), block.end());
    longHeader.resize(length);
    original.resize(length);
    return readRest(source, longHeader.data() + kLeadingBlockSize, rest, log, files) &&
           readRest(target, original.data() + kLeadingBlockSize, rest, log, files);
}

// Writes the target's own first `count` bytes back where they were and flushes them.
// Returns false with the code of the step that failed.
bool putBack(HANDLE target, const Bytes& original, DWORD count, DWORD& code, FileApi& files) {
    for (DWORD done = 0; done < count;) {
        OVERLAPPED at{};
        at.Offset = done;
        DWORD written = 0;
        if (!files.WriteFile(target, original.data() + done, count - done, &written, &at)) {
            code = files.GetLastError();
            return false;
        }
        if (written == 0) {  // no error, yet no progress: retrying would never end
            code = ERROR_WRITE_FAULT;
            return false;
        }
        done += written;
    }
    if (count > 0 && !files.FlushFileBuffers(target)) {
        code = files.GetLastError();
        return false;
    }
    return true;
}

using Outcome = CopyObserver::Outcome;

// Logs the failure line, after putting back the first `changed` bytes of the target;
// a failed put-back gets a line of its own, since the file is then torn.
Outcome failWrite(HANDLE target, const Bytes& original, DWORD changed, const std::string& line, ActivityLog& log,
                  FileApi& files) {
    DWORD code = 0;
    const bool restored = putBack(target, original, changed, code, files);
    log.append(line);
    if (!restored) log.append("   Could not restore the original header: code is " + std::to_string(code) + ".");
    return restored ? Outcome::PutBack : Outcome::Torn;
}

// Writes the header over the start of the target and flushes it to the medium. On any
// failure the target's own bytes go back over what the write reported changed (all of
// them once it reported success), so a failed Copy leaves the target as it was.
Outcome writeHeader(HANDLE target, const std::uint8_t* bytes, std::int32_t headerLength, const Bytes& original,
                    ActivityLog& log, FileApi& files) {
    const auto length = static_cast<DWORD>(headerLength);
    OVERLAPPED atStart{};  // position 0: the target's file pointer stands after its block
    DWORD written = 0;
    if (!files.WriteFile(target, bytes, length, &written, &atStart)) {
        const DWORD code = files.GetLastError();
        return failWrite(target, original, std::min(written, length),
                         "   Failed writing the file. code is " + std::to_string(code), log, files);
    }
    if (written < length) {
        return failWrite(target, original, written,
                         "   Failed writing the file. only " + std::to_string(written) + " bytes copied.", log, files);
    }
    if (!files.FlushFileBuffers(target)) {
        const DWORD code = files.GetLastError();
        return failWrite(target, original, length, "   Failed writing the file. code is " + std::to_string(code), log,
                         files);
    }
    return Outcome::Copied;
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

bool runCopyCommand(const std::string& targetPath, const std::string& sourcePath, ActivityLog& log,
                    FileApi& files, CopyObserver* observer) {
    log.append("Copying from " + quoted(sourcePath) + " to " + quoted(targetPath));
    log.append("  Reading " + quoted(targetPath));

    BlockBuffer buffer;  // the target's block first, then the source's
    ProbeResult target = probeFile(targetPath, buffer, log, files);
    if (target.outcome == ProbeOutcome::OpenFailed) return false;
    if (target.outcome != ProbeOutcome::FullBlock) {
        target.file.close();
        return false;
    }
    std::int32_t headerLength = target.block.headerLength;
    appendHeaderSummary(target.block, SummaryWording::Copy, log);
    // The target's own leading bytes, to be put back should the write fail.
    Bytes original(buffer.begin(), buffer.end());

    log.append("  Reading " + quoted(sourcePath));
    ProbeResult source = probeFile(sourcePath, buffer, log, files);
    if (source.outcome != ProbeOutcome::FullBlock) {
        target.file.close();
        source.file.close();
        return false;
    }
    if (source.block.headerLength != headerLength) log.append("   Warning : Headers have different length.");
    headerLength = source.block.headerLength;
    appendHeaderSummary(source.block, SummaryWording::Copy, log);

    Bytes longHeader;
    bool written = false;
    Outcome outcome = Outcome::PutBack;
    if (gatherHeader(buffer, headerLength, target.file.get(), source.file.get(), longHeader, original, log, files)) {
        const std::uint8_t* header = longHeader.empty() ? buffer.data() : longHeader.data();
        if (observer == nullptr ||
            observer->beforeWrite(targetPath, target.file.get(), {header, static_cast<std::size_t>(headerLength)})) {
            outcome = writeHeader(target.file.get(), header, headerLength, original, log, files);
            written = true;
        }
    }
    bool copied = written && outcome == Outcome::Copied;
    // The target is released first, on every path; a Copy is done only once it is. A
    // failed close leaves the new header on the medium with no handle to put it back.
    const bool targetClosed = target.file.close();
    const DWORD closeError = targetClosed ? ERROR_SUCCESS : files.GetLastError();
    if (copied && !targetClosed) {
        const std::string code = std::to_string(closeError);
        log.append("   Failed writing the file. code is " + code);
        log.append("   Could not restore the original header: code is " + code + ".");
        copied = false;
        outcome = Outcome::Torn;
    }
    source.file.close();
    if (written && observer != nullptr) observer->afterWrite(targetPath, outcome);
    if (copied) log.append(" O.K.");
    return copied;
}

}  // namespace quellor
