#include "engine/FileProbe.h"

namespace quellor {

namespace {

// A Win32 name never holds a zero byte; one in the path text would make the system
// open the shorter name while the log shows the whole text.
constexpr DWORD kErrorInvalidName = 123;

}  // namespace

ProbeResult probeFile(const std::string& path, BlockBuffer& buffer, ActivityLog& log) {
    ProbeResult result;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD openError = kErrorInvalidName;
    if (path.find('\0') == std::string::npos) {
        handle = CreateFileA(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) openError = GetLastError();
    }
    if (handle == INVALID_HANDLE_VALUE) {
        log.append("   Failed opening the file. code is " + std::to_string(openError));
        result.outcome = ProbeOutcome::OpenFailed;
        return result;
    }
    result.file = FileHandle(handle);

    DWORD count = 0;
    if (!ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) {
        log.append("   Failed reading the file. code is " + std::to_string(GetLastError()));
        result.outcome = ProbeOutcome::ReadFailed;
        return result;
    }
    if (count < buffer.size()) {
        log.append("   Failed reading the file. only " + std::to_string(count) + " bytes read.");
        result.outcome = ProbeOutcome::ShortRead;
        result.bytesRead = count;
        return result;
    }
    result.outcome = ProbeOutcome::FullBlock;
    result.bytesRead = count;
    result.block = decodeLeadingBlock(buffer);
    return result;
}

}  // namespace quellor
