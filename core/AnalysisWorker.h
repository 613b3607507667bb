#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// One thread of its own that runs a screen's heavy analysis off the message thread and hands what
// it found back to that thread. A screen owns one and submits a job: the job runs on the worker
// and returns a call, which the worker posts to the message thread; that call lands there unless
// the screen cancelled (or submitted again) in the meantime. Cancelling returns at once: a job
// already running is told through its flag and runs to its end, but what it returns is dropped.
//
//   worker.submit ([recording, sweep, this] (const std::atomic<bool>& cancelled)
//   {
//       auto side = analyse (recording, sweep);          // worker thread: only the job's own copies
//       return std::function<void()> ([this, side = std::move (side)]
//       {
//           showSide (side);                              // message thread, not after cancel()
//       });
//   });
//
// Threads: submit, cancel and isBusy on the message thread only. The job may read only what it
// owns (copied in) or what nothing writes while it runs. The call it returns may touch the screen:
// it runs only while the worker (and so, its owner) exists.
class AnalysisWorker
{
public:
    using Landing = std::function<void()>;
    using Job = std::function<Landing (const std::atomic<bool>& cancelled)>;

    // niceness lowers the thread's priority as nice(1) would (0 keeps the program's): a worker whose
    // jobs are not waited for (sounds made ahead, say) gives way to the message thread on a busy
    // machine.
    explicit AnalysisWorker (int niceness = 0);
    // Cancels, and waits for a job already running to end: it may hold the process's FFT plans.
    ~AnalysisWorker();

    // Replaces a job not yet started and cancels a running one.
    void submit (Job job);
    void cancel();

    // A job submitted whose call has neither landed nor been cancelled.
    bool isBusy() const noexcept { return busy; }

    // For the tests: called on the worker as each job starts (set it before submit). A test that
    // blocks here holds the job in the middle of its work.
    std::function<void()> onJobStarting;

    // For the tests, any thread: the worker is inside a job now.
    bool isRunningJob() const noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::thread thread;
    bool busy = false;

    AnalysisWorker (const AnalysisWorker&) = delete;
    AnalysisWorker& operator= (const AnalysisWorker&) = delete;
};
