#include "core/DelayedCall.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// JUCE's own delayed call can come up to a timer period early; this one never does, whatever the
// timer thread was doing when it was asked.
TEST (DelayedCall, NeverComesEarly)
{
    std::vector<double> lateByMs;
    std::vector<int> order;

    for (int i = 0; i < 12; ++i)
    {
        const int delay = 20 + 37 * (i % 4);
        const auto due = juce::Time::getMillisecondCounterHiRes() + delay;
        callNoEarlierThan (delay, [&, due, i] { lateByMs.push_back (juce::Time::getMillisecondCounterHiRes() - due); order.push_back (i); });

        // Calls asked for at different points of the timer thread's cycle.
        testsupport::pump (7);
    }

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return lateByMs.size() == 12; }));

    for (size_t i = 0; i < lateByMs.size(); ++i)
        EXPECT_GE (lateByMs[i], 0.0) << "call " << order[i] << " came early";
}
