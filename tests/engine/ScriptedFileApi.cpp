#include "ScriptedFileApi.h"

#include <algorithm>
#include <cstring>

namespace quellor::test {

int ScriptedFileApi::openHandles() const {
    return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [](const OpenFile& f) { return f.open; }));
}

ScriptedFileApi::OpenFile* ScriptedFileApi::find(HANDLE handle, const char* function) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value != 0 && value % 4 == 0 && value / 4 <= handles_.size() && handles_[value / 4 - 1].open) {
        return &handles_[value / 4 - 1];
    }
    misuse.push_back(std::string(function) + " on a handle that is not open");
    lastError_ = ERROR_INVALID_HANDLE;
    return nullptr;
}

const Fault* ScriptedFileApi::next(FileCall call) {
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
    calls.push_back("open " + path);
    if (dwDesiredAccess != FILE_ALL_ACCESS || dwShareMode != 0 || lpSecurityAttributes != nullptr ||
        dwCreationDisposition != OPEN_EXISTING || dwFlagsAndAttributes != FILE_ATTRIBUTE_NORMAL ||
        hTemplateFile != nullptr) {
        misuse.push_back("CreateFileA arguments for " + path);
    }
    if (const Fault* fault = next(FileCall::Open)) {
        lastError_ = fault->error;
        return INVALID_HANDLE_VALUE;
    }
    if (files.find(path) == files.end()) {
        lastError_ = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    handles_.push_back({path, 0, true});
    lastError_ = ERROR_SUCCESS;
    return reinterpret_cast<HANDLE>(handles_.size() * 4);
}

BOOL ScriptedFileApi::ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                               LPOVERLAPPED lpOverlapped) {
    OpenFile* file = find(hFile, "ReadFile");
    if (file == nullptr) return FALSE;
    calls.push_back("read " + file->path + " " + std::to_string(nNumberOfBytesToRead));
    if (lpOverlapped != nullptr || lpNumberOfBytesRead == nullptr) {
        misuse.push_back("ReadFile arguments");
        return fail(ERROR_INVALID_PARAMETER);
    }
    const Bytes& bytes = files[file->path].bytes;
    const Fault* fault = next(FileCall::Read);
    std::uint64_t count = nNumberOfBytesToRead;
    count = file->position >= bytes.size() ? 0 : std::min<std::uint64_t>(count, bytes.size() - file->position);
    if (fault != nullptr) count = std::min<std::uint64_t>(count, fault->limit);
    std::memcpy(lpBuffer, bytes.data() + file->position, count);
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
    std::memcpy(bytes.data() + at, lpBuffer, count);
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
    return TRUE;
}

BOOL ScriptedFileApi::CloseHandle(HANDLE hObject) {
    OpenFile* file = find(hObject, "CloseHandle");
    if (file == nullptr) return FALSE;
    calls.push_back("close " + file->path);
    file->open = false;
    if (const Fault* fault = next(FileCall::Close)) return fail(fault->error);
    return TRUE;
}

}  // namespace quellor::test
