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

enum class FileCall {
    Open, Read, Write, Size, Flush, Close, Seek, Truncate, Info, Name, Rename, Delete, MakeFolder, SetTime
};
inline constexpr int kFileCallKinds = 14;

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
    std::uint64_t id = 0;             // its file index; 0: taken from its first name
    std::uint64_t created = 0;        // its creation time; 0: unknown, as on some systems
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
    int madeInAll() const { return calls_; }
    // The file index GetFileInformationByHandle gives the file at `path` (given now if
    // it had none): with the volume, 7, what its undo record is named by.
    std::uint64_t idOf(const std::string& path);

    // The power-loss mode. From the nth call on (counted over every kind), the machine is
    // off: that call and every later one fails with ERROR_NOT_READY and changes nothing.
    int powerLossAt = 0;
    // What the medium holds then: the names a folder flush (or a folder's making) saw,
    // each with its file's bytes as its last flush saw them (none: empty); writes and
    // renames that no flush followed are gone. Calls before the first one have the files
    // as the test set them, all of it on the medium.
    ScriptedFileApi afterPowerLoss() const;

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
    BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                     const FILETIME* lpLastWriteTime) override;
    void GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime) override;

private:
    struct OpenFile {
        std::string path;
        std::uint64_t position = 0;
        bool open = false;
    };
    OpenFile* find(HANDLE handle, const char* function);
    // Counts the call and returns its fault, or nullptr when it has none. A call made
    // with the power off has the fault of the machine: ERROR_NOT_READY, nothing done.
    const Fault* next(FileCall call);
    BOOL fail(DWORD code);

    bool folderExists(const std::string& path) const;
    void touch(const std::string& path) { files[path].modified = ++clock_; }
    // The medium as the files stand before the first call.
    void startMedium();
    // A folder's names, as they now stand, reach the medium.
    void flushFolder(const std::string& folder);

    std::vector<OpenFile> handles_;
    int counts_[kFileCallKinds] = {};
    int calls_ = 0;
    Fault powerOff_{FileCall::Open, 0, 21 /* ERROR_NOT_READY */, 0};
    std::uint64_t clock_ = 1000;
    DWORD lastError_ = 0;
    bool mediumStarted_ = false;
    std::uint64_t nextId_ = std::uint64_t{1} << 40;
    std::map<std::string, std::uint64_t> durableNames_;  // path -> file id
    std::map<std::uint64_t, ScriptedFile> durableFiles_;  // id -> bytes and time at the last flush
    std::set<std::string> durableFolders_;
};

}  // namespace quellor::test

#endif
