#pragma once

#include <functional>

// Runs a call on the message thread no earlier than delayMs from now. juce::Timer::callAfterDelay
// can come early: JUCE's timer thread counts a new timer from its own last wake-up, which may lie
// up to a timer period (100 ms) before the timer was added. This one waits out the rest. The call
// must check itself that what it touches still exists.
void callNoEarlierThan (int delayMs, std::function<void()> call);
