// What each process entry (quellor's and quellor-cli's) calls first, before it opens
// any file or display.
#ifndef QUELLOR_PLATFORM_WIN32_PROCESS_H
#define QUELLOR_PLATFORM_WIN32_PROCESS_H

#include <atomic>

namespace quellor::platform {

// On POSIX: points any closed standard descriptor (0, 1, 2) at /dev/null, so that no
// file opened later takes its number and receives the stream's output; makes a write
// past the file-size limit fail with a code instead of ending the process (SIGXFSZ);
// and keeps a broken file lease from ending it (SIGIO). On Windows there is nothing to
// do: a file opened there never takes a standard handle's place, and neither signal
// exists. Returns false when a closed descriptor cannot be filled; the process should
// then end without opening anything.
bool prepareProcess();

// For a command that works through many files: asks to be told, instead of being ended,
// the first time the user interrupts it (Ctrl+C), the system asks it to end (SIGTERM)
// or its terminal goes (SIGHUP; on Windows the console's Ctrl+C, Ctrl+Break and close
// events), so that it can finish the file in hand and stop. The flag returned is set
// then; a second such event ends the process as the first would have. On Windows a
// closed console ends the process a few seconds later all the same.
const std::atomic<bool>& stopOnInterrupt();

// Sets that flag as an interrupt would, for a reason of the process's own: its output's
// reader went away. A command that watches it finishes the file in hand and stops.
void stopAsOnInterrupt();

// On POSIX: a write to a pipe whose reader has gone (`| head`) fails with EPIPE instead
// of ending the process (SIGPIPE), so that the file in hand is never left half changed
// and the command can say why it stopped. On Windows such a write fails all the same.
void keepRunningWhenOutputCloses();

}  // namespace quellor::platform

#endif
