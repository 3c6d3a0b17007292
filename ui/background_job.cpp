#include "ui/background_job.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

namespace quellor::ui {

const char kJobOutOfMemory[] =
    "Out of memory: the work stopped. A clip whose change had begun keeps its undo record: Undo puts it back.";

namespace {

// Runs `work`; false when it ran out of memory (the allocation failures the engine can
// meet: a buffer, a list that grows, a size too large to hold).
template <class Work>
bool ranWhole(Work&& work) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return false;
}

}  // namespace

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
        if (!ranWhole([&] { work(stop_); }) && failed_) failed_(kJobOutOfMemory);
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
    std::function<void(const std::string&)> failed;
    bool closing = false;
};

LatestOnly::LatestOnly() : state_(std::make_unique<State>()) {
    thread_ = std::thread([state = state_.get()] {
        for (;;) {
            std::function<void()> work;
            std::function<void(const std::string&)> tell;
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                state->wake.wait(lock, [state] { return state->closing || state->next; });
                if (state->closing) return;
                work = std::move(state->next);
                state->next = nullptr;
                tell = state->failed;
            }
            if (!ranWhole(work) && tell) tell(kJobOutOfMemory);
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

void LatestOnly::onFailure(std::function<void(const std::string& sentence)> failed) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failed = std::move(failed);
}

void LatestOnly::request(std::function<void()> work) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->next = std::move(work);
    }
    state_->wake.notify_one();
}

}  // namespace quellor::ui
