// Work the window hands to a thread of its own, so that it keeps answering while a
// card is read or clips are fixed: one job at a time, stopped on request, waited for
// when the window goes.
#ifndef QUELLOR_UI_BACKGROUND_JOB_H
#define QUELLOR_UI_BACKGROUND_JOB_H

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace quellor::ui {

class BackgroundJob {
public:
    BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    // Asks the job to stop and waits for it.
    ~BackgroundJob();

    // Runs `work` on a new thread; it should look at `stop` now and then. A job still
    // running is stopped and waited for first.
    void start(std::function<void(const std::atomic<bool>& stop)> work);
    void requestStop() { stop_.store(true); }
    bool stopRequested() const { return stop_.load(); }
    // True from start until the work has returned.
    bool running() const { return running_.load(); }
    void wait();

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
};

// A thread that does only the latest of the requests given to it: a request that
// arrives while one is done replaces any still waiting. For reading the selected clip's
// map, where only the clip now selected matters.
class LatestOnly {
public:
    LatestOnly();
    ~LatestOnly();
    LatestOnly(const LatestOnly&) = delete;
    LatestOnly& operator=(const LatestOnly&) = delete;
    void request(std::function<void()> work);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::thread thread_;
};

}  // namespace quellor::ui

#endif
