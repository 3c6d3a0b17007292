// A scripted stand-in for the file functions: in-memory files, failures on demand and a
// record of every call, for what a real disk rarely gives (a failed read, a failed or
// short write, a failed flush or close) and for the order of the calls.
#ifndef QUELLOR_TESTS_SUPPORT_SCRIPTED_FILE_API_H
#define QUELLOR_TESTS_SUPPORT_SCRIPTED_FILE_API_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/files/file_api.h"
#include "tests/support/test_support.h"

namespace quellor::test {

enum class FileCall {
    Open, Read, Write, Size, Flush, Close, Seek, Truncate, Info, Name, Rename, Delete, MakeFolder, SetTime,
    Event,  // CreateEventA
    Wait    // GetOverlappedResult
};
inline constexpr int kFileCallKinds = 16;

// The nth call of a kind (counted from 1 over all files) transfers at most `limit`
// bytes and then fails with `error`, or succeeds short when `error` is 0. A failing
// close still releases the handle, as on both systems. An overlapped read can fail as
// it starts (a Read fault: no bytes) or when its outcome is asked for (a Wait fault:
// `limit` bytes, then `error`), so any one read of a batch fails either way.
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
};

class ScriptedFileApi final : public FileApi {
public:
    std::map<std::string, ScriptedFile> files;  // by path; any other path is not found
    std::set<std::string> folders;              // besides "", the working folder
    std::vector<Fault> faults;
    // Offsets no read may cross, on every file: a bad sector, which fails each time.
    std::set<std::uint64_t> badBytes;
    // Overlapped reads end as they start (ReadFile gives TRUE) instead of staying pending
    // until their outcome is asked for: Windows does either.
    bool readsEndAtOnce = false;
    std::vector<std::string> calls;   // e.g. "open target", "write target 396 at 0", "close target"
    std::vector<std::string> misuse;  // calls with arguments the engine must never use
    // Told of each open as it is recorded ("open X", "open to read X", ...), before it is
    // made: another program's doing between two of the engine's steps.
    std::function<void(const std::string& call)> onOpen;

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
    BOOL GetVolumeInformationByHandleW(HANDLE hFile, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                       LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                       LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer,
                                       DWORD nFileSystemNameSize) override;
    DWORD GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) override;
    BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) override;
    BOOL DeleteFileA(LPCSTR lpFileName) override;
    BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) override;
    BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                     const FILETIME* lpLastWriteTime) override;
    void GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime) override;
    HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                        LPCSTR lpName) override;
    BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                             BOOL bWait) override;

    // Overlapped reads started and not yet asked for, on every handle.
    std::size_t readsRunning() const { return running_.size(); }
    // The most overlapped reads that were running at once.
    std::size_t mostRunning() const { return mostRunning_; }

private:
    struct OpenFile {
        std::string path;
        std::uint64_t position = 0;
        bool open = false;
        bool overlapped = false;
        bool event = false;
    };
    // An overlapped read between ReadFile and GetOverlappedResult.
    struct Running {
        HANDLE file = nullptr;
        std::uint64_t offset = 0;
        std::uint8_t* buffer = nullptr;
        DWORD count = 0;
    };
    // Copies what a read at `offset` gets into `buffer`; false at a bad byte.
    bool copyOut(const std::string& path, std::uint64_t offset, std::uint8_t* buffer, DWORD& count) const;
    void finishOverlapped(OVERLAPPED* overlapped, DWORD status, DWORD bytes);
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
    std::map<OVERLAPPED*, Running> running_;
    std::size_t mostRunning_ = 0;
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
