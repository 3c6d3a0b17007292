#include "engine/undo/undo_store.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/bytes/little_endian.h"

#include "engine/files/file_probe.h"
#include "engine/files/file_ops.h"

namespace quellor {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif


std::string codeText(const std::string& what, DWORD code) { return what + ": code is " + std::to_string(code); }

// Records are opened as themselves: a link planted in the folder is never followed.
constexpr DWORD kRecordFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

}  // namespace

struct UndoStore::Names {
    std::mutex mutex;
    bool read = false;
    std::vector<std::pair<std::string, std::string>> records;  // record's name, its file's last name
};

UndoStore::UndoStore(std::string folder, std::string shown)
    : folder_(std::move(folder)), shown_(shown.empty() ? folder_ : std::move(shown)) {}

namespace {
std::mutex namesMaking;  // guards every store's names_ pointer itself
}  // namespace

std::shared_ptr<UndoStore::Names> UndoStore::names() const {
    std::lock_guard lock(namesMaking);
    if (!names_) names_ = std::make_shared<Names>();
    return names_;
}

namespace {

std::string joined(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += kSeparator;
    return path + name;
}

}  // namespace

std::string UndoStore::accessPath(const std::string& name) const { return joined(folder_, name); }

std::string UndoStore::recordPath(const FileIdentity& identity) const {
    return joined(shown_, undoRecordName(identity));
}

namespace {

enum class Read { Yes, No, Unreadable };

// The whole of one record file, or why not.
Read readRecord(FileApi& files, const std::string& path, const std::string& shown, ByteVector& bytes,
                std::string& problem) {
    HANDLE handle = files.CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kRecordFlags,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = files.GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Read::No;
        problem = codeText("cannot open the undo record " + shown, code);
        return Read::Unreadable;
    }
    FileHandle file(files, handle);
    LARGE_INTEGER size{};
    if (!files.GetFileSizeEx(handle, &size)) {
        problem = codeText("cannot read the undo record " + shown, files.GetLastError());
        return Read::Unreadable;
    }
    // Larger than any change may make it (undo_record.h): no record of ours.
    if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > kMaxRecordSize) {
        problem = "the undo record " + shown + " is too large to be one";
        return Read::Unreadable;
    }
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    if (const DWORD code = fileops::readAt(files, handle, 0, bytes.data(), bytes.size()); code != ERROR_SUCCESS) {
        problem = codeText("cannot read the undo record " + shown, code);
        return Read::Unreadable;
    }
    file.close();  // only read: its result changes nothing
    return Read::Yes;
}

}  // namespace

UndoStore::Found UndoStore::load(FileApi& files, const FileIdentity& identity, const std::string& absolutePath,
                                 UndoRecord& record, std::string& problem) const {
    std::string shown = recordPath(identity);
    ByteVector bytes;
    Read read = readRecord(files, accessPath(undoRecordName(identity)), shown, bytes, problem);
    if (read == Read::No) {
        shown = joined(shown_, legacyUndoRecordName(absolutePath));
        read = readRecord(files, accessPath(legacyUndoRecordName(absolutePath)), shown, bytes, problem);
    }
    if (read == Read::No) return Found::No;
    if (read == Read::Unreadable) return Found::Unreadable;
    UndoRecord decoded;
    if (const std::string why = decodeUndoRecord(bytes, decoded); !why.empty()) {
        problem = "the undo record " + shown + " cannot be used: " + why;
        return Found::Unreadable;
    }
    // Never another file's bytes: an index handed on to a later file, or a name that now
    // stands for another recording, is told by the identity.
    if (!sameFile(decoded.latest, identity, decoded.legacy)) {
        problem = "the undo record " + shown + " was made for another file that had " +
                  (decoded.path == absolutePath ? "this name" : "this file's number") + " (" + decoded.path + ")";
        return Found::OtherFile;
    }
    record = std::move(decoded);
    return Found::Yes;
}

namespace {

// Whether the file is exactly as the record's change left it (see findByBytes).
std::string lastName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the record's own file is still where it was made, as itself: then the record
// is that file's, however alike another file is (a clip rescued with a donor holds the
// donor's very bytes).
bool ownFileStillThere(FileApi& files, const UndoRecord& record) {
    DWORD error = 0;
    const HANDLE handle = openDiskFile(record.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, error, files);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FileHandle file(files, handle);
    FileIdentity there;
    const bool same = fileops::identityOf(files, handle, there) == ERROR_SUCCESS && sameFile(record.latest, there, record.legacy);
    file.close();  // only looked at
    return same;
}

bool leftByTheChange(FileApi& files, HANDLE file, const FileIdentity& now, const UndoRecord& record) {
    constexpr std::uint64_t kFatTimeStep = 20000000;  // two seconds, in 100 ns ticks
    if (record.state == UndoState::Complete) {
        const std::uint64_t apart = now.modified > record.latest.modified ? now.modified - record.latest.modified
                                                                           : record.latest.modified - now.modified;
        if (now.size != record.latest.size || apart > kFatTimeStep) return false;
    } else if (record.state != UndoState::Prepared || now.size != record.lengthAfter) {
        return false;
    }
    if (record.ranges.empty()) return false;  // nothing to tell it by
    for (const UndoRange& range : record.ranges) {
        ByteVector bytes(range.after.size());
        if (fileops::readAt(files, file, range.offset, bytes.data(), bytes.size()) != ERROR_SUCCESS || bytes != range.after) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// The path a record names, from the start of its body alone (the fields before it have
// fixed sizes); empty when it is no record. The checksums are read later, by the whole.
std::string recordedPath(FileApi& files, const std::string& path) {
    HANDLE handle = files.CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kRecordFlags,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    FileHandle file(files, handle);
    constexpr std::size_t kPathAt = 100;
    ByteVector head(kPathAt);
    if (fileops::readAt(files, handle, 0, head.data(), head.size()) != ERROR_SUCCESS ||
        std::string(head.begin(), head.begin() + 5) != "QUNDO") {
        return {};
    }
    const std::uint32_t length = bytes::readLe32(head.data() + kPathAt - 4);
    if (length == 0 || length > 65536) return {};
    ByteVector named(length);
    if (fileops::readAt(files, handle, kPathAt, named.data(), named.size()) != ERROR_SUCCESS) return {};
    file.close();  // only read
    return std::string(named.begin(), named.end());
}

}  // namespace

void UndoStore::readNames(FileApi& files, Names& view) const {
    if (view.read) return;
    view.read = true;
    std::error_code failed;
    for (std::filesystem::directory_iterator it(std::filesystem::path(folder_), failed), end; !failed && it != end;
         it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".undo") != 0) continue;
        const std::string named = recordedPath(files, accessPath(name));
        if (!named.empty()) view.records.emplace_back(name, lastName(named));
    }
    std::sort(view.records.begin(), view.records.end());
}

UndoStore::Found UndoStore::findByFileSystem(FileApi& files, HANDLE file, const FileIdentity& now, UndoRecord& record,
                                             std::string& problem) const {
    // A record is named by the volume and the file index it was made under: only those
    // with this file's index can be its own.
    const std::string own = undoRecordName(now);
    const std::string indexPart = own.substr(own.size() - std::string("0000000000000000.undo").size());
    std::vector<std::string> names;
    const std::shared_ptr<Names> view = this->names();
    {
        std::lock_guard lock(view->mutex);
        readNames(files, *view);
        for (const auto& entry : view->records) {
            const std::string& name = entry.first;
            if (name != own && name.size() == own.size() && name.compare(0, 5, "file-") == 0 &&
                name.compare(name.size() - indexPart.size(), indexPart.size(), indexPart) == 0) {
                names.push_back(name);
            }
        }
    }
    // The file system is asked only for a file some record may be of: a card's clips
    // without records cost it nothing (under Wine each ask is a round trip).
    std::uint32_t serial = 0;
    if (names.empty() || fileops::fileSystemOf(files, file, serial) != ERROR_SUCCESS || serial == 0) return Found::No;
    std::vector<std::string> matches;
    for (const std::string& name : names) {
        ByteVector bytes;
        std::string ignored;
        UndoRecord decoded;
        // The same file system (by its own serial) and the same file on it: this file,
        // whatever device or mount point it is reached by now. Unless the record's own
        // file is still where it was, as itself: a copy of the whole medium, serial and all.
        if (readRecord(files, accessPath(name), joined(shown_, name), bytes, ignored) != Read::Yes ||
            !decodeUndoRecord(bytes, decoded).empty() || decoded.legacy || decoded.fileSystem != serial ||
            decoded.latest.index != now.index || decoded.latest.volume == now.volume ||
            ownFileStillThere(files, decoded)) {
            continue;
        }
        matches.push_back(joined(shown_, name));
        if (matches.size() == 1) record = std::move(decoded);
    }
    if (matches.size() > 1) {
        problem = std::to_string(matches.size()) + " undo records name this file's file system and number (" +
                  matches[0] + ", " + matches[1] + (matches.size() > 2 ? ", ..." : "") +
                  "); which is its own cannot be told";
        return Found::Unreadable;
    }
    return matches.empty() ? Found::No : Found::Yes;
}

UndoStore::Found UndoStore::findByBytes(FileApi& files, HANDLE file, const FileIdentity& now,
                                        const std::string& absolutePath, UndoRecord& record, std::string& shown,
                                        std::string& problem) const {
    std::vector<std::string> names;
    const std::shared_ptr<Names> view = this->names();
    {
        std::lock_guard lock(view->mutex);
        readNames(files, *view);
        const std::string wanted = lastName(absolutePath);
        for (const auto& [name, fileName] : view->records) {
            if (fileName == wanted) names.push_back(name);
        }
    }
    std::vector<std::string> matches;
    for (const std::string& name : names) {
        ByteVector bytes;
        std::string ignored;
        UndoRecord decoded;
        if (readRecord(files, accessPath(name), joined(shown_, name), bytes, ignored) != Read::Yes ||
            !decodeUndoRecord(bytes, decoded).empty() || sameFile(decoded.latest, now, decoded.legacy) ||
            lastName(decoded.path) != lastName(absolutePath) || !leftByTheChange(files, file, now, decoded) ||
            ownFileStillThere(files, decoded)) {
            continue;
        }
        matches.push_back(joined(shown_, name));
        if (matches.size() == 1) {
            record = std::move(decoded);
            record.latest.modified = now.modified;  // as this file system keeps it
        }
    }
    if (matches.size() > 1) {
        problem = std::to_string(matches.size()) + " undo records match the file by the bytes their changes wrote (" +
                  matches[0] + ", " + matches[1] + (matches.size() > 2 ? ", ..." : "") +
                  "); which is its own cannot be told";
        return Found::Unreadable;
    }
    if (matches.empty()) return Found::No;
    shown = matches[0];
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

bool UndoStore::save(FileApi& files, UndoRecord& record, std::string& problem) const {
    const std::string path = accessPath(undoRecordName(record.latest));
    const std::string shown = recordPath(record.latest);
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
            problem = codeText("cannot write the undo record " + shown, code);
            return false;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        problem = codeText("cannot write the undo record " + shown, files.GetLastError());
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
        problem = codeText("cannot write the undo record " + shown, code);
        return false;
    }
    // A record added or written again: findByBytes reads the folder anew.
    std::shared_ptr<Names> view;
    {
        std::lock_guard making(namesMaking);
        view = names_;
    }
    if (view) {
        std::lock_guard lock(view->mutex);
        view->read = false;
        view->records.clear();
    }
    return true;
}

bool UndoStore::seal(FileApi& files, const UndoRecord& record, bool durable, std::string& problem) const {
    const std::string path = accessPath(undoRecordName(record.latest));
    const std::string shown = recordPath(record.latest);
    const ByteVector seal = encodeUndoSeal(record.bodyChecksum, record.state, record.latest);
    HANDLE handle = files.CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      kRecordFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem = codeText("cannot mark the undo record " + shown, files.GetLastError());
        return false;
    }
    FileHandle file(files, handle);
    LARGE_INTEGER size{};
    DWORD code = ERROR_SUCCESS;
    if (!files.GetFileSizeEx(handle, &size)) code = files.GetLastError();
    if (code == ERROR_SUCCESS) {
        code = fileops::writeAt(files, handle, static_cast<std::uint64_t>(size.QuadPart), seal.data(), seal.size());
    }
    if (code == ERROR_SUCCESS && durable && !files.FlushFileBuffers(handle)) code = files.GetLastError();
    const bool closed = file.close();
    if (code == ERROR_SUCCESS && !closed) code = files.GetLastError();
    if (code != ERROR_SUCCESS) {
        problem = codeText("cannot mark the undo record " + shown, code);
        return false;
    }
    return true;
}

bool UndoStore::remove(FileApi& files, const UndoRecord& record, std::string& problem) const {
    const std::string path = accessPath(record.legacy ? legacyUndoRecordName(record.path) : undoRecordName(record.latest));
    if (files.DeleteFileA(path.c_str())) return true;
    const DWORD code = files.GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    problem = codeText("cannot remove the undo record " + recordPath(record.latest), code);
    return false;
}

}  // namespace quellor
