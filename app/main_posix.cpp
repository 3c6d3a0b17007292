// The window program's process entry on POSIX. It takes no arguments.
#include <cstdio>

#include <vcl.h>

#include "app/quellor_app.h"
#include "platform/win32/process.h"

int main(int /*argc*/, char** /*argv*/) {
    if (!quellor::platform::prepareProcess()) return 1;
    // Without a display there is no window to show: one clear line and a failure
    // status, rather than the toolkit's own messages or a silent success.
    vcl::String problem;
    if (!vcl::TApplication::DisplayAvailable(problem)) {
        std::fprintf(stderr, "quellor: %s\n", problem.c_str());
        return 1;
    }
    return quellor::RunQuellorApplication();
}
