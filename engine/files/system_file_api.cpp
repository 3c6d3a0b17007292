#include "engine/files/file_api.h"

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
    BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                          DWORD dwMoveMethod) override {
        return ::SetFilePointerEx(hFile, liDistanceToMove, lpNewFilePointer, dwMoveMethod);
    }
    BOOL SetEndOfFile(HANDLE hFile) override { return ::SetEndOfFile(hFile); }
    BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) override {
        return ::GetFileInformationByHandle(hFile, lpFileInformation);
    }
    BOOL GetVolumeInformationByHandleW(HANDLE hFile, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                       LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                       LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer,
                                       DWORD nFileSystemNameSize) override {
        return ::GetVolumeInformationByHandleW(hFile, lpVolumeNameBuffer, nVolumeNameSize, lpVolumeSerialNumber,
                                               lpMaximumComponentLength, lpFileSystemFlags, lpFileSystemNameBuffer,
                                               nFileSystemNameSize);
    }
    DWORD GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) override {
        return ::GetFinalPathNameByHandleA(hFile, lpszFilePath, cchFilePath, dwFlags);
    }
    BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) override {
        return ::MoveFileExA(lpExistingFileName, lpNewFileName, dwFlags);
    }
    BOOL DeleteFileA(LPCSTR lpFileName) override { return ::DeleteFileA(lpFileName); }
    BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) override {
        return ::CreateDirectoryA(lpPathName, lpSecurityAttributes);
    }
    HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                        LPCSTR lpName) override {
        return ::CreateEventA(lpEventAttributes, bManualReset, bInitialState, lpName);
    }
    BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                             BOOL bWait) override {
        return ::GetOverlappedResult(hFile, lpOverlapped, lpNumberOfBytesTransferred, bWait);
    }
    BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                     const FILETIME* lpLastWriteTime) override {
        return ::SetFileTime(hFile, lpCreationTime, lpLastAccessTime, lpLastWriteTime);
    }
    void GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime) override {
        ::GetSystemTimeAsFileTime(lpSystemTimeAsFileTime);
    }
};

}  // namespace

FileApi& systemFileApi() {
    static SystemFileApi api;
    return api;
}

}  // namespace quellor
