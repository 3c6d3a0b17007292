#include "ui/background_job.h"

#include <condition_variable>
#include <mutex>

namespace quellor::ui {

BackgroundJob::~BackgroundJob() {
    requestStop();
    wait();
}

void BackgroundJob::start(std::function<void(const std::atomic<bool>& stop)> work) {
    requestStop();
    wait();
    stop_.store(false);
    running_.store(true);
    thread_ = std::thread([this, work = std::move(work)] {
        work(stop_);
        running_.store(false);
    });
}

void BackgroundJob::wait() {
    if (thread_.joinable()) thread_.join();
}

struct LatestOnly::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> next;
    bool closing = false;
};

LatestOnly::LatestOnly() : state_(std::make_unique<State>()) {
    thread_ = std::thread([state = state_.get()] {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                state->wake.wait(lock, [state] { return state->closing || state->next; });
                if (state->closing) return;
                work = std::move(state->next);
                state->next = nullptr;
            }
            work();
        }
    });
}

LatestOnly::~LatestOnly() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->closing = true;
    }
    state_->wake.notify_one();
    thread_.join();
}

void LatestOnly::request(std::function<void()> work) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->next = std::move(work);
    }
    state_->wake.notify_one();
}

}  // namespace quellor::ui
