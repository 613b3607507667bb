/*
 * Fixes an absolute due time once, then re-arms one-shot JUCE timers until the high-resolution
 * clock has reached it.
 */
#include "core/DelayedCall.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace
{
    void callAt (double dueMs, std::function<void()> call)
    {
        // Rounded up: 2.3 ms left waits 3 ms, where truncation would wake early and need another
        // round.
        const auto waitMs = static_cast<int> (std::ceil (dueMs - juce::Time::getMillisecondCounterHiRes()));

        // A due time already past gives zero or less, raised to 1 ms.
        juce::Timer::callAfterDelay (std::max (1, waitMs), [dueMs, call = std::move (call)]() mutable
        {
            if (juce::Time::getMillisecondCounterHiRes() < dueMs)
                callAt (dueMs, std::move (call));
            else
                call();
        });
    }
}

void callNoEarlierThan (int delayMs, std::function<void()> call)
{
    callAt (juce::Time::getMillisecondCounterHiRes() + delayMs, std::move (call));
}
