#include <vcl.h>

#include <deque>
#include <mutex>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/events.h"

namespace vcl {
namespace {

std::mutex queueMutex;
std::deque<std::function<void()>> queued;
// One wake at a time: a worker reporting thousands of times wakes the window's thread
// once for everything it queued meanwhile.
bool wakePending = false;

void runQueued() {
    std::deque<std::function<void()>> batch;
    {
        const std::lock_guard<std::mutex> lock(queueMutex);
        batch.swap(queued);
        wakePending = false;
    }
    for (auto& method : batch) Dispatch([&method] { method(); });
}

}  // namespace

void QueueToMainThread(std::function<void()> method) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(queueMutex);
        queued.push_back(std::move(method));
        wake = !wakePending;
        wakePending = true;
    }
    if (wake) backend::wakeMainThread(&runQueued);
}

void RunQueuedNow() {
    runQueued();
}

}  // namespace vcl
