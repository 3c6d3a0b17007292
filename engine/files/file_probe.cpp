#include "engine/files/file_probe.h"

#include <cctype>

namespace quellor {

namespace {

// The device namespace is a Windows rule; elsewhere "//./x" is an ordinary path.
#ifdef _WIN32
constexpr bool kDeviceNamespace = true;
#else
constexpr bool kDeviceNamespace = false;
#endif

bool isSlash(char c) { return c == '\\' || c == '/'; }

// "\\.\" and "\\?\" lead into the device namespace, where a name can be a whole
// disk or volume (which a Copy would overwrite) or a port (whose read never ends).
// A drive path or a share behind the prefix is still a file and stays allowed.
bool namesDevice(const std::string& path) {
    if (!kDeviceNamespace || path.size() < 4 || !isSlash(path[0]) || !isSlash(path[1]) || (path[2] != '.' && path[2] != '?') ||
        !isSlash(path[3])) {
        return false;
    }
    const std::string rest = path.substr(4);
    const bool drivePath = rest.size() > 3 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':' &&
                           isSlash(rest[2]);
    const bool sharePath = rest.size() > 4 && (rest[0] == 'U' || rest[0] == 'u') && (rest[1] == 'N' || rest[1] == 'n') &&
                           (rest[2] == 'C' || rest[2] == 'c') && isSlash(rest[3]);
    return !drivePath && !sharePath;
}

}  // namespace

HANDLE openDiskFile(const std::string& path, DWORD desiredAccess, DWORD shareMode, DWORD& error, FileApi& files,
                    DWORD flags) {
    // A Win32 name never holds a zero byte; one in the path text would make the system
    // open the shorter name while the log shows the whole text.
    if (path.find('\0') != std::string::npos) {
        error = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    // A device gets the same code as any other file that cannot be opened with full access.
    if (namesDevice(path)) {
        error = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle =
        files.CreateFileA(path.c_str(), desiredAccess, shareMode, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = files.GetLastError();
        return handle;
    }
    // Reserved names such as COM1 or NUL open a device in any folder; only a file on
    // a disk is read (a port's read can wait forever) or written.
    if (files.GetFileType(handle) != FILE_TYPE_DISK) {
        files.CloseHandle(handle);
        error = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

HANDLE openExclusive(const std::string& path, DWORD& error, FileApi& files) {
    return openDiskFile(path, FILE_ALL_ACCESS, 0, error, files);
}

namespace {

ProbeResult readBlock(FileHandle file, OVERLAPPED* at, BlockBuffer& buffer, ActivityLog& log, FileApi& files) {
    ProbeResult result;
    result.file = std::move(file);
    const HANDLE handle = result.file.get();
    DWORD count = 0;
    if (!files.ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &count, at)) {
        log.append("   Failed reading the file. code is " + std::to_string(files.GetLastError()));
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

}  // namespace

ProbeResult probeFile(const std::string& path, BlockBuffer& buffer, ActivityLog& log, FileApi& files) {
    DWORD openError = 0;
    HANDLE handle = openExclusive(path, openError, files);
    if (handle == INVALID_HANDLE_VALUE) {
        log.append("   Failed opening the file. code is " + std::to_string(openError));
        return ProbeResult{};
    }
    // A file just opened is read at its file pointer, the start, with no position given.
    return readBlock(FileHandle(files, handle), nullptr, buffer, log, files);
}

ProbeResult probeHeld(FileHandle held, BlockBuffer& buffer, ActivityLog& log, FileApi& files) {
    OVERLAPPED atStart{};
    return readBlock(std::move(held), &atStart, buffer, log, files);
}

}  // namespace quellor
