// Work the window hands to a thread of its own, so that it keeps answering while a
// card is read or clips are fixed: one job at a time, stopped on request. The window's
// thread never waits for a job that runs: a job started while another runs asks that one
// to stop and follows it; only the job's end (the destructor) waits, once the window's
// event loop is over.
#ifndef QUELLOR_UI_BACKGROUND_JOB_H
#define QUELLOR_UI_BACKGROUND_JOB_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quellor::ui {

// What a job's thread says when its work ran out of memory: the work is dropped there,
// and whatever it had begun on a file is as the commands leave it (the record first).
extern const char kJobOutOfMemory[];

class BackgroundJob {
public:
    BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    // Asks the job to stop and waits for it.
    ~BackgroundJob();

    // Called on the job's thread, with kJobOutOfMemory, when a job's work ran out of
    // memory: no message of its own follows from that work, so the window hears it here.
    void onFailure(std::function<void(const std::string& sentence)> failed);
    // Runs `work` on the job's thread; it should look at `stop` now and then. A job still
    // running is asked to stop, and this one runs when it has ended.
    void start(std::function<void(const std::atomic<bool>& stop)> work);
    // Asks the running job, and one waiting to run, to stop.
    void requestStop();
    bool stopRequested() const;
    // True from start until the work has returned (and no other waits to run).
    bool running() const;
    // Waits until no work runs or waits: for a caller whose event loop is over.
    void wait();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// A thread that does only the latest of the requests given to it: a request that
// arrives while one is done replaces any still waiting. For reading the selected clip's
// map, where only the clip now selected matters. A request that runs out of memory is
// dropped and told to onFailure, as a job's is.
class LatestOnly {
public:
    LatestOnly();
    ~LatestOnly();
    LatestOnly(const LatestOnly&) = delete;
    LatestOnly& operator=(const LatestOnly&) = delete;
    void onFailure(std::function<void(const std::string& sentence)> failed);
    void request(std::function<void()> work);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::thread thread_;
};

}  // namespace quellor::ui

#endif
