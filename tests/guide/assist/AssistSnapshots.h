#pragma once

#include "core/ChannelCatalogue.h"
#include "guide/flow/AutoFlow.h"

// Snapshots made by hand for the assistant's tests and benchmarks (no test framework needed).
namespace AssistTest
{
    // The built-in channels, read from no file and never written.
    inline const ChannelCatalogue& catalogue()
    {
        static const ChannelCatalogue defaults { juce::File() };
        return defaults;
    }

    inline Session::Measurement take (const char* id, float delayMs = 0.0f, float snrDb = 40.0f)
    {
        Session::Measurement m;
        m.id = id;
        m.delayMs = delayMs;
        m.snrDb = snrDb;
        return m;
    }

    // A snapshot in which no rule of setup or quality fires by itself: device open, microphone
    // calibrated with its curve, no reading, a flat target.
    inline AutoFlow::Context quiet()
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        c.micCalibrated = true;
        c.micCurveLoaded = true;
        c.targetFreqs = { 20.0f, 20000.0f };
        c.targetDb = { 0.0f, 0.0f };
        return c;
    }
}
