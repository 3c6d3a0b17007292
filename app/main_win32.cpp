// The window program's process entry on Windows: a GUI-subsystem program, no console.
// It takes no arguments.
#include <windows.h>

#include "app/quellor_app.h"
#include "platform/win32/process.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
    if (!quellor::platform::prepareProcess()) return 1;
    return quellor::RunQuellorApplication();
}
