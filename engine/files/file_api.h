#ifndef QUELLOR_ENGINE_FILES_FILE_API_H
#define QUELLOR_ENGINE_FILES_FILE_API_H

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

    // What the undo record needs: its own files and folder, the target's length and
    // identity, and the target's name as the system resolved it.
    virtual BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                  DWORD dwMoveMethod) = 0;
    virtual BOOL SetEndOfFile(HANDLE hFile) = 0;
    virtual BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) = 0;
    // The file system's own serial number, kept in a record so that it is found again
    // after the medium comes back as another device (only the serial is asked for).
    virtual BOOL GetVolumeInformationByHandleW(HANDLE hFile, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                               LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                               LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer,
                                               DWORD nFileSystemNameSize) = 0;
    virtual DWORD GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) = 0;
    virtual BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) = 0;
    virtual BOOL DeleteFileA(LPCSTR lpFileName) = 0;
    virtual BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) = 0;

    // Reads in flight together: ReadFile with an OVERLAPPED on a handle opened with
    // FILE_FLAG_OVERLAPPED, each read with an event of its own, then the outcome of each.
    virtual HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                LPCSTR lpName) = 0;
    virtual BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                     BOOL bWait) = 0;

    // A change with a record dates the file itself, through the handle that wrote it:
    // Windows would otherwise set the last-write time anew when that handle closes, after
    // the record had taken it down.
    virtual BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                             const FILETIME* lpLastWriteTime) = 0;
    virtual void GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime) = 0;
};

// The platform's own file functions.
FileApi& systemFileApi();

}  // namespace quellor

#endif
