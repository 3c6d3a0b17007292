// The one place where POSIX errors become Win32 error codes (table in <windows.h>).
#ifndef QUELLOR_POSIX_ERROR_H
#define QUELLOR_POSIX_ERROR_H

#include <windows.h>

namespace quellor::posix {

// path is the name the failing call was given, or nullptr when the call took a handle:
// an ENOENT for a path tells a missing file (2) from a missing folder on the way (3).
DWORD win32ErrorFromErrno(int err, const char* path);

}  // namespace quellor::posix

#endif
