#include "platform/win32/process.h"

namespace quellor::platform {

// Nothing to prepare on Windows (see the header).
bool prepareProcess() { return true; }

}  // namespace quellor::platform
