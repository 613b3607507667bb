#pragma once

// The time-alignment screen driven as the user drives it, for the tests of it and of the screens
// built on its takes.

#include "core/ChannelCatalogue.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/UiTestSupport.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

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

    // A channel measured on the simulated car: the speaker the car builds for it on a program
    // output (0-based), its delay in samples, level and polarity.
    struct CarPath
    {
        juce::String id;
        int output;
        double delaySamples;
        double gainDb;
        bool inverted;
    };

    // The car of those speakers over background noise at -60 dBFS; its second input carries output 1
    // unchanged (the loopback input 1).
    inline rig::CarConfig carOf (const std::vector<CarPath>& paths)
    {
        rig::CarConfig car;
        car.noiseDbfs = -60.0;

        for (const auto& p : paths)
            car.paths.push_back (rigtest::speaker (p.output, p.delaySamples, p.gainDb, p.inverted));

        return car;
    }

    // Every path's channel measured as the installer would: the channels chosen, the shortest sweep,
    // the loopback calibrated, each channel's card routed to its output, the whole sequence run.
    inline ::testing::AssertionResult measureEveryPath (SweepPanel& panel, AudioEngine& engine,
                                                        const std::vector<CarPath>& paths, int loopbackInput)
    {
        std::set<juce::String> ids;
        for (const auto& p : paths)
        {
            if (ChannelCatalogue::instance().findById (p.id) == nullptr)
                return ::testing::AssertionFailure() << "no channel " << p.id;
            ids.insert (p.id);
        }

        panel.setEnabledChannels (ids);
        choose (panel.lengthCombo, 1);     // the shortest sweep

        if (auto calibrated = calibrateOnScreen (panel, engine, loopbackInput); ! calibrated)
            return calibrated;

        for (const auto& p : paths)
            panel.cardMenuChosen (p.id, SweepPanel::firstOutputItem + p.output);

        click (panel.sequenceButton);
        return testsupport::pumpUntil ([&] { return ! panel.sequenceRunning && panel.isIdle(); });
    }
}
