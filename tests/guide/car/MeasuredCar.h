#pragma once

// The main component measured on the simulated car in process, as the assistant's car cases read
// it: two front mid-woofers swept on the time-alignment screen, the target screen on a flat curve,
// the response analysis screen reading the car's noise with its generator off, the microphone
// uncalibrated (UncalibratedMicrophone).

#include "shell/MainComponent.h"

#include "analysis/SoundMeterPanel.h"
#include "setup/ChannelsPanel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "timealign/SweepPanel.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace measuredcar
{
    inline const juce::String left = "fl_mw", right = "fr_mw";

    // For a fixture, as its first member: the settings in a temporary folder before the process's
    // reference levels exist (they keep the folder they were made in), then the microphone
    // uncalibrated for the test and its calibration put back afterwards.
    struct UncalibratedMicrophone
    {
        UncalibratedMicrophone() { kept.levels.micCalibrated.store (false); }

        bool temporarySettings = (testsupport::useTemporarySettingsFolder(), true);
        shelltest::KeptCalibration kept;
    };

    // Out 1: 2.50 ms away, 3 dB down, inverted when asked; Out 2: the other speaker as given.
    inline rig::CarConfig midWooferCar (bool leftInverted, double rightDelaySamples, double rightGainDb)
    {
        rig::CarConfig car;
        car.numOutputs = 2;
        car.paths = { rigtest::speaker (0, 120.0, -3.0, leftInverted), rigtest::speaker (1, rightDelaySamples, rightGainDb) };
        return car;
    }

    // The car the assistant's findings are read on first: the left speaker inverted, the right one
    // 1.00 ms early and 2 dB louder.
    inline rig::CarConfig faultyCar() { return midWooferCar (true, 72.0, -1.0); }

    inline ChannelBtn& channelButton (ChannelsPanel& panel, const juce::String& id)
    {
        for (auto* button : panel.getButtons())
            if (button->id == id)
                return *button;

        throw std::runtime_error ("no channel button for " + id.toStdString());
    }

    // Sweeps both channels (the two front mid-woofers unless named) again and waits for each one's
    // new result.
    inline ::testing::AssertionResult measureBoth (MainComponent& mc, const juce::String& first = left, const juce::String& second = right)
    {
        auto& sweep = mc.sweep();
        auto& model = mc.getSessionModel();

        for (const auto& id : { first, second })
        {
            const auto* before = model.findResult (id);
            const bool hadOne = before != nullptr;
            const auto previous = hadOne ? before->ir : std::vector<float> {};

            if (! sweep.measureChannel (id))
                return ::testing::AssertionFailure() << "the sweep of " << id << " did not start";

            // Hang guard only: a half-second sweep on the car takes about a second.
            const auto done = testsupport::pumpUntil ([&]
                                                      {
                                                          const auto* r = model.findResult (id);
                                                          return sweep.isIdle() && r != nullptr && (! hadOne || r->ir != previous);
                                                      });
            if (! done)
                return ::testing::AssertionFailure() << "no new result for " << id << ": " << done.message();
        }

        return ::testing::AssertionSuccess();
    }

    // The engine on the car, the noise read, the target flat, both channels (the two front
    // mid-woofers unless named) enabled on their outputs.
    inline ::testing::AssertionResult prepare (MainComponent& mc, const rig::CarConfig& car, const juce::String& first = left,
                                               const juce::String& second = right)
    {
        if (auto onCar = shelltest::putOnCar (mc.getEngine(), car); ! onCar)
            return onCar;

        // The installer starts the response analysis screen ("시작"), which reads the car with its
        // generator off.
        auto& meter = mc.soundMeter();
        if (meter.isGeneratorOn())
            return ::testing::AssertionFailure() << "the response analysis screen starts with its generator on";
        meter.start();
        if (auto read = testsupport::pumpUntil ([&] { return mc.getSessionModel().getNoise().valid && mc.getSessionModel().getNoise().generatorOff; }); ! read)
            return ::testing::AssertionFailure() << "no noise reading: " << read.message();

        auto& target = mc.target();
        target.presetBox.setSelectedId (TargetCurves::flat, juce::sendNotificationSync);
        if (target.presetBox.getText() != u8 ("평탄"))
            return ::testing::AssertionFailure() << "the target is not the flat curve";

        testsupport::press (channelButton (mc.channels(), first));
        testsupport::press (channelButton (mc.channels(), second));
        auto& sweep = mc.sweep();
        sweep.cardMenuChosen (first, SweepPanel::firstOutputItem);
        sweep.cardMenuChosen (second, SweepPanel::firstOutputItem + 1);
        sweep.sweepLengthMs = 500;
        return ::testing::AssertionSuccess();
    }

    // prepare, then both channels measured.
    inline ::testing::AssertionResult measureOn (MainComponent& mc, const rig::CarConfig& car, const juce::String& first = left,
                                                 const juce::String& second = right)
    {
        if (auto ready = prepare (mc, car, first, second); ! ready)
            return ready;
        return measureBoth (mc, first, second);
    }
}
