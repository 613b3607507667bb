#pragma once

// Header only, like FixedAudioDevice.h: the core and the setup tests use it.

#include "core/AudioEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace testsupport
{
    // An audio device that fails on request from its own thread, in the order JUCE's JACK device does
    // when its server goes away: it loses its rate (and with it every rate and buffer size it
    // offered), drops its callback and tells it it stopped, and only then marks itself closed. Or it
    // reports an error to its callback and plays on. Or it falls silent: it stays open and playing
    // but calls back no more and reports nothing, as a device whose thread hangs. Until then it plays
    // in real time (or slower, when asked): blocks of 256 samples at 48 kHz, both inputs a square
    // wave of amplitude 0.1 (-20 dBFS RMS). Two inputs ("In 1", "In 2") and two outputs.
    class FailingAudioDevice final : public juce::AudioIODevice,
                                     private juce::Thread
    {
    public:
        static constexpr const char* typeName = "Failing Device";
        static constexpr const char* deviceName = "Failing Device";
        static constexpr int blockSize = 256;
        static constexpr double sampleRate = 48000.0;

        // Runs at `rateToRun` (sampleRate unless given); the pace of its blocks stays the same. It
        // names its type `type` (its own unless given), to stand in for a device of that type.
        explicit FailingAudioDevice (double rateToRun = sampleRate, const juce::String& type = typeName)
            : juce::AudioIODevice (deviceName, type), juce::Thread ("Failing Device"), rate (rateToRun)
        {
        }
        ~FailingAudioDevice() override { close(); }

        // The device's own thread stops it as described above, at its next block.
        void failAsAServerThatWentAway() noexcept { request.store (stopByItself); }

        // Holds that stop halfway, as a busy machine may: marked failed (no rate), its callback not
        // yet told, until released. isHalfwayStopped() once it got there.
        void holdStopHalfway (bool hold) noexcept { holdHalfway.store (hold); }
        bool isHalfwayStopped() const noexcept { return halfway.load(); }

        // The device's own thread reports an error to its callback at its next block, and plays on.
        void reportAnError() noexcept { request.store (reportError); }

        // From its next block on, the device's thread delivers no block, until resume(); the device
        // still reports itself open and playing. isSilent() once its thread has let a block pass
        // undelivered: from then on no block is under way either.
        void fallSilent() noexcept { silent.store (true); }
        bool isSilent() const noexcept { return blockWithheld.load(); }

        void resume() noexcept
        {
            silent.store (false);
            blockWithheld.store (false);
        }

        // Message thread. What JUCE's JACK device does when the client it is connected to leaves and
        // the server stays: it restarts its callback with no active channel and runs on, open and
        // playing, without calling it again.
        void loseEveryChannel()
        {
            auto* cb = callback.load();
            stop();
            activeInputs.clear();
            activeOutputs.clear();
            if (cb != nullptr)
                start (cb);
        }

        // Message thread. What JUCE's JACK device does once the server has run a cycle with its
        // connections made: it restarts its callback with both inputs and both outputs active.
        void connectEveryChannel()
        {
            auto* cb = callback.load();
            stop();
            activeInputs.setRange (0, 2, true);
            activeOutputs.setRange (0, 2, true);
            if (cb != nullptr)
                start (cb);
        }

        // Message thread. What JUCE's JACK device shows when the client it is connected to is killed
        // and the server drops that client's ports: it lists none of them any more, while its own
        // ports, its active channels and its callback stay as they were.
        void losePeersPorts() noexcept { peerGone.store (true); }

        // Milliseconds between blocks (5 unless set): a slow device, but a running one.
        void setBlockInterval (int ms) noexcept { blockIntervalMs.store (ms); }

        // When the device's thread last began a block (juce::Time::getMillisecondCounterHiRes), 0
        // before the first.
        double lastBlockStartedMs() const noexcept { return lastBlockStarted.load(); }

        juce::StringArray getOutputChannelNames() override { return peerGone.load() ? juce::StringArray() : juce::StringArray ("Out 1", "Out 2"); }
        juce::StringArray getInputChannelNames() override { return peerGone.load() ? juce::StringArray() : juce::StringArray ("In 1", "In 2"); }
        juce::Array<double> getAvailableSampleRates() override { return alive() ? juce::Array<double> { rate } : juce::Array<double>(); }
        juce::Array<int> getAvailableBufferSizes() override { return alive() ? juce::Array<int> { blockSize } : juce::Array<int>(); }
        int getDefaultBufferSize() override { return blockSize; }

        // Its next open connects no output but the first, as JUCE's JACK device does when a busy
        // server refuses the other connections.
        void refuseAllButTheFirstOutput() noexcept { onlyFirstOutput = true; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
        {
            activeInputs = inputs;
            activeInputs.setRange (2, juce::jmax (0, activeInputs.getHighestBit() + 1), false);
            activeOutputs = outputs;
            activeOutputs.setRange (std::exchange (onlyFirstOutput, false) ? 1 : 2, juce::jmax (0, activeOutputs.getHighestBit() + 1), false);
            opened.store (true);
            return {};
        }

        void close() override
        {
            stop();
            opened.store (false);
        }

        bool isOpen() override { return opened.load(); }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (! opened.load() || newCallback == nullptr)
                return;

            stop();
            newCallback->audioDeviceAboutToStart (this);
            callback.store (newCallback);
            startThread();
        }

        void stop() override
        {
            stopThread (-1);

            if (auto* stopped = callback.exchange (nullptr))
                stopped->audioDeviceStopped();
        }

        bool isPlaying() override { return callback.load() != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return alive() ? blockSize : 0; }
        double getCurrentSampleRate() override { return alive() ? rate : 0.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        bool alive() const noexcept { return ! failed.load(); }

        enum Request
        {
            none,
            stopByItself,
            reportError
        };

        void run() override
        {
            constexpr auto n = static_cast<size_t> (blockSize);
            std::vector<float> square (n);
            for (size_t i = 0; i < n; ++i)
                square[i] = (i / 8) % 2 == 0 ? 0.1f : -0.1f;

            std::vector<float> out1 (n), out2 (n);
            const float* inputs[] = { square.data(), square.data() };
            float* outputs[] = { out1.data(), out2.data() };
            const auto numInputs = activeInputs.countNumberOfSetBits();
            const auto numOutputs = activeOutputs.countNumberOfSetBits();

            while (! threadShouldExit())
            {
                const auto r = request.exchange (none);

                if (r == stopByItself)
                {
                    failed.store (true);

                    halfway.store (true);
                    while (holdHalfway.load() && ! threadShouldExit())
                        juce::Thread::sleep (1);

                    if (auto* stopped = callback.exchange (nullptr))
                        stopped->audioDeviceStopped();

                    opened.store (false);
                    return;
                }

                auto* cb = callback.load();

                if (silent.load())
                {
                    blockWithheld.store (true);
                }
                else if (cb != nullptr && numInputs + numOutputs > 0)
                {
                    if (r == reportError)
                        cb->audioDeviceError ("the device failed on purpose");

                    lastBlockStarted.store (juce::Time::getMillisecondCounterHiRes());
                    cb->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, blockSize, {});
                }

                // Paced roughly to the block period (5.3 ms), as a sound card is, unless slowed.
                wait (blockIntervalMs.load());
            }
        }

        bool onlyFirstOutput = false;
        std::atomic<bool> opened { false };
        std::atomic<bool> failed { false };
        std::atomic<bool> holdHalfway { false }, halfway { false };
        std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
        std::atomic<int> request { none };
        std::atomic<bool> silent { false };
        std::atomic<bool> blockWithheld { false };
        std::atomic<bool> peerGone { false };
        std::atomic<int> blockIntervalMs { 5 };
        std::atomic<double> lastBlockStarted { 0.0 };
        juce::BigInteger activeInputs, activeOutputs;
        const double rate;
    };

    // The device type of FailingAudioDevice: one device, chosen as one for input and output.
    class FailingDeviceType final : public juce::AudioIODeviceType
    {
    public:
        // Its devices name their type `typeOfDevices` (FailingAudioDevice's own unless given).
        explicit FailingDeviceType (double rateToRun = FailingAudioDevice::sampleRate,
                                    const juce::String& typeOfDevices = FailingAudioDevice::typeName)
            : juce::AudioIODeviceType (FailingAudioDevice::typeName), rate (rateToRun), deviceType (typeOfDevices)
        {
        }

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return { FailingAudioDevice::deviceName }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
        {
            return device != nullptr && device->getName() == FailingAudioDevice::deviceName ? 0 : -1;
        }

        bool hasSeparateInputsAndOutputs() const override { return false; }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            if (outputName != FailingAudioDevice::deviceName && inputName != FailingAudioDevice::deviceName)
                return nullptr;

            auto* device = new FailingAudioDevice (rate, deviceType);
            ++made;
            if (shortOpens > 0)
            {
                --shortOpens;
                device->refuseAllButTheFirstOutput();
            }
            return device;
        }

        // The rate of the devices made from now on.
        void setRate (double newRate) noexcept { rate = newRate; }

        // The next `opens` devices made open with their first output alone.
        void openShort (int opens) noexcept { shortOpens = opens; }

        // How many devices this type has made.
        int devicesMade() const noexcept { return made; }

    private:
        double rate;
        juce::String deviceType;
        int shortOpens = 0, made = 0;
    };

    // The audio engine opened on the failing device as the program opens its default device; the
    // device names its type `deviceType` (its own unless given).
    struct EngineOnFailingDevice
    {
        explicit EngineOnFailingDevice (const juce::String& deviceType = FailingAudioDevice::typeName)
        {
            useTemporarySettingsFolder();
            auto made = std::make_unique<FailingDeviceType> (FailingAudioDevice::sampleRate, deviceType);
            type = made.get();
            manager().addAudioDeviceType (std::move (made));
            manager().setCurrentAudioDeviceType (FailingAudioDevice::typeName, true);
            engine.reinitialiseDevice();
        }

        ~EngineOnFailingDevice() { engine.shutdownAudio(); }

        EngineOnFailingDevice (const EngineOnFailingDevice&) = delete;
        EngineOnFailingDevice& operator= (const EngineOnFailingDevice&) = delete;

        juce::AudioDeviceManager& manager() { return engine.getDeviceManager(); }
        FailingAudioDevice* device() { return dynamic_cast<FailingAudioDevice*> (manager().getCurrentAudioDevice()); }

        AudioEngine engine;
        FailingDeviceType* type = nullptr;
    };

    // The engine opened on a failing device that then falls silent: a device that runs, for a screen
    // that starts only on a running one, while the test feeds the screen (or nothing) by hand.
    inline ::testing::AssertionResult openSilentStandIn (AudioEngine& engine, double rate = FailingAudioDevice::sampleRate)
    {
        auto& manager = engine.getDeviceManager();
        manager.addAudioDeviceType (std::make_unique<FailingDeviceType> (rate));
        manager.setCurrentAudioDeviceType (FailingAudioDevice::typeName, true);
        engine.reinitialiseDevice();

        auto* device = dynamic_cast<FailingAudioDevice*> (manager.getCurrentAudioDevice());
        if (device == nullptr || ! engine.isDeviceRunning())
            return ::testing::AssertionFailure() << "the stand-in device did not start";

        device->fallSilent();
        if (! waitFor ([device] { return device->isSilent(); }))
            return ::testing::AssertionFailure() << "hang guard: the stand-in device never fell silent";

        return ::testing::AssertionSuccess();
    }

    // The silent stand-in of openSilentStandIn opened again at another rate.
    inline ::testing::AssertionResult reopenSilentStandInAt (AudioEngine& engine, double rate)
    {
        auto& manager = engine.getDeviceManager();
        auto* type = dynamic_cast<FailingDeviceType*> (manager.getCurrentDeviceTypeObject());
        if (type == nullptr)
            return ::testing::AssertionFailure() << "the engine is not on the stand-in";

        type->setRate (rate);
        manager.closeAudioDevice();
        manager.restartLastAudioDevice();

        auto* device = dynamic_cast<FailingAudioDevice*> (manager.getCurrentAudioDevice());
        if (device == nullptr || device->getCurrentSampleRate() != rate)
            return ::testing::AssertionFailure() << "the stand-in did not open again at " << rate << " Hz";

        device->fallSilent();
        if (! waitFor ([device] { return device->isSilent(); }))
            return ::testing::AssertionFailure() << "hang guard: the stand-in device never fell silent";

        return ::testing::AssertionSuccess();
    }
}
