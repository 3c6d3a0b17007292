// Quellor Rescue's process entry on Windows: a GUI-subsystem program, no console. Its
// arguments are folders and files to read (a shortcut's, or those dropped on its icon).
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/rescue_app.h"
#include "platform/win32/process.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
    if (!quellor::platform::prepareProcess()) return 1;
    // The C runtime's split of the command line, in the ANSI code page as every path
    // the program handles.
    std::vector<std::string> paths;
    for (int i = 1; i < __argc; ++i) paths.emplace_back(__argv[i]);
    return quellor::RunRescueApplication(paths);
}
