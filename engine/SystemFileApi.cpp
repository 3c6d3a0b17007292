#include "engine/FileApi.h"

namespace quellor {

namespace {

class SystemFileApi final : public FileApi {
public:
    HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                       LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                       DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) override {
        return ::CreateFileA(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                             dwFlagsAndAttributes, hTemplateFile);
    }
    BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                  LPOVERLAPPED lpOverlapped) override {
        return ::ReadFile(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
    }
    BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                   LPOVERLAPPED lpOverlapped) override {
        return ::WriteFile(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
    }
    BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) override { return ::GetFileSizeEx(hFile, lpFileSize); }
    DWORD GetFileType(HANDLE hFile) override { return ::GetFileType(hFile); }
    BOOL FlushFileBuffers(HANDLE hFile) override { return ::FlushFileBuffers(hFile); }
    BOOL CloseHandle(HANDLE hObject) override { return ::CloseHandle(hObject); }
    DWORD GetLastError() override { return ::GetLastError(); }
};

}  // namespace

FileApi& systemFileApi() {
    static SystemFileApi api;
    return api;
}

}  // namespace quellor
