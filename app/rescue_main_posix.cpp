// Quellor Rescue's process entry on POSIX: quellor-rescue [FOLDER|FILE]...
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <vcl.h>

#include "app/rescue_app.h"
#include "platform/text/visible_line.h"
#include "platform/win32/process.h"

int main(int argc, char** argv) {
    if (!quellor::platform::prepareProcess()) return 1;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::puts("usage: quellor-rescue [FOLDER|FILE]...\n"
                      "Opens the Quellor Rescue window and reads the clips of each FOLDER (its .avi\n"
                      "files) and each FILE given.");
            return 0;
        } else if (!optionsEnded && arg == "--version") {
            std::puts("quellor-rescue 1.0.0.0");
            return 0;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "quellor-rescue: unknown option %s\nusage: quellor-rescue [FOLDER|FILE]...\n",
                         quellor::text::VisibleLine(arg).c_str());
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    // Without a display there is no window to show: one clear line and a failure
    // status, rather than the toolkit's own messages or a silent success.
    vcl::String problem;
    if (!vcl::TApplication::DisplayAvailable(problem)) {
        std::fprintf(stderr, "quellor-rescue: %s\n", problem.c_str());
        return 1;
    }
    return quellor::RunRescueApplication(paths);
}
