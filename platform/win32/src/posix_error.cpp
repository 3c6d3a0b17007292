#include "posix_error.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace quellor::posix {

namespace {

// ENOENT means a missing file when the folder that should hold it exists, and a
// missing (or non-folder) step on the way otherwise, as Windows tells the two apart.
bool parentFolderExists(const char* path) {
    std::string parent(path);
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const auto slash = parent.rfind('/');
    if (slash == std::string::npos) return true;  // relative to the working folder
    parent.resize(slash == 0 ? 1 : slash);
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What Windows never accepts in a name: wildcards, the redirection and quoting
// characters, and control characters.
bool holdsCharacterWindowsRefuses(const char* path) {
    for (const char* c = path; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || std::strchr("*?<>|\"", byte) != nullptr) return true;
    }
    return false;
}

// "file/" where file exists and is no folder.
bool namesFileAsFolder(const char* path) {
    std::string name(path);
    if (name.empty() || name.back() != '/') return false;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A file that is not there because Windows could not even name it gets the code
// Windows gives that name. A file that exists here opens whatever its name, as Linux
// allows, and a path too long for an ANSI name is refused only when the system itself
// finds it too long (ENAMETOOLONG): otherwise a refused file at a long path would read
// as a name problem rather than the refusal it is.
DWORD win32ErrorForPath(int err, const char* path) {
    if ((err == ENOENT || err == ENOTDIR) && holdsCharacterWindowsRefuses(path)) return ERROR_INVALID_NAME;
    if (err == ENOTDIR && namesFileAsFolder(path)) return ERROR_INVALID_NAME;
    return ERROR_SUCCESS;
}

}  // namespace

DWORD win32ErrorFromErrno(int err, const char* path) {
    if (err != 0 && path != nullptr) {
        if (const DWORD code = win32ErrorForPath(err, path); code != ERROR_SUCCESS) return code;
    }
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            if (path == nullptr) return ERROR_FILE_NOT_FOUND;
            if (*path == '\0' || !parentFolderExists(path)) return ERROR_PATH_NOT_FOUND;
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case ENXIO:
        case ENODEV:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return ERROR_SHARING_VIOLATION;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case EIO:
            return ERROR_IO_DEVICE;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace quellor::posix
