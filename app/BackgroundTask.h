#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <utility>

#include "dicomdir/MediumScan.h"

// One piece of core work on a thread of its own, with the ScanControl through which the
// user-interface thread watches its counts and cancels it. The result is taken by polling
// (a QTimer), so nothing crosses back from the thread on its own and no result can arrive
// after Stop. Whatever the work reads must outlive the task: Stop, or the destructor,
// cancels it and waits for the thread.
template <class Result>
class BackgroundTask {
public:
    BackgroundTask() = default;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask() { Stop(); }

    // Stops the task running, if any, then runs `work(control)` on a new thread. A failure
    // the work throws (out of memory) gives the empty result.
    template <class Work>
    void Start(Work work)
    {
        Stop();
        control_ = std::make_unique<ScanControl>();
        future_ = std::async(std::launch::async, [work = std::move(work), control = control_.get()]() mutable {
            try {
                return Result(work(*control));
            } catch (const std::exception&) {
                return Result();
            }
        });
    }

    // True from Start until the result is taken or the task stopped.
    bool Running() const { return future_.valid(); }
    // True once the work has ended and its result waits to be taken.
    bool Finished() const
    {
        return future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // Waits up to `timeout` for the work to end; true when it has.
    bool WaitFor(std::chrono::milliseconds timeout) const
    {
        return future_.valid() && future_.wait_for(timeout) == std::future_status::ready;
    }
    // The result of a finished task; the task is no longer running afterwards.
    Result Take() { return future_.get(); }

    // Asks the work to stop and waits for its thread; the result is dropped.
    void Stop()
    {
        if (!future_.valid())
            return;
        control_->cancel.store(true);
        future_.wait();
        future_ = {};
    }
    // Asks the work to stop without waiting.
    void Cancel()
    {
        if (control_)
            control_->cancel.store(true);
    }

    // The counts of the running task (all zero before the first Start).
    const ScanControl& Control() const { return control_ ? *control_ : idle_; }
    bool Cancelled() const { return control_ && control_->Cancelled(); }

private:
    std::unique_ptr<ScanControl> control_;
    ScanControl idle_;
    std::future<Result> future_;
};
