// Work on other threads reports to the window's thread through here: controls are
// touched on the window's thread only.
#ifndef QUELLOR_VCL_THREADS_H
#define QUELLOR_VCL_THREADS_H

#include <functional>

namespace vcl {

// From any thread: runs `method` on the window's thread, from its message loop (a modal
// one included), in the order queued. Never blocks the caller. A method that refers to
// a form must find out there whether the form is still there.
void QueueToMainThread(std::function<void()> method);

// On the window's thread: runs what is queued now, at once (for a form about to go).
void RunQueuedNow();

}  // namespace vcl

#endif
