// What each process entry (quellor's and quellor-cli's) calls first, before it opens
// any file or display.
#ifndef QUELLOR_PLATFORM_WIN32_PROCESS_H
#define QUELLOR_PLATFORM_WIN32_PROCESS_H

namespace quellor::platform {

// On POSIX: points any closed standard descriptor (0, 1, 2) at /dev/null, so that no
// file opened later takes its number and receives the stream's output; makes a write
// past the file-size limit fail with a code instead of ending the process (SIGXFSZ);
// and keeps a broken file lease from ending it (SIGIO). On Windows there is nothing to
// do: a file opened there never takes a standard handle's place, and neither signal
// exists. Returns false when a closed descriptor cannot be filled; the process should
// then end without opening anything.
bool prepareProcess();

}  // namespace quellor::platform

#endif
