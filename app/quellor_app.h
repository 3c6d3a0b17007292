// The window program's entry, shared by the platforms' process entries (main on
// POSIX, WinMain on Windows): they call it and return what it returns.
#ifndef QUELLOR_APP_QUELLOR_APP_H
#define QUELLOR_APP_QUELLOR_APP_H

namespace quellor {

// Initialises the application, creates the main form and runs the message loop until
// it closes. An Exception escaping that is shown; the result is always 0.
int RunQuellorApplication();

}  // namespace quellor

#endif
