#pragma once

// A watchdog for the steps of a test that block without a deadline of their own: libjack's client
// open, activate and connect inside JUCE's JACK device, closing that device, stopping a child. A step
// that hangs there would otherwise sit silent until ctest's time-out kills the process, leaving a
// log that ends at "[ RUN ]". Watched, the step reports itself once its hang guard passes: which
// step hung (and which others were under way), the stacks of every thread of the test process and
// of the JACK processes it started (gdb), and the logs of the test's servers and cars; then the
// process aborts, so the test fails with that record.
//
//     harness::WatchedStep step ("opening the engine on the car", temp.get());
//     engine.reinitialiseDevice();                  // reported if it has not returned in 120 s
//
// Cheap and quiet while nothing hangs: one thread, started by the first step, sleeping on a
// condition variable until the earliest deadline.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>

namespace harness
{
    // Hang guard: far longer than any watched step takes on a loaded machine or under a sanitizer
    // (their own waits give up after testsupport::hangGuardMs, 60 s), and well under ctest's 600 s,
    // so the report comes while the process still lives.
    constexpr int stepHangGuardMs = 120000;

    // The same for a whole test, from SetUp to TearDown.
    constexpr int testHangGuardMs = 450000;

    // Watches the step for the object's lifetime. `logFolder`'s *.log files go into the report.
    // A negative hangGuard takes the current default (stepHangGuardMs unless a HangWatchTrial says
    // otherwise).
    class WatchedStep
    {
    public:
        explicit WatchedStep (std::string what, juce::File logFolder = {}, int hangGuard = -1);
        ~WatchedStep();
        WatchedStep (const WatchedStep&) = delete;
        WatchedStep& operator= (const WatchedStep&) = delete;

    private:
        std::uint64_t id;
    };

    // For the watch's own tests: while it lives, steps armed with the default guard get `guardMs`,
    // and a hang is handed to `reaction` (on the watch's thread) instead of aborting the process.
    // The reaction may unblock the step; a step is reported once.
    class HangWatchTrial
    {
    public:
        HangWatchTrial (int guardMs, std::function<void (const std::string& report)> reaction);
        ~HangWatchTrial();
        HangWatchTrial (const HangWatchTrial&) = delete;
        HangWatchTrial& operator= (const HangWatchTrial&) = delete;
    };
}
