#include "tests/support/scripted_file_api.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace quellor::test {

int ScriptedFileApi::openHandles() const {
    return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [](const OpenFile& f) { return f.open; }));
}

ScriptedFileApi::OpenFile* ScriptedFileApi::find(HANDLE handle, const char* function) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value != 0 && value % 4 == 0 && value / 4 <= handles_.size() && handles_[value / 4 - 1].open &&
        !handles_[value / 4 - 1].event) {
        return &handles_[value / 4 - 1];
    }
    misuse.push_back(std::string(function) + " on a handle that is not open");
    lastError_ = ERROR_INVALID_HANDLE;
    return nullptr;
}

const Fault* ScriptedFileApi::next(FileCall call) {
    if (!mediumStarted_) startMedium();
    ++calls_;
    if (powerLossAt > 0 && calls_ >= powerLossAt) return &powerOff_;
    const int nth = ++counts_[static_cast<int>(call)];
    for (const Fault& fault : faults) {
        if (fault.call == call && fault.nth == nth) return &fault;
    }
    return nullptr;
}

BOOL ScriptedFileApi::fail(DWORD code) {
    lastError_ = code;
    return FALSE;
}

HANDLE ScriptedFileApi::CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                    LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                    DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    const std::string path = lpFileName;
    // The opens the engine makes: exclusive with full access (the commands), shared for
    // reading (a record, a file looked at), a new record, and a record to append a seal.
    const bool exclusive = dwDesiredAccess == FILE_ALL_ACCESS && dwShareMode == 0 && dwCreationDisposition == OPEN_EXISTING;
    const bool reading = dwDesiredAccess == GENERIC_READ && (dwShareMode & FILE_SHARE_READ) != 0 &&
                         dwCreationDisposition == OPEN_EXISTING;
    const bool creating =
        dwDesiredAccess == (GENERIC_READ | GENERIC_WRITE) && dwShareMode == 0 && dwCreationDisposition == CREATE_NEW;
    const bool updating =
        dwDesiredAccess == (GENERIC_READ | GENERIC_WRITE) && dwShareMode == 0 && dwCreationDisposition == OPEN_EXISTING;
    calls.push_back((creating ? "create " : reading ? "open to read " : updating ? "open to update " : "open ") + path);
    if (onOpen) onOpen(calls.back());
    // Reads in flight together, and a file read from start to end: opened for reading only.
    const bool overlapped = (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
    const bool sequential = (dwFlagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) != 0;
    const DWORD flags =
        dwFlagsAndAttributes & ~(FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN);
    if ((!exclusive && !reading && !creating && !updating) || lpSecurityAttributes != nullptr ||
        flags != FILE_ATTRIBUTE_NORMAL || hTemplateFile != nullptr || ((overlapped || sequential) && !reading)) {
        misuse.push_back("CreateFileA arguments for " + path);
    }
    if (const Fault* fault = next(FileCall::Open)) {
        lastError_ = fault->error;
        return INVALID_HANDLE_VALUE;
    }
    if (creating) {
        if (files.count(path) != 0) {
            lastError_ = ERROR_FILE_EXISTS;
            return INVALID_HANDLE_VALUE;
        }
        const auto slash = path.find_last_of("/\\");
        if (!folderExists(path.substr(0, slash == std::string::npos ? 0 : slash))) {
            lastError_ = ERROR_PATH_NOT_FOUND;
            return INVALID_HANDLE_VALUE;
        }
        touch(path);
        files[path].id = ++nextId_;
    } else if (files.find(path) == files.end()) {
        lastError_ = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    handles_.push_back({path, 0, true, overlapped, false});
    lastError_ = ERROR_SUCCESS;
    return reinterpret_cast<HANDLE>(handles_.size() * 4);
}

bool ScriptedFileApi::copyOut(const std::string& path, std::uint64_t offset, std::uint8_t* buffer, DWORD& count) const {
    const auto found = files.find(path);
    if (found == files.end()) {
        count = 0;
        return true;
    }
    const Bytes& bytes = found->second.bytes;
    count = offset >= bytes.size() ? 0 : static_cast<DWORD>(std::min<std::uint64_t>(count, bytes.size() - offset));
    const auto bad = badBytes.lower_bound(offset);
    if (bad != badBytes.end() && *bad < offset + count) {
        count = 0;
        return false;
    }
    if (count > 0) std::memcpy(buffer, bytes.data() + offset, count);
    return true;
}

namespace {
// What the stand-in keeps in an OVERLAPPED: pending, or the code a read ended with.
constexpr ULONG_PTR kPending = 0x103;
}  // namespace

void ScriptedFileApi::finishOverlapped(OVERLAPPED* overlapped, DWORD status, DWORD bytes) {
    overlapped->Internal = status;
    overlapped->InternalHigh = bytes;
}

BOOL ScriptedFileApi::ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                               LPOVERLAPPED lpOverlapped) {
    OpenFile* file = find(hFile, "ReadFile");
    if (file == nullptr) return FALSE;
    if (file->overlapped) {
        if (lpOverlapped == nullptr) {
            misuse.push_back("ReadFile on an overlapped handle without an OVERLAPPED");
            return fail(ERROR_INVALID_PARAMETER);
        }
        const auto event = reinterpret_cast<std::uintptr_t>(lpOverlapped->hEvent);
        if (event == 0 || event % 4 != 0 || event / 4 > handles_.size() || !handles_[event / 4 - 1].open ||
            !handles_[event / 4 - 1].event) {
            misuse.push_back("overlapped ReadFile without an event of its own");
        }
        for (const auto& [other, read] : running_) {
            if (other == lpOverlapped || other->hEvent == lpOverlapped->hEvent) {
                misuse.push_back("overlapped ReadFile sharing an OVERLAPPED or an event with a read still running");
            }
        }
        const std::uint64_t at = (std::uint64_t{lpOverlapped->OffsetHigh} << 32) | lpOverlapped->Offset;
        calls.push_back("read " + file->path + " " + std::to_string(nNumberOfBytesToRead) + " at " + std::to_string(at));
        if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
        if (const Fault* fault = next(FileCall::Read)) {
            finishOverlapped(lpOverlapped, fault->error != 0 ? fault->error : ERROR_GEN_FAILURE, 0);
            return fail(fault->error != 0 ? fault->error : ERROR_GEN_FAILURE);
        }
        running_[lpOverlapped] = {hFile, at, static_cast<std::uint8_t*>(lpBuffer), nNumberOfBytesToRead};
        mostRunning_ = std::max(mostRunning_, running_.size());
        lpOverlapped->Internal = kPending;
        if (!readsEndAtOnce) return fail(ERROR_IO_PENDING);
        DWORD count = nNumberOfBytesToRead;
        running_.erase(lpOverlapped);
        if (!copyOut(file->path, at, static_cast<std::uint8_t*>(lpBuffer), count)) {
            finishOverlapped(lpOverlapped, ERROR_IO_DEVICE, 0);
            return fail(ERROR_IO_DEVICE);
        }
        finishOverlapped(lpOverlapped, count == 0 && nNumberOfBytesToRead > 0 ? ERROR_HANDLE_EOF : 0, count);
        if (count == 0 && nNumberOfBytesToRead > 0) return fail(ERROR_HANDLE_EOF);
        if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = count;
        return TRUE;
    }
    if (lpNumberOfBytesRead == nullptr || (lpOverlapped != nullptr && lpOverlapped->hEvent != nullptr)) {
        misuse.push_back("ReadFile arguments");
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (lpOverlapped != nullptr) {
        file->position = (std::uint64_t{lpOverlapped->OffsetHigh} << 32) | lpOverlapped->Offset;
        calls.push_back("read " + file->path + " " + std::to_string(nNumberOfBytesToRead) + " at " +
                        std::to_string(file->position));
    } else {
        calls.push_back("read " + file->path + " " + std::to_string(nNumberOfBytesToRead));
    }
    const Bytes& bytes = files[file->path].bytes;
    const Fault* fault = next(FileCall::Read);
    std::uint64_t count = nNumberOfBytesToRead;
    count = file->position >= bytes.size() ? 0 : std::min<std::uint64_t>(count, bytes.size() - file->position);
    if (fault != nullptr) count = std::min<std::uint64_t>(count, fault->limit);
    if (const auto bad = badBytes.lower_bound(file->position); bad != badBytes.end() && *bad < file->position + count) {
        *lpNumberOfBytesRead = 0;
        return fail(ERROR_IO_DEVICE);
    }
    if (count > 0) std::memcpy(lpBuffer, bytes.data() + file->position, count);
    file->position += count;
    *lpNumberOfBytesRead = static_cast<DWORD>(count);
    if (fault != nullptr && fault->error != 0) return fail(fault->error);
    return TRUE;
}

BOOL ScriptedFileApi::WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    OpenFile* file = find(hFile, "WriteFile");
    if (file == nullptr) return FALSE;
    if (lpOverlapped == nullptr || lpNumberOfBytesWritten == nullptr) {
        misuse.push_back("WriteFile without a position or count");
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (lpOverlapped->hEvent != nullptr) misuse.push_back("WriteFile with an event");
    const std::uint64_t at = (std::uint64_t{lpOverlapped->OffsetHigh} << 32) | lpOverlapped->Offset;
    calls.push_back("write " + file->path + " " + std::to_string(nNumberOfBytesToWrite) + " at " + std::to_string(at));
    Bytes& bytes = files[file->path].bytes;
    const Fault* fault = next(FileCall::Write);
    const DWORD count = fault != nullptr ? std::min(nNumberOfBytesToWrite, fault->limit) : nNumberOfBytesToWrite;
    if (bytes.size() < at + count) bytes.resize(at + count);
    if (count > 0) {  // an empty file's data() may be null, which memcpy must never see
        std::memcpy(bytes.data() + at, lpBuffer, count);
        touch(file->path);
    }
    file->position = at + count;
    *lpNumberOfBytesWritten = count;
    if (fault != nullptr && fault->error != 0) return fail(fault->error);
    return TRUE;
}

BOOL ScriptedFileApi::GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    OpenFile* file = find(hFile, "GetFileSizeEx");
    if (file == nullptr) return FALSE;
    calls.push_back("size " + file->path);
    if (const Fault* fault = next(FileCall::Size)) return fail(fault->error);
    lpFileSize->QuadPart = static_cast<LONGLONG>(files[file->path].bytes.size());
    return TRUE;
}

DWORD ScriptedFileApi::GetFileType(HANDLE hFile) {
    OpenFile* file = find(hFile, "GetFileType");
    if (file == nullptr) return FILE_TYPE_UNKNOWN;
    return files[file->path].fileType;
}

BOOL ScriptedFileApi::FlushFileBuffers(HANDLE hFile) {
    OpenFile* file = find(hFile, "FlushFileBuffers");
    if (file == nullptr) return FALSE;
    calls.push_back("flush " + file->path);
    if (const Fault* fault = next(FileCall::Flush)) return fail(fault->error);
    durableFiles_[idOf(file->path)] = files[file->path];
    return TRUE;
}

BOOL ScriptedFileApi::CloseHandle(HANDLE hObject) {
    const auto value = reinterpret_cast<std::uintptr_t>(hObject);
    if (value != 0 && value % 4 == 0 && value / 4 <= handles_.size() && handles_[value / 4 - 1].open &&
        handles_[value / 4 - 1].event) {
        for (const auto& [overlapped, read] : running_) {
            if (overlapped->hEvent == hObject) misuse.push_back("CloseHandle of an event a read still uses");
        }
        handles_[value / 4 - 1].open = false;
        calls.push_back("close event");
        return TRUE;
    }
    OpenFile* file = find(hObject, "CloseHandle");
    if (file == nullptr) return FALSE;
    for (const auto& [overlapped, read] : running_) {
        if (read.file == hObject) misuse.push_back("CloseHandle with a read still running");
    }
    calls.push_back("close " + file->path);
    file->open = false;
    if (const Fault* fault = next(FileCall::Close)) return fail(fault->error);
    return TRUE;
}

}  // namespace quellor::test

namespace quellor::test {

bool ScriptedFileApi::folderExists(const std::string& path) const { return path.empty() || folders.count(path) != 0; }

BOOL ScriptedFileApi::SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                       DWORD dwMoveMethod) {
    OpenFile* file = find(hFile, "SetFilePointerEx");
    if (file == nullptr) return FALSE;
    if (dwMoveMethod != FILE_BEGIN || liDistanceToMove.QuadPart < 0) misuse.push_back("SetFilePointerEx arguments");
    calls.push_back("seek " + file->path + " " + std::to_string(liDistanceToMove.QuadPart));
    if (const Fault* fault = next(FileCall::Seek)) return fail(fault->error);
    file->position = static_cast<std::uint64_t>(liDistanceToMove.QuadPart);
    if (lpNewFilePointer != nullptr) *lpNewFilePointer = liDistanceToMove;
    return TRUE;
}

BOOL ScriptedFileApi::SetEndOfFile(HANDLE hFile) {
    OpenFile* file = find(hFile, "SetEndOfFile");
    if (file == nullptr) return FALSE;
    calls.push_back("end " + file->path + " at " + std::to_string(file->position));
    if (const Fault* fault = next(FileCall::Truncate)) return fail(fault->error);
    files[file->path].bytes.resize(file->position);
    touch(file->path);
    return TRUE;
}

BOOL ScriptedFileApi::GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    OpenFile* file = find(hFile, "GetFileInformationByHandle");
    if (file == nullptr) return FALSE;
    calls.push_back("info " + file->path);
    if (const Fault* fault = next(FileCall::Info)) return fail(fault->error);
    const ScriptedFile& f = files[file->path];
    BY_HANDLE_FILE_INFORMATION info{};
    info.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    info.ftLastWriteTime = {static_cast<DWORD>(f.modified), static_cast<DWORD>(f.modified >> 32)};
    info.dwVolumeSerialNumber = 7;
    info.nFileSizeHigh = static_cast<DWORD>(std::uint64_t{f.bytes.size()} >> 32);
    info.nFileSizeLow = static_cast<DWORD>(f.bytes.size());
    info.nNumberOfLinks = 1;
    const std::uint64_t id = idOf(file->path);
    info.nFileIndexLow = static_cast<DWORD>(id);
    info.nFileIndexHigh = static_cast<DWORD>(id >> 32);
    *lpFileInformation = info;
    return TRUE;
}

// Not recorded as a call (as GetFileType is not): one file system, with a serial.
BOOL ScriptedFileApi::GetVolumeInformationByHandleW(HANDLE hFile, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                                    LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                                    LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer,
                                                    DWORD nFileSystemNameSize) {
    OpenFile* file = find(hFile, "GetVolumeInformationByHandleW");
    if (file == nullptr) return FALSE;
    if (lpVolumeNameBuffer != nullptr || nVolumeNameSize != 0 || lpMaximumComponentLength != nullptr ||
        lpFileSystemFlags != nullptr || lpFileSystemNameBuffer != nullptr || nFileSystemNameSize != 0) {
        misuse.push_back("GetVolumeInformationByHandleW asks for more than the serial");
    }
    if (lpVolumeSerialNumber != nullptr) *lpVolumeSerialNumber = 0x5CA1AB1E;
    return TRUE;
}

DWORD ScriptedFileApi::GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) {
    OpenFile* file = find(hFile, "GetFinalPathNameByHandleA");
    if (file == nullptr) return 0;
    if (dwFlags != 0) misuse.push_back("GetFinalPathNameByHandleA flags");
    calls.push_back("name " + file->path);
    if (const Fault* fault = next(FileCall::Name)) {
        lastError_ = fault->error;
        return 0;
    }
    const std::string name = "/scripted/" + file->path;
    if (name.size() >= cchFilePath) {
        lastError_ = ERROR_INSUFFICIENT_BUFFER;
        return static_cast<DWORD>(name.size() + 1);
    }
    std::memcpy(lpszFilePath, name.c_str(), name.size() + 1);
    return static_cast<DWORD>(name.size());
}

BOOL ScriptedFileApi::MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    const std::string from = lpExistingFileName, to = lpNewFileName;
    calls.push_back("rename " + from + " to " + to);
    if (dwFlags != (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) misuse.push_back("MoveFileExA flags");
    for (const OpenFile& open : handles_) {
        if (open.open && (open.path == from || open.path == to)) misuse.push_back("MoveFileExA of an open file");
    }
    if (const Fault* fault = next(FileCall::Rename)) return fail(fault->error);
    const auto found = files.find(from);
    if (found == files.end()) return fail(ERROR_FILE_NOT_FOUND);
    idOf(from);
    ScriptedFile moved = found->second;
    files.erase(found);
    files[to] = moved;
    // Write-through, as the POSIX layer does it: both folders flushed.
    const auto folderOf = [](const std::string& path) {
        const auto slash = path.find_last_of("/\\");
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    };
    flushFolder(folderOf(to));
    flushFolder(folderOf(from));
    return TRUE;
}

BOOL ScriptedFileApi::DeleteFileA(LPCSTR lpFileName) {
    const std::string path = lpFileName;
    calls.push_back("delete " + path);
    for (const OpenFile& open : handles_) {
        if (open.open && open.path == path) misuse.push_back("DeleteFileA of an open file");
    }
    if (const Fault* fault = next(FileCall::Delete)) return fail(fault->error);
    if (files.erase(path) == 0) return fail(ERROR_FILE_NOT_FOUND);
    return TRUE;
}

HANDLE ScriptedFileApi::CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                     LPCSTR lpName) {
    calls.push_back("event");
    if (lpEventAttributes != nullptr || bManualReset == FALSE || bInitialState != FALSE || lpName != nullptr) {
        misuse.push_back("CreateEventA arguments");
    }
    if (const Fault* fault = next(FileCall::Event)) {
        lastError_ = fault->error;
        return nullptr;
    }
    handles_.push_back({"", 0, true, false, true});
    return reinterpret_cast<HANDLE>(handles_.size() * 4);
}

BOOL ScriptedFileApi::GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                          BOOL bWait) {
    OpenFile* file = find(hFile, "GetOverlappedResult");
    if (file == nullptr) return FALSE;
    if (!file->overlapped || lpOverlapped == nullptr || lpNumberOfBytesTransferred == nullptr || bWait == FALSE) {
        misuse.push_back("GetOverlappedResult arguments");
        return fail(ERROR_INVALID_PARAMETER);
    }
    const std::uint64_t at = (std::uint64_t{lpOverlapped->OffsetHigh} << 32) | lpOverlapped->Offset;
    calls.push_back("wait " + file->path + " at " + std::to_string(at));
    const Fault* fault = next(FileCall::Wait);
    if (const auto found = running_.find(lpOverlapped); found != running_.end()) {
        const Running read = found->second;
        running_.erase(found);
        DWORD count = read.count;
        if (!copyOut(file->path, read.offset, read.buffer, count)) {
            finishOverlapped(lpOverlapped, ERROR_IO_DEVICE, 0);
        } else {
            if (fault != nullptr) count = std::min(count, fault->limit);
            DWORD status = count == 0 && read.count > 0 ? ERROR_HANDLE_EOF : 0;
            if (fault != nullptr && fault->error != 0) status = fault->error;
            finishOverlapped(lpOverlapped, status, count);
        }
    } else if (lpOverlapped->Internal == kPending) {
        misuse.push_back("GetOverlappedResult of a read never started");
        return fail(ERROR_INVALID_PARAMETER);
    } else if (fault != nullptr) {
        finishOverlapped(lpOverlapped, fault->error,
                         std::min(static_cast<DWORD>(lpOverlapped->InternalHigh), fault->limit));
    }
    *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
    if (lpOverlapped->Internal != 0) return fail(static_cast<DWORD>(lpOverlapped->Internal));
    return TRUE;
}

BOOL ScriptedFileApi::CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    const std::string path = lpPathName;
    calls.push_back("mkdir " + path);
    if (lpSecurityAttributes != nullptr) misuse.push_back("CreateDirectoryA security attributes");
    if (const Fault* fault = next(FileCall::MakeFolder)) return fail(fault->error);
    if (folderExists(path) || files.count(path) != 0) return fail(ERROR_ALREADY_EXISTS);
    const auto slash = path.find_last_of("/\\");  // either separator, as on Windows
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    if (!folderExists(parent)) return fail(ERROR_PATH_NOT_FOUND);
    folders.insert(path);
    // Made durable with its parent's entry, as the POSIX layer does.
    durableFolders_.insert(path);
    flushFolder(parent);
    return TRUE;
}

BOOL ScriptedFileApi::SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                                  const FILETIME* lpLastWriteTime) {
    OpenFile* file = find(hFile, "SetFileTime");
    if (file == nullptr) return FALSE;
    if (lpCreationTime != nullptr || lpLastAccessTime != nullptr || lpLastWriteTime == nullptr) {
        misuse.push_back("SetFileTime arguments");
    }
    calls.push_back("date " + file->path);
    if (const Fault* fault = next(FileCall::SetTime)) return fail(fault->error);
    if (lpLastWriteTime != nullptr) {
        files[file->path].modified = (std::uint64_t{lpLastWriteTime->dwHighDateTime} << 32) | lpLastWriteTime->dwLowDateTime;
    }
    return TRUE;
}

void ScriptedFileApi::GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime) {
    const std::uint64_t now = ++clock_;
    *lpSystemTimeAsFileTime = {static_cast<DWORD>(now), static_cast<DWORD>(now >> 32)};
}

std::uint64_t ScriptedFileApi::idOf(const std::string& path) {
    ScriptedFile& file = files[path];
    if (file.id == 0) file.id = (std::hash<std::string>{}(path) & 0xFFFFFFFFu) | 0x100000000u;
    return file.id;
}

void ScriptedFileApi::startMedium() {
    mediumStarted_ = true;
    for (auto& [path, file] : files) {
        durableNames_[path] = idOf(path);
        durableFiles_[file.id] = file;
    }
    durableFolders_ = folders;
}

void ScriptedFileApi::flushFolder(const std::string& folder) {
    const auto inFolder = [&folder](const std::string& path) {
        const auto slash = path.find_last_of("/\\");
        return (slash == std::string::npos ? std::string() : path.substr(0, slash)) == folder;
    };
    for (auto it = durableNames_.begin(); it != durableNames_.end();) {
        it = inFolder(it->first) ? durableNames_.erase(it) : std::next(it);
    }
    for (const auto& [path, file] : files) {
        if (inFolder(path) && file.id != 0) durableNames_[path] = file.id;
    }
}

ScriptedFileApi ScriptedFileApi::afterPowerLoss() const {
    ScriptedFileApi medium;
    if (!mediumStarted_) {
        medium.files = files;
        medium.folders = folders;
        return medium;
    }
    for (const auto& [path, id] : durableNames_) {
        const auto found = durableFiles_.find(id);
        ScriptedFile file = found != durableFiles_.end() ? found->second : ScriptedFile{};
        file.id = id;
        medium.files[path] = file;
    }
    medium.folders = durableFolders_;
    return medium;
}

}  // namespace quellor::test
