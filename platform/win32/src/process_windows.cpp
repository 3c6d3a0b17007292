#include "platform/win32/process.h"

#include <windows.h>

namespace quellor::platform {

namespace {

std::atomic<bool> interrupted{false};

BOOL WINAPI noteInterrupt(DWORD event) {
    if (interrupted.exchange(true)) return FALSE;  // the second: the default, which ends the process
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Returning lets the system end the process at once; waiting here gives the
        // main thread the time the system allows to finish the file in hand.
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

void stopAsOnInterrupt() { interrupted.store(true); }

// No signal to set aside on Windows (see the header).
void keepRunningWhenOutputCloses() {}

// Nothing to prepare on Windows (see the header).
bool prepareProcess() { return true; }

const std::atomic<bool>& stopOnInterrupt() {
    SetConsoleCtrlHandler(noteInterrupt, TRUE);
    return interrupted;
}

}  // namespace quellor::platform
