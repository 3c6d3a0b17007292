#include "engine/undo/undo_store.h"

#include "engine/files/file_probe.h"
#include "engine/files/file_ops.h"

namespace quellor {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A record is a few header ranges, three copies each; anything this large is not one.
constexpr LONGLONG kMaxRecordSize = LONGLONG{1} << 30;

std::string codeText(const std::string& what, DWORD code) { return what + ": code is " + std::to_string(code); }

}  // namespace

UndoStore::UndoStore(std::string folder) : folder_(std::move(folder)) {}

std::string UndoStore::recordPath(const std::string& absolutePath) const {
    std::string path = folder_;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += kSeparator;
    return path + undoRecordName(absolutePath);
}

UndoStore::Found UndoStore::load(FileApi& files, const std::string& absolutePath, UndoRecord& record,
                                 std::string& problem) const {
    const std::string path = recordPath(absolutePath);
    HANDLE handle = files.CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = files.GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Found::No;
        problem = codeText("cannot open the undo record " + path, code);
        return Found::Unreadable;
    }
    FileHandle file(files, handle);
    LARGE_INTEGER size{};
    if (!files.GetFileSizeEx(handle, &size)) {
        problem = codeText("cannot read the undo record " + path, files.GetLastError());
        return Found::Unreadable;
    }
    if (size.QuadPart > kMaxRecordSize) {
        problem = "the undo record " + path + " is too large to be one";
        return Found::Unreadable;
    }
    ByteVector bytes(static_cast<std::size_t>(size.QuadPart));
    if (const DWORD code = fileops::readAt(files, handle, 0, bytes.data(), bytes.size()); code != ERROR_SUCCESS) {
        problem = codeText("cannot read the undo record " + path, code);
        return Found::Unreadable;
    }
    file.close();  // only read: its result changes nothing
    UndoRecord decoded;
    if (const std::string why = decodeUndoRecord(bytes, decoded); !why.empty()) {
        problem = "the undo record " + path + " cannot be used: " + why;
        return Found::Unreadable;
    }
    if (decoded.path != absolutePath) {
        problem = "the undo record " + path + " belongs to another file, " + decoded.path;
        return Found::Unreadable;
    }
    record = std::move(decoded);
    return Found::Yes;
}

void UndoStore::makeFolders(FileApi& files) const {
    // Each step of the path in turn; steps that exist or cannot be made (a drive, a
    // share) are passed over, and the record's own create says whether it worked.
    for (std::size_t i = 1; i <= folder_.size(); ++i) {
        if (i < folder_.size() && folder_[i] != '/' && folder_[i] != '\\') continue;
        const std::string step = folder_.substr(0, i);
        if (step.back() == ':' || step.back() == '/' || step.back() == '\\') continue;
        files.CreateDirectoryA(step.c_str(), nullptr);
    }
}

bool UndoStore::save(FileApi& files, const UndoRecord& record, std::string& problem) const {
    const std::string path = recordPath(record.path);
    const std::string temporary = path + ".new";
    const ByteVector bytes = encodeUndoRecord(record);
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 3 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        handle = files.CreateFileA(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) break;
        const DWORD code = files.GetLastError();
        if (code == ERROR_PATH_NOT_FOUND && attempt == 0) {
            makeFolders(files);
        } else if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
            files.DeleteFileA(temporary.c_str());  // left by a run that was stopped
        } else {
            problem = codeText("cannot write the undo record " + path, code);
            return false;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        problem = codeText("cannot write the undo record " + path, files.GetLastError());
        return false;
    }
    FileHandle file(files, handle);
    DWORD code = fileops::writeAt(files, handle, 0, bytes.data(), bytes.size());
    if (code == ERROR_SUCCESS && !files.FlushFileBuffers(handle)) code = files.GetLastError();
    const bool closed = file.close();
    if (code == ERROR_SUCCESS && !closed) code = files.GetLastError();
    if (code == ERROR_SUCCESS &&
        !files.MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = files.GetLastError();
    }
    if (code != ERROR_SUCCESS) {
        files.DeleteFileA(temporary.c_str());  // a half-written copy is of no use; the old record stays
        problem = codeText("cannot write the undo record " + path, code);
        return false;
    }
    return true;
}

bool UndoStore::remove(FileApi& files, const std::string& absolutePath, std::string& problem) const {
    const std::string path = recordPath(absolutePath);
    if (files.DeleteFileA(path.c_str())) return true;
    const DWORD code = files.GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    problem = codeText("cannot remove the undo record " + path, code);
    return false;
}

}  // namespace quellor
