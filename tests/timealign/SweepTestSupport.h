#pragma once

// Shared by the sweep measurement's tests in process and over JACK: the measurement with its screen
// hooks recorded, and the waits that go with it.

#include "tests/timealign/SweepStoreSupport.h"
#include "timealign/sweep/SweepProcessing.h"

#include <gtest/gtest.h>

#include <vector>

namespace sweeptest
{
    // The measurement as a screen sees it: every hint, every loopback label, every stored result.
    // It writes into a model of its own.
    class RecordingSweep : public OwnModel,
                           public SweepProcessing
    {
    public:
        explicit RecordingSweep (AudioEngine& engineToUse) : SweepProcessing (engineToUse, model) {}

        std::vector<juce::String> hints;
        int loopbackLabels = 0;
        int storedResults = 0;              // refreshCharts runs once per stored result
        std::vector<double> hintTimesMs;    // when each hint came (juce::Time::getMillisecondCounterHiRes)
        std::vector<juce::String> started;  // measurementStarted, in order
        std::vector<double> startTimesMs;

    protected:
        void hintChanged() override;
        void loopbackLabelChanged() override { ++loopbackLabels; }
        void refreshCharts() override { ++storedResults; }
        void measurementStarted (const juce::String& channelId) override;
    };

    // Starts a pass (and the rest of its averaging series) and waits until it has ended: stored, or
    // refused, or failed. Fails when it was refused or the hang guard passed.
    ::testing::AssertionResult measure (RecordingSweep& sweep, const juce::String& channelId, int outputChannel = -1);

    // The loopback calibration on the given input of the device.
    ::testing::AssertionResult calibrateLoopback (RecordingSweep& sweep, AudioEngine& engine, int loopbackInput);

    // Waits until no pass runs and no averaging series waits for its next pass.
    ::testing::AssertionResult waitUntilIdle (RecordingSweep& sweep);

    // Index of the bin nearest 1 kHz as the stored magnitude counts its bins.
    size_t bin1k (const std::vector<float>& magnitudeDb, double sampleRate);
}
