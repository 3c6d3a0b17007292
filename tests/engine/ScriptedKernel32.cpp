// The stand-in's kernel32: linked into the scripted test binary in place of the real
// file functions.
#include "ScriptedKernel32.h"

#include <algorithm>
#include <cstring>

namespace quellor::test {

namespace {

thread_local DWORD lastError = 0;

struct ScriptedHandle {
    std::string path;
    std::uint64_t position = 0;
    int reads = 0;
    bool open = false;
};
std::vector<ScriptedHandle> handles;

ScriptedHandle* find(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value == 0 || value % 4 != 0 || value / 4 > handles.size()) return nullptr;
    ScriptedHandle& file = handles[value / 4 - 1];
    return file.open ? &file : nullptr;
}

BOOL fail(DWORD code) {
    lastError = code;
    return FALSE;
}

}  // namespace

Script& script() {
    static Script instance;
    return instance;
}

}  // namespace quellor::test

using quellor::test::script;

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    using namespace quellor::test;
    const std::string path = lpFileName;
    script().calls.push_back("open " + path);
    if (dwDesiredAccess != FILE_ALL_ACCESS || dwShareMode != 0 || lpSecurityAttributes != nullptr ||
        dwCreationDisposition != OPEN_EXISTING || dwFlagsAndAttributes != FILE_ATTRIBUTE_NORMAL ||
        hTemplateFile != nullptr) {
        script().misuse.push_back("CreateFileA arguments for " + path);
    }
    const auto it = script().files.find(path);
    if (it == script().files.end()) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    if (it->second.openError) {
        lastError = *it->second.openError;
        return INVALID_HANDLE_VALUE;
    }
    handles.push_back({path, 0, 0, true});
    ++script().openHandles;
    return reinterpret_cast<HANDLE>(handles.size() * 4);
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
    using namespace quellor::test;
    ScriptedHandle* file = find(hFile);
    if (file == nullptr) {
        script().misuse.push_back("ReadFile on a handle that is not open");
        return fail(ERROR_INVALID_HANDLE);
    }
    script().calls.push_back("read " + file->path + " " + std::to_string(nNumberOfBytesToRead));
    if (lpOverlapped != nullptr || lpNumberOfBytesRead == nullptr) script().misuse.push_back("ReadFile arguments");
    ScriptedFile& scripted = script().files[file->path];
    const auto index = static_cast<std::size_t>(file->reads++);
    *lpNumberOfBytesRead = 0;
    if (index < scripted.readErrors.size() && scripted.readErrors[index]) return fail(*scripted.readErrors[index]);
    std::uint64_t count = nNumberOfBytesToRead;
    if (file->position >= scripted.bytes.size()) count = 0;
    else count = std::min<std::uint64_t>(count, scripted.bytes.size() - file->position);
    if (index < scripted.readCaps.size() && scripted.readCaps[index]) count = std::min<std::uint64_t>(count, *scripted.readCaps[index]);
    std::memcpy(lpBuffer, scripted.bytes.data() + file->position, count);
    file->position += count;
    *lpNumberOfBytesRead = static_cast<DWORD>(count);
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
    using namespace quellor::test;
    ScriptedHandle* file = find(hFile);
    if (file == nullptr) {
        script().misuse.push_back("WriteFile on a handle that is not open");
        return fail(ERROR_INVALID_HANDLE);
    }
    if (lpOverlapped == nullptr || lpNumberOfBytesWritten == nullptr) {
        script().misuse.push_back("WriteFile without a position or count");
        return fail(ERROR_INVALID_PARAMETER);
    }
    const std::uint64_t at = (std::uint64_t{lpOverlapped->OffsetHigh} << 32) | lpOverlapped->Offset;
    if (lpOverlapped->hEvent != nullptr) script().misuse.push_back("WriteFile with an event");
    script().calls.push_back("write " + file->path + " " + std::to_string(nNumberOfBytesToWrite) + " at " +
                             std::to_string(at));
    ScriptedFile& scripted = script().files[file->path];
    *lpNumberOfBytesWritten = 0;
    if (scripted.writeError) return fail(*scripted.writeError);
    DWORD count = nNumberOfBytesToWrite;
    if (scripted.writeCap) count = std::min(count, *scripted.writeCap);
    if (scripted.bytes.size() < at + count) scripted.bytes.resize(at + count);
    std::memcpy(scripted.bytes.data() + at, lpBuffer, count);
    file->position = at + count;
    *lpNumberOfBytesWritten = count;
    return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    using namespace quellor::test;
    ScriptedHandle* file = find(hFile);
    if (file == nullptr) {
        script().misuse.push_back("GetFileSizeEx on a handle that is not open");
        return fail(ERROR_INVALID_HANDLE);
    }
    script().calls.push_back("size " + file->path);
    const ScriptedFile& scripted = script().files[file->path];
    if (scripted.sizeError) return fail(*scripted.sizeError);
    lpFileSize->QuadPart = static_cast<LONGLONG>(scripted.bytes.size());
    return TRUE;
}

DWORD WINAPI GetFileType(HANDLE hFile) {
    using namespace quellor::test;
    ScriptedHandle* file = find(hFile);
    if (file == nullptr) {
        script().misuse.push_back("GetFileType on a handle that is not open");
        lastError = ERROR_INVALID_HANDLE;
        return FILE_TYPE_UNKNOWN;
    }
    return script().files[file->path].fileType;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    using namespace quellor::test;
    ScriptedHandle* file = find(hObject);
    if (file == nullptr) {
        script().misuse.push_back("CloseHandle on a handle that is not open");
        return fail(ERROR_INVALID_HANDLE);
    }
    script().calls.push_back("close " + file->path);
    file->open = false;
    --script().openHandles;
    return TRUE;
}

DWORD WINAPI GetLastError() { return quellor::test::lastError; }

void WINAPI SetLastError(DWORD dwErrCode) { quellor::test::lastError = dwErrCode; }
