/*
 * Keeps one thread waiting on a one-place slot: submit fills it, the thread empties it, runs the
 * job unlocked and posts the returned call to the message thread. The mutex guards the slot and
 * the running job's flag. A stale result is stopped twice, by that flag before posting and by the
 * generation number on arrival.
 */
#include "core/AnalysisWorker.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

struct AnalysisWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    Job pending;
    std::function<void()> starting;
    std::shared_ptr<std::atomic<bool>> pendingFlag, runningFlag;
    std::uint64_t pendingGeneration = 0;
    bool quit = false;
    std::atomic<bool> running { false };

    // Message thread only: what a landing call compares its own generation with.
    std::uint64_t generation = 0;
    AnalysisWorker* owner = nullptr;
};

AnalysisWorker::AnalysisWorker (int niceness) : shared (std::make_shared<Shared>())
{
    shared->owner = this;
    thread = std::thread ([s = shared, niceness]
    {
        // On Linux the nice value is a thread's own; a refusal leaves the thread as it was.
        if (niceness != 0)
            setpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid)), getpriority (PRIO_PROCESS, 0) + niceness);

        for (;;)
        {
            Job job;
            std::function<void()> starting;
            std::shared_ptr<std::atomic<bool>> flag;
            std::uint64_t generation = 0;
            {
                std::unique_lock<std::mutex> lock (s->mutex);
                s->wake.wait (lock, [&] { return s->quit || s->pending != nullptr; });
                if (s->quit)
                    return;
                job = std::move (s->pending);
                // A moved-from std::function may still test non-null, and the wait above would
                // then wake for a job already taken.
                s->pending = nullptr;
                starting = s->starting;
                flag = s->pendingFlag;
                // Set under the same lock that empties the slot, so cancel finds a job either
                // pending or running, never in between.
                s->runningFlag = flag;
                generation = s->pendingGeneration;
                s->running.store (true);
            }

            if (starting)
                starting();

            auto landing = job (*flag);
            job = nullptr;

            if (landing != nullptr && ! flag->load())
            {
                // The weak pointer: a worker destroyed before the message thread comes to this
                // call takes its owner with it.
                juce::MessageManager::callAsync ([weak = std::weak_ptr<Shared> (s), generation, landing = std::move (landing)]
                {
                    const auto alive = weak.lock();
                    // Catches a cancel made after the flag was tested: a first submit posts with
                    // generation 1, a second raises the count to 2, and the first call returns
                    // here.
                    if (alive == nullptr || alive->generation != generation || alive->owner == nullptr)
                        return;
                    // Cleared before the call runs, so a call that submits again leaves busy true.
                    alive->owner->busy = false;
                    landing();
                });
            }

            std::lock_guard<std::mutex> lock (s->mutex);
            s->runningFlag = nullptr;
            s->running.store (false);
        }
    });
}

AnalysisWorker::~AnalysisWorker()
{
    cancel();
    {
        std::lock_guard<std::mutex> lock (shared->mutex);
        // Set under the lock, or the worker could test it, miss the notify and sleep on while join
        // waits.
        shared->quit = true;
    }
    shared->wake.notify_one();
    thread.join();
    shared->owner = nullptr;
}

void AnalysisWorker::submit (Job job)
{
    // Comes first, as it clears busy and raises the generation copied below.
    cancel();
    busy = true;
    {
        std::lock_guard<std::mutex> lock (shared->mutex);
        shared->pending = std::move (job);
        shared->starting = onJobStarting;
        // A fresh flag for each job: resetting a shared one would revive a cancelled job still
        // running.
        shared->pendingFlag = std::make_shared<std::atomic<bool>> (false);
        shared->pendingGeneration = shared->generation;
    }
    shared->wake.notify_one();
}

void AnalysisWorker::cancel()
{
    busy = false;
    ++shared->generation;
    std::lock_guard<std::mutex> lock (shared->mutex);
    shared->pending = nullptr;
    if (shared->runningFlag != nullptr)
        shared->runningFlag->store (true);
}

bool AnalysisWorker::isRunningJob() const noexcept
{
    return shared->running.load();
}
