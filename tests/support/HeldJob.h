#pragma once

// Holds the jobs of a screen's AnalysisWorker at their start until the test lets them go, so that
// the test can stop or leave the screen while an analysis is in the middle of its work.

#include "core/AnalysisWorker.h"
#include "tests/support/UiTestSupport.h"

#include <atomic>
#include <memory>

namespace testsupport
{
    // Runs the message loop until the worker's last job has landed (or was dropped).
    inline ::testing::AssertionResult landed (const AnalysisWorker& worker)
    {
        return pumpUntil ([&worker] { return ! worker.isBusy(); });
    }

    class HeldJob
    {
    public:
        // Set before the job is submitted; jobs submitted later are held too until release().
        explicit HeldJob (AnalysisWorker& worker) : gate (std::make_shared<Gate>())
        {
            worker.onJobStarting = [g = gate]
            {
                g->entered.store (true);
                // The bound is only a hang guard for a test that fails before it releases.
                g->released.wait (hangGuardMs);
            };
        }

        ~HeldJob() { release(); }

        // Runs the message loop until a job has come to the hold.
        ::testing::AssertionResult waitUntilHeld()
        {
            return pumpUntil ([g = gate] { return g->entered.load(); });
        }

        void release() { gate->released.signal(); }

    private:
        struct Gate
        {
            std::atomic<bool> entered { false };
            juce::WaitableEvent released { true };
        };
        std::shared_ptr<Gate> gate;
    };
}
