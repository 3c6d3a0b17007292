// Process-wide settings the POSIX file layer relies on.
#ifndef QUELLOR_POSIX_PROCESS_H
#define QUELLOR_POSIX_PROCESS_H

namespace quellor::posix {

// A lease's holder is told of another open by SIGIO, whose default ends the process.
// The lease is released when the handle closes, which each command does at once, so
// the notice is ignored; a handler the program installed itself is left alone.
void ignoreLeaseBreaks();

}  // namespace quellor::posix

#endif
