// The worker that runs a screen's analysis off the message thread: a job's call lands on the
// message thread; cancel and a newer submit drop it, without waiting for a running job; a worker
// destroyed before its call came to the message thread never calls it.

#include "core/AnalysisWorker.h"

#include "tests/support/HeldJob.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace analysis_worker_test
{

namespace
{
    // A job that records which thread ran it and lands its value into `landed`.
    AnalysisWorker::Job jobFor (int value, std::vector<int>& landed, std::atomic<bool>& offMessageThread)
    {
        return [value, &landed, &offMessageThread] (const std::atomic<bool>&)
        {
            offMessageThread.store (! juce::MessageManager::getInstance()->isThisTheMessageThread());
            return AnalysisWorker::Landing ([value, &landed]
            {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                landed.push_back (value);
            });
        };
    }
}

TEST (AnalysisWorker, ALandingReachesTheMessageThreadOnce)
{
    AnalysisWorker worker;
    std::vector<int> landed;
    std::atomic<bool> offMessageThread { false };

    worker.submit (jobFor (1, landed, offMessageThread));
    EXPECT_TRUE (worker.isBusy());
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! worker.isBusy(); }));
    testsupport::runPendingMessages();
    EXPECT_EQ (landed, std::vector<int> { 1 });
    EXPECT_TRUE (offMessageThread.load());
}

// Cancel while the job runs, cancel before it starts, and a newer job over a running one: only the
// newest submitted since the last cancel lands, and the cancelled job sees its flag.
TEST (AnalysisWorker, CancelAndANewerJobDropWhatRunsWithoutWaitingForIt)
{
    AnalysisWorker worker;
    std::vector<int> landed;
    std::atomic<bool> offMessageThread { false }, sawCancel { false };

    {
        testsupport::HeldJob held (worker);
        worker.submit ([&] (const std::atomic<bool>& cancelled)
        {
            // Held at the start; by the time it is let go the test has cancelled.
            sawCancel.store (cancelled.load());
            return AnalysisWorker::Landing ([&landed] { landed.push_back (0); });
        });
        ASSERT_TRUE (held.waitUntilHeld());
        worker.cancel();
        EXPECT_TRUE (worker.isRunningJob()) << "cancel waited for the job";
        EXPECT_FALSE (worker.isBusy());

        // Submitted while the cancelled job is still held: it waits its turn, then lands.
        worker.submit (jobFor (2, landed, offMessageThread));
        held.release();
    }
    worker.onJobStarting = nullptr;
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! worker.isBusy(); }));
    testsupport::runPendingMessages();
    EXPECT_TRUE (sawCancel.load());
    EXPECT_EQ (landed, std::vector<int> { 2 });

    // A job replaced before it ran never runs.
    {
        testsupport::HeldJob held (worker);
        std::atomic<int> ran { 0 };
        worker.submit ([&] (const std::atomic<bool>&) { ++ran; return AnalysisWorker::Landing ([&landed] { landed.push_back (3); }); });
        ASSERT_TRUE (held.waitUntilHeld());
        worker.submit ([&] (const std::atomic<bool>&) { ++ran; return AnalysisWorker::Landing ([&landed] { landed.push_back (4); }); });
        worker.submit ([&] (const std::atomic<bool>&) { ++ran; return AnalysisWorker::Landing ([&landed] { landed.push_back (5); }); });
        held.release();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! worker.isBusy(); }));
        testsupport::runPendingMessages();
        EXPECT_EQ (ran.load(), 2) << "the first, held, and the last";
    }
    EXPECT_EQ (landed, (std::vector<int> { 2, 5 }));
}

// The call is posted once the job is done; a worker destroyed before the message thread comes to
// it (its owner gone with it) drops it.
TEST (AnalysisWorker, ALandingPostedBeforeTheWorkerWentIsDropped)
{
    std::vector<int> landed;
    std::atomic<bool> done { false };
    {
        AnalysisWorker worker;
        worker.submit ([&] (const std::atomic<bool>&)
        {
            return AnalysisWorker::Landing ([&landed] { landed.push_back (1); });
        });
        worker.submit ([&] (const std::atomic<bool>&)
        {
            done.store (true);
            return AnalysisWorker::Landing ([&landed] { landed.push_back (2); });
        });
        ASSERT_TRUE (testsupport::waitFor ([&] { return done.load() && ! worker.isRunningJob(); })) << "hang guard";
    }
    testsupport::runPendingMessages();
    EXPECT_TRUE (landed.empty());
}

// A worker asked to give way runs its jobs that much nicer than the program; one not asked keeps the
// program's priority. The nice value is per thread: the message thread's stays as it was.
TEST (AnalysisWorker, ANicerWorkerRunsItsJobsAtALowerPriority)
{
    const int program = getpriority (PRIO_PROCESS, 0);
    if (program + 10 > 19)
        GTEST_SKIP() << "the program already runs at nice " << program;

    for (const int niceness : { 0, 10 })
    {
        SCOPED_TRACE (niceness);
        AnalysisWorker worker (niceness);
        std::atomic<int> seen { -100 };
        worker.submit ([&seen] (const std::atomic<bool>&)
        {
            seen.store (getpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid))));
            return AnalysisWorker::Landing ([] {});
        });
        ASSERT_TRUE (testsupport::landed (worker));
        EXPECT_EQ (seen.load(), program + niceness);
    }
    EXPECT_EQ (getpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid))), program);
}

} // namespace analysis_worker_test
