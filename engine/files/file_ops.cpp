#include "engine/files/file_ops.h"

#include <algorithm>
#include <vector>

namespace quellor::fileops {

namespace {

// One request moves at most this much, well inside a DWORD.
constexpr std::size_t kMaxRequest = std::size_t{1} << 30;

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

}  // namespace

DWORD readAt(FileApi& files, HANDLE file, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    for (std::size_t done = 0; done < count;) {
        OVERLAPPED position = at(offset + done);
        DWORD got = 0;
        const auto ask = static_cast<DWORD>(std::min(count - done, kMaxRequest));
        if (!files.ReadFile(file, into + done, ask, &got, &position)) return files.GetLastError();
        if (got == 0) return ERROR_HANDLE_EOF;
        done += got;
    }
    return ERROR_SUCCESS;
}

DWORD writeAt(FileApi& files, HANDLE file, std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t done = 0; done < count;) {
        OVERLAPPED position = at(offset + done);
        DWORD written = 0;
        const auto ask = static_cast<DWORD>(std::min(count - done, kMaxRequest));
        if (!files.WriteFile(file, bytes + done, ask, &written, &position)) return files.GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;  // no error, yet no progress: retrying would never end
        done += written;
    }
    return ERROR_SUCCESS;
}

DWORD setLength(FileApi& files, HANDLE file, std::uint64_t length) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(length);
    if (!files.SetFilePointerEx(file, position, nullptr, FILE_BEGIN) || !files.SetEndOfFile(file)) {
        return files.GetLastError();
    }
    return ERROR_SUCCESS;
}

DWORD identityOf(FileApi& files, HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!files.GetFileInformationByHandle(file, &info)) return files.GetLastError();
    identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    identity.modified = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return ERROR_SUCCESS;
}

DWORD fileSystemOf(FileApi& files, HANDLE file, std::uint32_t& serial) {
    DWORD number = 0;
    if (!files.GetVolumeInformationByHandleW(file, nullptr, 0, &number, nullptr, nullptr, nullptr, 0)) {
        return files.GetLastError();
    }
    serial = number;
    return ERROR_SUCCESS;
}

DWORD finalPathOf(FileApi& files, HANDLE file, std::string& path) {
    std::vector<char> buffer(512);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = files.GetFinalPathNameByHandleA(file, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (length == 0) return files.GetLastError();
        if (length < buffer.size()) {
            path.assign(buffer.data(), length);
            return ERROR_SUCCESS;
        }
        buffer.resize(length);  // the size it needs, with the terminating zero
    }
    return ERROR_INSUFFICIENT_BUFFER;
}

}  // namespace quellor::fileops
