// The watchdog of the test harness's blocking steps, in process: a step that ends in time says
// nothing, a step that outlives its guard is reported with the steps around it and every thread's
// stack, and by default the report goes to stderr and the process aborts.

#include "tests/support/HangWatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include <unistd.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace hang_watch_test
{

namespace
{
    using namespace std::chrono_literals;

    constexpr auto hangGuard = std::chrono::milliseconds (testsupport::hangGuardMs);

    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }
}

TEST (HangWatch, OnlyTheStepStillUnderWayIsReportedWithTheStepsAroundItAndTheStacks)
{
    testsupport::TempFolder temp;
    ASSERT_TRUE (temp.file ("car-1.log").replaceWithText ("the car says hello\n", false, false, "\n"));

    std::mutex mutex;
    std::vector<std::string> reports;
    std::promise<void> released;

    const harness::HangWatchTrial trial (300, [&] (const std::string& report)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        reports.push_back (report);
        if (reports.size() == 1)
            released.set_value();
    });

    {
        // A guard far beyond its life even on a busy machine: were it never disarmed, the report below
        // would still list it among the steps under way.
        const harness::WatchedStep inTime ("a step that ended in time", {}, testsupport::hangGuardMs);
    }

    const harness::WatchedStep outer ("the outer step", temp.get(), testsupport::hangGuardMs * 10);
    {
        // Stands for a call that blocks: it ends only once the watch has reported it.
        const harness::WatchedStep inner ("waiting to be released");
        ASSERT_EQ (released.get_future().wait_for (hangGuard), std::future_status::ready) << "no report (hang guard)";
    }

    const std::lock_guard<std::mutex> lock (mutex);
    ASSERT_EQ (reports.size(), 1u);
    const auto& report = reports.front();
    EXPECT_TRUE (contains (report, "\"waiting to be released\" has not finished after 0.3 s")) << report;
    EXPECT_TRUE (contains (report, "  the outer step\n  waiting to be released\n")) << report;
    EXPECT_FALSE (contains (report, "ended in time")) << report;
    EXPECT_TRUE (contains (report, "=== stacks of the test process (pid " + std::to_string (::getpid()) + ")")) << report;
    EXPECT_TRUE (contains (report, "HangWatch_OnlyTheStepStillUnderWay")) << "no frame of this test's thread:\n" << report;
    EXPECT_TRUE (contains (report, "--- car-1.log ---\nthe car says hello\n")) << report;
}

TEST (HangWatchDeathTest, AHungStepAbortsAfterWritingItsReport)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_DEATH ({
        int pipeNobodyWrites[2];
        if (::pipe (pipeNobodyWrites) == 0)
        {
            const harness::WatchedStep step ("reading a pipe nobody writes", {}, 200);
            char c;
            (void) ::read (pipeNobodyWrites[0], &c, 1);
        }
    }, "\"reading a pipe nobody writes\" has not finished.*stacks of the test process.*HangWatchDeathTest_AHungStepAbortsAfterWritingItsReport_Test.*end of the hang report");
}

} // namespace hang_watch_test
