#pragma once

// The time-alignment screen driven as the user drives it, for the tests of it and of the screens
// built on its takes.

#include "tests/support/UiTestSupport.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

namespace sweeptest
{
    using testsupport::click;

    inline void choose (juce::ComboBox& box, int itemId) { box.setSelectedId (itemId, juce::sendNotificationSync); }

    // The loopback button with output 1 looped back to the device's loopbackInput; the microphone
    // input and the output choice are put back afterwards.
    inline ::testing::AssertionResult calibrateOnScreen (SweepPanel& p, AudioEngine& engine, int loopbackInput)
    {
        const int microphone = engine.getInputChannel();
        const int choice = p.outputCombo.getSelectedId();
        engine.setInputChannel (loopbackInput);
        choose (p.outputCombo, 2);          // "출력 1"
        click (p.loopbackButton);
        auto done = testsupport::pumpUntil ([&] { return p.isIdle(); });
        engine.setInputChannel (microphone);
        choose (p.outputCombo, choice);

        if (done && ! p.getLoopback().calibrated)
            return ::testing::AssertionFailure() << "no calibration held; hint: " << p.hintText;

        return done;
    }
}
