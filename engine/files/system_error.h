// The one wording of a system error in a message: "code is N", as the window's log says
// it, with the reason beside it where the code is one the file functions give.
#ifndef QUELLOR_ENGINE_FILES_SYSTEM_ERROR_H
#define QUELLOR_ENGINE_FILES_SYSTEM_ERROR_H

#include <windows.h>

#include <string>

namespace quellor {

// "file not found" for 2, nullptr for a code without a reason of ours. The same words
// on every platform, so that both builds print the same lines.
const char* systemErrorReason(DWORD code);

// "code is 2 (file not found)", "code is 1234".
std::string systemErrorText(DWORD code);

}  // namespace quellor

#endif
