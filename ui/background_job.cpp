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

struct BackgroundJob::State {
    using Work = std::function<void(const std::atomic<bool>& stop)>;
    struct Job {
        Work work;
        std::shared_ptr<std::atomic<bool>> stop;
    };

    mutable std::mutex mutex;
    std::condition_variable wake, idle;
    Job current, next;  // running (its work done when empty), and waiting to run
    bool busy = false;
    bool closing = false;
    std::function<void(const std::string&)> failed;

    void loop() {
        for (;;) {
            Job job;
            std::function<void(const std::string&)> tell;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return closing || next.work; });
                if (closing) return;  // a job waiting then is dropped: it was asked to stop
                job = std::move(next);
                next = {};
                current.stop = job.stop;
                busy = true;
                tell = failed;
            }
            const bool whole = ranWhole([&job] { job.work(*job.stop); });
            if (!whole && tell) tell(kJobOutOfMemory);
            job = {};  // what the work held goes before the next starts
            {
                const std::lock_guard<std::mutex> lock(mutex);
                busy = false;
                current.stop.reset();
                if (!next.work) idle.notify_all();
            }
        }
    }
};

BackgroundJob::BackgroundJob() : state_(std::make_shared<State>()) {}

BackgroundJob::~BackgroundJob() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->current.stop) state_->current.stop->store(true);
        if (state_->next.stop) state_->next.stop->store(true);
        state_->closing = true;
    }
    state_->wake.notify_one();
    if (thread_.joinable()) thread_.join();
}

void BackgroundJob::onFailure(std::function<void(const std::string& sentence)> failed) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failed = std::move(failed);
}

void BackgroundJob::start(std::function<void(const std::atomic<bool>& stop)> work) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->busy && state_->current.stop) state_->current.stop->store(true);
        if (state_->next.stop) state_->next.stop->store(true);  // replaced before it ran
        state_->next = {std::move(work), std::make_shared<std::atomic<bool>>(false)};
    }
    if (!thread_.joinable()) thread_ = std::thread([state = state_.get()] { state->loop(); });
    state_->wake.notify_one();
}

void BackgroundJob::requestStop() {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->current.stop) state_->current.stop->store(true);
    if (state_->next.stop) state_->next.stop->store(true);
}

bool BackgroundJob::stopRequested() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    const auto& latest = state_->next.stop ? state_->next.stop : state_->current.stop;
    return latest && latest->load();
}

bool BackgroundJob::running() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->busy || static_cast<bool>(state_->next.work);
}

void BackgroundJob::wait() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->idle.wait(lock, [this] { return !state_->busy && !state_->next.work; });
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
