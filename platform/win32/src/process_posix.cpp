#include "platform/win32/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "platform/win32/src/posix_process.h"

namespace quellor::posix {

void ignoreLeaseBreaks() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGIO, SIG_IGN);
    });
}

}  // namespace quellor::posix

namespace quellor::platform {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The handler is reset to the default as it runs (SA_RESETHAND): a second signal ends
// the process.
void noteInterrupt(int) { interrupted.store(true); }

}  // namespace

const std::atomic<bool>& stopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
    return interrupted;
}

void stopAsOnInterrupt() { interrupted.store(true); }

void keepRunningWhenOutputCloses() { ::signal(SIGPIPE, SIG_IGN); }

bool prepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is this one, those below it being open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null != fd) {
            if (null >= 0) ::close(null);
            return false;
        }
    }
    ::signal(SIGXFSZ, SIG_IGN);
    posix::ignoreLeaseBreaks();
    return true;
}

}  // namespace quellor::platform
