#pragma once

// Header only: the benchmarks, which link the core alone, use it as the tests do.

#include <juce_audio_devices/juce_audio_devices.h>

#include <utility>

namespace testsupport
{
    // Stands in for a device as the argument of audioDeviceAboutToStart: it reports a rate, a block
    // size and its channels (numbered from 1, all active); the caller runs the audio callback itself.
    // Chosen through FixedDeviceType it is a device that opens and plays but never calls back, for
    // timing what starting a take costs without the device's own work.
    class FixedAudioDevice final : public juce::AudioIODevice
    {
    public:
        FixedAudioDevice (double rateToReport, int blockToReport, int numInputsToReport, int numOutputsToReport)
            : juce::AudioIODevice ("Fixed", "Fixed"), rate (rateToReport), block (blockToReport),
              numInputs (numInputsToReport), numOutputs (numOutputsToReport)
        {
        }

        juce::StringArray getOutputChannelNames() override { return numbered (numOutputs); }
        juce::StringArray getInputChannelNames() override { return numbered (numInputs); }
        juce::Array<double> getAvailableSampleRates() override { return { rate }; }
        juce::Array<int> getAvailableBufferSizes() override { return { block }; }
        int getDefaultBufferSize() override { return block; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override {}
        bool isOpen() override { return true; }
        void start (juce::AudioIODeviceCallback* c) override
        {
            if (c != nullptr)
                c->audioDeviceAboutToStart (this);
            callback = c;
        }
        void stop() override
        {
            if (auto* c = std::exchange (callback, nullptr))
                c->audioDeviceStopped();
        }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return block; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return allOf (numOutputs); }
        juce::BigInteger getActiveInputChannels() const override { return allOf (numInputs); }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        static juce::StringArray numbered (int count)
        {
            juce::StringArray names;
            for (int i = 1; i <= count; ++i)
                names.add (juce::String (i));
            return names;
        }

        static juce::BigInteger allOf (int count)
        {
            juce::BigInteger channels;
            channels.setRange (0, count, true);
            return channels;
        }

        double rate;
        int block;
        int numInputs, numOutputs;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    // The device type of one FixedAudioDevice, for a device manager.
    class FixedDeviceType final : public juce::AudioIODeviceType
    {
    public:
        static constexpr const char* name = "Fixed";

        FixedDeviceType (double rateToReport, int blockToReport, int numInputsToReport, int numOutputsToReport)
            : juce::AudioIODeviceType (name), rate (rateToReport), block (blockToReport),
              numInputs (numInputsToReport), numOutputs (numOutputsToReport)
        {
        }

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return { "Fixed" }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
        bool hasSeparateInputsAndOutputs() const override { return false; }
        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
        {
            return new FixedAudioDevice (rate, block, numInputs, numOutputs);
        }

    private:
        double rate;
        int block;
        int numInputs, numOutputs;
    };
}
