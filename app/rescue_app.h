// Quellor Rescue's entry, shared by the platforms' process entries (main on POSIX,
// WinMain on Windows): they call it with the command line's arguments.
#ifndef QUELLOR_APP_RESCUE_APP_H
#define QUELLOR_APP_RESCUE_APP_H

#include <string>
#include <vector>

namespace quellor {

// Initialises the application, creates the rescue window (its settings and undo
// folder the user's own), reads the folders and files given, and runs the message
// loop until the window closes. An Exception escaping that is shown; the result is
// always 0.
int RunRescueApplication(const std::vector<std::string>& paths);

}  // namespace quellor

#endif
