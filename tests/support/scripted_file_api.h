// A scripted stand-in for the file functions: in-memory files, failures on demand and a
// record of every call, for what a real disk rarely gives (a failed read, a failed or
// short write, a failed flush or close) and for the order of the calls.
#ifndef QUELLOR_TESTS_SUPPORT_SCRIPTED_FILE_API_H
#define QUELLOR_TESTS_SUPPORT_SCRIPTED_FILE_API_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/files/file_api.h"
#include "tests/support/test_support.h"

namespace quellor::test {

enum class FileCall { Open, Read, Write, Size, Flush, Close, Seek, Truncate, Info, Name, Rename, Delete, MakeFolder };
inline constexpr int kFileCallKinds = 13;

// The nth call of a kind (counted from 1 over all files) transfers at most `limit`
// bytes and then fails with `error`, or succeeds short when `error` is 0. A failing
// close still releases the handle, as on both systems.
struct Fault {
    FileCall call;
    int nth;
    DWORD error = 0;
    DWORD limit = 0xFFFFFFFFu;
};

struct ScriptedFile {
    Bytes bytes;
    DWORD fileType = FILE_TYPE_DISK;  // what GetFileType says of it (not recorded as a call)
    std::uint64_t modified = 1;       // its last-write time: a tick of the stand-in's clock
};

class ScriptedFileApi final : public FileApi {
public:
    std::map<std::string, ScriptedFile> files;  // by path; any other path is not found
    std::set<std::string> folders;              // besides "", the working folder
    std::vector<Fault> faults;
    std::vector<std::string> calls;   // e.g. "open target", "write target 396 at 0", "close target"
    std::vector<std::string> misuse;  // calls with arguments the engine must never use

    int openHandles() const;
    int made(FileCall call) const { return counts_[static_cast<int>(call)]; }

    HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                       LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                       DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) override;
    BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                  LPOVERLAPPED lpOverlapped) override;
    BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                   LPOVERLAPPED lpOverlapped) override;
    BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) override;
    DWORD GetFileType(HANDLE hFile) override;
    BOOL FlushFileBuffers(HANDLE hFile) override;
    BOOL CloseHandle(HANDLE hObject) override;
    DWORD GetLastError() override { return lastError_; }
    BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                          DWORD dwMoveMethod) override;
    BOOL SetEndOfFile(HANDLE hFile) override;
    BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) override;
    DWORD GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) override;
    BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) override;
    BOOL DeleteFileA(LPCSTR lpFileName) override;
    BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) override;

private:
    struct OpenFile {
        std::string path;
        std::uint64_t position = 0;
        bool open = false;
    };
    OpenFile* find(HANDLE handle, const char* function);
    // Counts the call and returns its fault, or nullptr when it has none.
    const Fault* next(FileCall call);
    BOOL fail(DWORD code);

    bool folderExists(const std::string& path) const;
    void touch(const std::string& path) { files[path].modified = ++clock_; }

    std::vector<OpenFile> handles_;
    int counts_[kFileCallKinds] = {};
    std::uint64_t clock_ = 1000;
    DWORD lastError_ = 0;
};

}  // namespace quellor::test

#endif
