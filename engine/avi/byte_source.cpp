#include "engine/avi/byte_source.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quellor::avi {

bool ByteSource::readMany(std::span<ReadRequest> requests) {
    bool all = true;
    for (ReadRequest& request : requests) {
        request.error = 0;
        if (!read(request.offset, request.buffer, request.count, request.got)) {
            request.got = 0;
            request.error = error() != 0 ? error() : ERROR_GEN_FAILURE;
            all = false;
        }
    }
    return all;
}

bool MemorySource::read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    if (offset >= bytes_.size()) return true;
    const std::uint64_t available = bytes_.size() - offset;
    got = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, available));
    if (got > 0) std::memcpy(buffer, bytes_.data() + offset, got);  // a read of nothing may give no buffer
    return true;
}

FileSource::FileSource(const std::string& path, FileApi& files) : files_(files), overlapped_(true) {
    HANDLE handle =
        openDiskFile(path, GENERIC_READ, FILE_SHARE_READ, error_, files_, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED);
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

void FileSource::close() {
    owned_.close();
    handle_ = nullptr;
    for (FileHandle& event : events_) event.close();
    events_.clear();
}

std::size_t FileSource::eventsFor(std::size_t wanted) {
    while (events_.size() < wanted) {
        HANDLE event = files_.CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (event == nullptr) {
            error_ = files_.GetLastError();
            break;
        }
        events_.emplace_back(files_, event);
    }
    return std::min(wanted, events_.size());
}

bool FileSource::read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    ReadRequest one{offset, buffer, count};
    const bool ok = readMany({&one, 1});
    got = one.got;
    return ok;
}

bool FileSource::readOneByOne(std::span<ReadRequest> requests) {
    bool all = true;
    for (ReadRequest& request : requests) {
        request.got = 0;
        request.error = 0;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(request.offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(request.offset >> 32);
        DWORD done = 0;
        if (files_.ReadFile(handle_, request.buffer, request.count, &done, &at)) {
            request.got = done;
        } else if (const DWORD code = files_.GetLastError(); code != ERROR_HANDLE_EOF) {
            request.error = error_ = code;
            all = false;
        }
    }
    return all;
}

bool FileSource::readMany(std::span<ReadRequest> requests) {
    if (!overlapped_) return readOneByOne(requests);
    bool all = true;
    for (std::size_t first = 0; first < requests.size();) {
        const std::size_t n = eventsFor(std::min(kInFlight, requests.size() - first));
        if (n == 0) {
            // Without an event no read can be waited for: every one left fails.
            for (std::size_t i = first; i < requests.size(); ++i) {
                requests[i].got = 0;
                requests[i].error = error_ != 0 ? error_ : ERROR_NOT_ENOUGH_MEMORY;
            }
            error_ = requests[first].error;
            return false;
        }
        const std::span<ReadRequest> batch = requests.subspan(first, n);
        std::array<OVERLAPPED, kInFlight> at{};
        std::array<bool, kInFlight> started{};
        for (std::size_t i = 0; i < n; ++i) {
            ReadRequest& request = batch[i];
            request.got = 0;
            request.error = 0;
            at[i].Offset = static_cast<DWORD>(request.offset & 0xFFFFFFFFu);
            at[i].OffsetHigh = static_cast<DWORD>(request.offset >> 32);
            at[i].hEvent = events_[i].get();
            if (files_.ReadFile(handle_, request.buffer, request.count, nullptr, &at[i])) {
                started[i] = true;  // over already: its count comes from its outcome below
                continue;
            }
            const DWORD code = files_.GetLastError();
            if (code == ERROR_IO_PENDING) started[i] = true;
            else if (code != ERROR_HANDLE_EOF) request.error = code;  // at the end: nothing there
        }
        // Every read that started is waited for, a failure or not: the system writes
        // into its buffer and its OVERLAPPED until it is over.
        for (std::size_t i = 0; i < n; ++i) {
            if (!started[i]) continue;
            DWORD done = 0;
            if (files_.GetOverlappedResult(handle_, &at[i], &done, TRUE)) {
                batch[i].got = done;
            } else if (const DWORD code = files_.GetLastError(); code != ERROR_HANDLE_EOF) {
                batch[i].error = code;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (batch[i].error == 0) continue;
            error_ = batch[i].error;
            all = false;
        }
        first += n;
    }
    return all;
}

}  // namespace quellor::avi
