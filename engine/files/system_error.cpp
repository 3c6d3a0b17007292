#include "engine/files/system_error.h"

#include "platform/text/number_text.h"

namespace quellor {

const char* systemErrorReason(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "path not found";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_NOT_ENOUGH_MEMORY: return "not enough memory";
    case ERROR_SHARING_VIOLATION: return "in use by another program";
    case ERROR_HANDLE_EOF: return "the file ended early";
    case ERROR_DISK_FULL: return "disk full";
    case ERROR_INVALID_NAME: return "not a valid name";
    case ERROR_FILENAME_EXCED_RANGE: return "name too long";
    case ERROR_FILE_TOO_LARGE: return "past the file-size limit";
    case ERROR_IO_DEVICE: return "device error";
    default: return nullptr;
    }
}

std::string systemErrorText(DWORD code) {
    std::string text = "code is " + text::decimal(code);
    if (const char* reason = systemErrorReason(code)) text += std::string(" (") + reason + ")";
    return text;
}

}  // namespace quellor
