#include "engine/HeaderCommands.h"

#include <algorithm>
#include <vector>

#include "engine/FileProbe.h"

namespace quellor {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

void logOutOfRange(std::int32_t headerLength, ActivityLog& log) {
    log.append("   Failed writing the file. header length " + std::to_string(headerLength) + " is out of range.");
}

// Brings the source's header into one contiguous run of bytes. Up to the block's size
// it is the block itself; a longer header is completed from the source past the block.
// Returns false after logging why the header cannot be had.
bool gatherHeader(const BlockBuffer& block, std::int32_t headerLength, HANDLE target, HANDLE source,
                  std::vector<std::uint8_t>& longHeader, ActivityLog& log, FileApi& files) {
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
    longHeader.assign(block.begin(), block.end());
    longHeader.resize(static_cast<std::size_t>(headerLength));
    const auto rest = static_cast<DWORD>(headerLength) - static_cast<DWORD>(kLeadingBlockSize);
    DWORD count = 0;
    // The source's file pointer stands right after its block.
    if (!files.ReadFile(source, longHeader.data() + kLeadingBlockSize, rest, &count, nullptr)) {
        log.append("   Failed reading the file. code is " + std::to_string(files.GetLastError()));
        return false;
    }
    if (count < rest) {
        // Counted from the start of the header, like the length in the summary above.
        log.append("   Failed reading the file. only " + std::to_string(kLeadingBlockSize + count) + " bytes read.");
        return false;
    }
    return true;
}

bool writeHeader(HANDLE target, const std::uint8_t* bytes, std::int32_t headerLength, ActivityLog& log,
                 FileApi& files) {
    const auto length = static_cast<DWORD>(headerLength);
    OVERLAPPED atStart{};  // position 0: the target's file pointer stands after its block
    DWORD written = 0;
    if (!files.WriteFile(target, bytes, length, &written, &atStart)) {
        log.append("   Failed writing the file. code is " + std::to_string(files.GetLastError()));
        return false;
    }
    if (written < length) {
        log.append("   Failed writing the file. only " + std::to_string(written) + " bytes copied.");
        return false;
    }
    log.append(" O.K.");
    return true;
}

}  // namespace

bool runReadCommand(const std::string& path, SummaryWording wording, ActivityLog& log, FileApi& files) {
    log.append("Reading " + quoted(path));
    BlockBuffer buffer;
    ProbeResult probe = probeFile(path, buffer, log, files);
    const bool full = probe.outcome == ProbeOutcome::FullBlock;
    if (full) appendHeaderSummary(probe.block, wording, log);
    probe.file.close();
    return full;
}

bool runCopyCommand(const std::string& targetPath, const std::string& sourcePath, ActivityLog& log,
                    FileApi& files) {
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

    std::vector<std::uint8_t> longHeader;
    bool copied = false;
    if (gatherHeader(buffer, headerLength, target.file.get(), source.file.get(), longHeader, log, files)) {
        copied = writeHeader(target.file.get(), longHeader.empty() ? buffer.data() : longHeader.data(), headerLength,
                             log, files);
    }
    // The target is released first, on every path.
    target.file.close();
    source.file.close();
    return copied;
}

}  // namespace quellor
