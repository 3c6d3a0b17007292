// The window's worker threads: a job started while another runs never makes its caller
// wait (the window's thread), and runs once that one has stopped; work that runs out of
// memory is told to onFailure, and the thread goes on to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ui/background_job.h"

namespace quellor::ui {
namespace {

using namespace std::chrono_literals;

// A record of what happened, in order, from any thread.
class Events {
public:
    void add(const std::string& event) {
        const std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    std::vector<std::string> all() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Waits (10 s at most) until `event` has happened.
    bool waitFor(const std::string& event) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

TEST(BackgroundJob, AJobStartedWhileAnotherRunsFollowsItWithoutWaiting) {
    Events events;
    BackgroundJob job;
    job.start([&](const std::atomic<bool>& stop) {
        events.add("first started");
        // Ends only when asked to stop and let go by the test, which can only let go
        // once start() below has returned.
        while (!stop.load() || !events.waitFor("second started by the caller")) std::this_thread::sleep_for(1ms);
        events.add("first ended");
    });
    ASSERT_TRUE(events.waitFor("first started"));
    job.start([&](const std::atomic<bool>& stop) { events.add(stop.load() ? "second stopped at once" : "second ran"); });
    events.add("second started by the caller");
    job.wait();
    EXPECT_EQ(events.all(), (std::vector<std::string>{"first started", "second started by the caller", "first ended",
                                                      "second ran"}));
    EXPECT_FALSE(job.running());
}

TEST(BackgroundJob, WorkThatRunsOutOfMemoryIsToldAndTheThreadGoesOn) {
    Events events;
    BackgroundJob job;
    job.onFailure([&](const std::string& sentence) { events.add("failed: " + sentence); });
    job.start([](const std::atomic<bool>&) { throw std::bad_alloc(); });
    job.wait();
    job.start([&](const std::atomic<bool>&) { events.add("next ran"); });
    job.wait();
    EXPECT_EQ(events.all(), (std::vector<std::string>{std::string("failed: ") + kJobOutOfMemory, "next ran"}));

    LatestOnly latest;
    latest.onFailure([&](const std::string& sentence) { events.add("map failed: " + sentence); });
    latest.request([] { std::vector<char>(1).resize(std::vector<char>().max_size() + 1); });
    EXPECT_TRUE(events.waitFor(std::string("map failed: ") + kJobOutOfMemory));
    latest.request([&] { events.add("map read"); });
    EXPECT_TRUE(events.waitFor("map read"));
}

}  // namespace
}  // namespace quellor::ui
