#ifndef QUELLOR_ENGINE_FILES_FILE_PROBE_H
#define QUELLOR_ENGINE_FILES_FILE_PROBE_H

#include <windows.h>

#include <string>

#include "engine/activity_log.h"
#include "engine/files/file_api.h"
#include "engine/leading_block.h"

namespace quellor {

// Sole owner of one open file handle, closed through the FileApi that opened it.
// Commands close their handles explicitly, in the order they must, and look at the
// result where it matters; the destructor only closes what was left open.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(FileApi& api, HANDLE handle) : api_(&api), handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept : api_(other.api_), handle_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            close();
            api_ = other.api_;
            handle_ = other.release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    HANDLE get() const { return handle_; }
    bool isOpen() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

    // CloseHandle's result; true when nothing was open. The handle is gone either way.
    bool close() {
        if (!isOpen()) return true;
        const HANDLE handle = release();
        return api_->CloseHandle(handle) != FALSE;
    }

private:
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

    FileApi* api_ = nullptr;
    HANDLE handle_ = nullptr;
};

// Opens a file as every command does: full access, no sharing, a file on a disk only
// (never a device, by name or by type). INVALID_HANDLE_VALUE with `error` set otherwise.
HANDLE openExclusive(const std::string& path, DWORD& error, FileApi& files);

enum class ProbeOutcome { OpenFailed, ReadFailed, ShortRead, FullBlock };

struct ProbeResult {
    ProbeOutcome outcome = ProbeOutcome::OpenFailed;
    FileHandle file;          // open unless the open failed; the caller closes it
    DWORD bytesRead = 0;      // for a short read
    LeadingBlock block;       // for a full block; its bytes are in the caller's buffer
};

// Opens an existing file on a disk with the given access, share mode and flags (such as
// FILE_FLAG_OVERLAPPED). Refuses, with the code in error and INVALID_HANDLE_VALUE, a
// path holding a zero byte (123) and anything that is not a file on a disk, such as a
// device name or a port (5). On Windows a path into the device namespace is refused
// before any open.
HANDLE openDiskFile(const std::string& path, DWORD desiredAccess, DWORD shareMode, DWORD& error, FileApi& files,
                    DWORD flags = FILE_ATTRIBUTE_NORMAL);

// Opens the file with full access and no sharing and reads its leading block into
// buffer with one request. Appends one failure line when it does not get a full block,
// and nothing otherwise: the summary is the caller's to print.
ProbeResult probeFile(const std::string& path, BlockBuffer& buffer, ActivityLog& log, FileApi& files);

// The same for a file its command already holds (open as openExclusive opens it): the
// block is read at offset 0, whatever the file pointer, which is left after it.
ProbeResult probeHeld(FileHandle held, BlockBuffer& buffer, ActivityLog& log, FileApi& files);

}  // namespace quellor

#endif
