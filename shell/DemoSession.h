#pragma once

#include "session/model/Measurement.h"

// Made-up results for the capture mode's demonstration and for tests that need a plausible channel
// without measuring one.
namespace DemoSession
{
    // A sweep result with a bass bump around 120 Hz of the given height, a presence dip around
    // 2.5 kHz of the given depth, a gentle treble fall and a ripple, arriving after the given delay:
    // 8192 bins at 48 kHz. Id and name are the name; level 0 dB.
    Session::Measurement makeMeasurement (const juce::String& name, float bumpDb, float dipDb, float delayMs);
}
