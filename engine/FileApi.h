#ifndef QUELLOR_ENGINE_FILE_API_H
#define QUELLOR_ENGINE_FILE_API_H

#include <windows.h>

namespace quellor {

// The Win32 file functions the engine calls, as one interface passed into the probe and
// the commands: systemFileApi() reaches the real ones (kernel32 on Windows, our POSIX
// layer elsewhere), and a test passes a stand-in that scripts failures a real disk
// rarely gives. Each method has the name, arguments and result of its Win32 function.
class FileApi {
public:
    virtual ~FileApi() = default;

    virtual HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                               LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                               DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) = 0;
    virtual BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                          LPOVERLAPPED lpOverlapped) = 0;
    virtual BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                           LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) = 0;
    virtual BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) = 0;
    virtual DWORD GetFileType(HANDLE hFile) = 0;
    virtual BOOL FlushFileBuffers(HANDLE hFile) = 0;
    virtual BOOL CloseHandle(HANDLE hObject) = 0;
    virtual DWORD GetLastError() = 0;
};

// The platform's own file functions.
FileApi& systemFileApi();

}  // namespace quellor

#endif
