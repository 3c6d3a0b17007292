#include "engine/avi/byte_source.h"

#include <algorithm>
#include <cstring>

namespace quellor::avi {

namespace {
// ERROR_HANDLE_EOF: how Windows answers a positioned read at or past the end.
constexpr DWORD kErrorHandleEof = 38;
}  // namespace

bool MemorySource::read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    if (offset >= bytes_.size()) return true;
    const std::uint64_t available = bytes_.size() - offset;
    got = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, available));
    std::memcpy(buffer, bytes_.data() + offset, got);
    return true;
}

FileSource::FileSource(const std::string& path, FileApi& files) : files_(files) {
    HANDLE handle = openDiskFile(path, GENERIC_READ, FILE_SHARE_READ, error_, files_);
    if (handle == INVALID_HANDLE_VALUE) return;
    owned_ = FileHandle(files_, handle);
    handle_ = handle;
    measure();
}

FileSource::FileSource(FileApi& files, HANDLE held) : files_(files), handle_(held) { measure(); }

void FileSource::measure() {
    LARGE_INTEGER size{};
    if (!files_.GetFileSizeEx(handle_, &size) || size.QuadPart < 0) {
        error_ = files_.GetLastError();
        close();
        return;
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

bool FileSource::read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (!files_.ReadFile(handle_, buffer, count, &done, &at)) {
        const DWORD error = files_.GetLastError();
        if (error == kErrorHandleEof) return true;
        error_ = error;
        return false;
    }
    got = done;
    return true;
}

}  // namespace quellor::avi
