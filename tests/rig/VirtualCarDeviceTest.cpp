#include "tests/rig/PathEstimate.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/rig/VirtualCarDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace virtual_car_device_test
{

using namespace rigtest;

namespace
{
    // Plays a signal on one output (the callback's first unless told otherwise) from its first
    // callback on and records every input it is given, the way a measurement would.
    class Recorder final : public juce::AudioIODeviceCallback
    {
    public:
        Recorder (std::vector<float> signal, size_t recordLength, int outputToPlay = 0)
            : play (std::move (signal)), length (recordLength), playOn (outputToPlay)
        {
            for (auto& r : recorded)
                r.assign (length, 0.0f);
        }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            inputsSeen = numInputs;
            outputsSeen = numOutputs;
            ++callbacks;

            for (int c = 0; c < numOutputs; ++c)
                std::fill (outputs[c], outputs[c] + numSamples, 0.0f);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto t = position + static_cast<size_t> (i);
                if (playOn < numOutputs && t < play.size())
                    outputs[playOn][i] = play[t];
                if (t < length)
                    for (int c = 0; c < std::min (numInputs, 2); ++c)
                        recorded[static_cast<size_t> (c)][t] = inputs[c][i];
            }

            position += static_cast<size_t> (numSamples);
            if (position >= length)
                finished.signal();
        }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            ++starts;
            blockSize = device->getCurrentBufferSizeSamples();
            sampleRate = device->getCurrentSampleRate();
        }

        void audioDeviceStopped() override { ++stops; }

        const std::vector<float> play;
        const size_t length;
        const int playOn;
        std::array<std::vector<float>, 2> recorded;
        size_t position = 0;
        juce::WaitableEvent finished;
        std::atomic<int> callbacks { 0 }, starts { 0 }, stops { 0 }, inputsSeen { -1 }, outputsSeen { -1 };
        std::atomic<int> blockSize { 0 };
        std::atomic<double> sampleRate { 0.0 };
    };

    rig::CarConfig parseOrFail (const juce::String& json)
    {
        rig::CarConfig config;
        juce::String error;
        EXPECT_TRUE (rig::parseCarConfig (json, {}, config, error)) << error;
        return config;
    }

    const char* const measuredCar = R"({
        "paths": [ { "output": 1, "delaySamples": 123.4, "gainDb": -6, "invert": true } ],
        "noise": { "levelDbfs": -90, "type": "pink", "seed": 7 },
        "secondInput": "loopback"
    })";

    // Pacing is checked only with bounds no load can cross: a paced device never delivers blocks
    // faster than real time, and an unpaced one, given enough time, gets ahead of real time by far.
    // How much work fits into a stretch of time is never asserted; the waits are hang guards.
    using Clock = std::chrono::steady_clock;
    constexpr int hangGuardMs = 60000;
    constexpr double periodSeconds = 256.0 / 48000.0;   // the default device: 48 kHz, 256-sample blocks

    double secondsSince (Clock::time_point t) { return std::chrono::duration<double> (Clock::now() - t).count(); }

    // Waits until the device has delivered `blocks` more callbacks; returns the seconds that took,
    // measured from before the first of them began, or a negative value if the hang guard ran out.
    template <typename Recorder>
    double secondsForBlocks (const Recorder& recorder, int blocks)
    {
        const auto start = Clock::now();
        const int before = recorder.callbacks.load();

        if (! testsupport::waitFor ([&] { return recorder.callbacks.load() >= before + blocks; }, hangGuardMs, 1))
            return -1.0;

        return secondsSince (start);
    }

    // Waits until the device is `lead` blocks ahead of real time, counted from now. A paced device
    // never gets there, so only the hang guard ends the wait then (false).
    template <typename Recorder>
    bool getsAheadOfRealTime (const Recorder& recorder, int lead)
    {
        const auto start = Clock::now();
        const int before = recorder.callbacks.load();
        return testsupport::waitFor ([&] { return recorder.callbacks.load() - before > secondsSince (start) / periodSeconds + lead; },
                                     hangGuardMs, 1);
    }

    std::unique_ptr<juce::AudioDeviceManager> openCar (const rig::CarConfig& config, bool realTime, int outputsAskedFor = 2)
    {
        auto manager = std::make_unique<juce::AudioDeviceManager>();
        manager->addAudioDeviceType (std::make_unique<rig::VirtualCarDeviceType> (config, realTime));
        manager->setCurrentAudioDeviceType (rig::VirtualCarDeviceType::typeName, true);
        const auto error = manager->initialise (2, outputsAskedFor, nullptr, true);
        EXPECT_TRUE (error.isEmpty()) << error;
        return manager;
    }
}

TEST (VirtualCarDevice, DescribesItselfLikeASoundCard)
{
    rig::VirtualCarDeviceType type (rig::CarConfig {});
    EXPECT_EQ (type.getTypeName(), "Virtual Car");
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray ("Virtual Car"));
    EXPECT_EQ (type.getDeviceNames (true), juce::StringArray ("Virtual Car"));
    EXPECT_EQ (type.createDevice ("Some Other Card", {}), nullptr);

    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Virtual Car", "Virtual Car"));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), 0);
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ("Out 1", "Out 2"));
    EXPECT_EQ (device->getInputChannelNames(), juce::StringArray ("Mic", "Input 2"));
    EXPECT_EQ (device->getAvailableSampleRates(), juce::Array<double> (44100.0, 48000.0, 96000.0));
    EXPECT_EQ (device->getAvailableBufferSizes().getFirst(), 64);
    EXPECT_EQ (device->getAvailableBufferSizes().getLast(), 4096);
    EXPECT_EQ (device->getDefaultBufferSize(), 256);

    // Refusals come back from open() as messages, as a sound card's would.
    EXPECT_TRUE (device->open (3, 3, 22050.0, 256).contains ("22050"));
    EXPECT_TRUE (device->open (3, 3, 48000.0, 32).contains ("32"));
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (device->open (3, 3, 96000.0, 100), juce::String());
    EXPECT_TRUE (device->isOpen());
    device->close();
    EXPECT_FALSE (device->isOpen());
}

TEST (VirtualCarDevice, FirAtAnotherRateFailsToOpen)
{
    testsupport::TempFolder temp;
    writeWav (temp.file ("ir.wav"), { 1.0f, 0.25f }, 44100.0);
    rig::CarConfig config;
    config.paths.resize (1);
    config.paths[0].firFile = temp.file ("ir.wav");

    rig::VirtualCarDeviceType type (config, false);
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ({}, {}));
    EXPECT_EQ (device->open (3, 3, 44100.0, 256), juce::String());
    device->close();
    const auto error = device->open (3, 3, 48000.0, 256);
    EXPECT_TRUE (error.contains ("ir.wav") && error.contains ("44100")) << error;
}

TEST (VirtualCarDevice, SweepThroughAudioDeviceManagerMeasuresTheCar)
{
    struct Case { double rate; int blockSize; };
    for (const auto c : { Case { 48000.0, 0 }, Case { 44100.0, 1024 }, Case { 96000.0, 64 } })
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate) + " block " + std::to_string (c.blockSize));
        auto manager = openCar (parseOrFail (measuredCar), false);
        auto* device = manager->getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);

        if (c.blockSize > 0)  // else initialise's defaults: 48 kHz, 256
        {
            auto setup = manager->getAudioDeviceSetup();
            setup.sampleRate = c.rate;
            setup.bufferSize = c.blockSize;
            const auto error = manager->setAudioDeviceSetup (setup, true);
            ASSERT_TRUE (error.isEmpty()) << error;
            device = manager->getCurrentAudioDevice();
        }

        const auto expectedBlock = c.blockSize > 0 ? c.blockSize : 256;
        ASSERT_EQ (device->getCurrentSampleRate(), c.rate);
        ASSERT_EQ (device->getCurrentBufferSizeSamples(), expectedBlock);
        EXPECT_EQ (device->getInputLatencyInSamples() + device->getOutputLatencyInSamples(), expectedBlock);

        const auto lead = static_cast<size_t> (0.1 * c.rate), tailRoom = static_cast<size_t> (0.5 * c.rate);
        const auto played = padded (rig::makeLogSweep (c.rate, 1.0, 20.0, 20000.0, 0.5f), lead, tailRoom);
        Recorder recorder (played, played.size());
        manager->addAudioCallback (&recorder);
        ASSERT_TRUE (recorder.finished.wait (hangGuardMs)) << "hang guard: the recording did not end within 60 s";
        manager->removeAudioCallback (&recorder);
        manager->closeAudioDevice();

        EXPECT_EQ (recorder.inputsSeen.load(), 2);
        EXPECT_EQ (recorder.outputsSeen.load(), 2);
        const auto& mic = recorder.recorded[0];
        const auto& loop = recorder.recorded[1];

        // The loopback is what was played, exactly one block later.
        const auto block = static_cast<size_t> (expectedBlock);
        for (size_t t = 0; t < loop.size(); ++t)
            ASSERT_EQ (loop[t], t < block ? 0.0f : played[t - block]) << "sample " << t;

        // Against the loopback the loop latency cancels: the car alone.
        const auto car = rig::estimatePath (loop, mic, c.rate, 20.0, 20000.0);
        ASSERT_TRUE (car.valid);
        EXPECT_NEAR (car.delaySamples, 123.4, 0.05);
        EXPECT_NEAR (car.gainDb, -6.0, 0.1);
        EXPECT_TRUE (car.inverted);

        // Against what was played: the car plus exactly one block.
        const auto loopAndCar = rig::estimatePath (played, mic, c.rate, 20.0, 20000.0);
        ASSERT_TRUE (loopAndCar.valid);
        EXPECT_NEAR (loopAndCar.delaySamples, 123.4 + expectedBlock, 0.05);
    }
}

TEST (VirtualCarDevice, CallbackSeesOnlyActiveChannelsCompacted)
{
    auto manager = openCar (parseOrFail (R"({ "paths": [ { "delaySamples": 10 } ] })"), false);
    auto setup = manager->getAudioDeviceSetup();
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (1);  // "Input 2" alone: the loopback
    setup.outputChannels.clear();
    setup.outputChannels.setBit (0);
    ASSERT_EQ (manager->setAudioDeviceSetup (setup, true), juce::String());

    auto* device = manager->getCurrentAudioDevice();
    EXPECT_EQ (device->getActiveInputChannels().toInteger(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 1);

    const auto played = SeededNoise::uniform (5000, 8);
    Recorder recorder (played, 6000);
    manager->addAudioCallback (&recorder);
    ASSERT_TRUE (recorder.finished.wait (hangGuardMs)) << "hang guard: the recording did not end within 60 s";
    manager->removeAudioCallback (&recorder);
    manager->closeAudioDevice();

    EXPECT_EQ (recorder.inputsSeen.load(), 1);
    EXPECT_EQ (recorder.outputsSeen.load(), 1);
    const auto& only = recorder.recorded[0];
    for (size_t t = 0; t < only.size(); ++t)
        ASSERT_EQ (only[t], t < 256 || t - 256 >= played.size() ? 0.0f : played[t - 256]) << "sample " << t;
}

TEST (VirtualCarDevice, CompactedOutputsOfAnEightOutputCarFeedTheirOwnCarOutputs)
{
    // Output 3 feeds the microphone, output 7 the second input; only those two are active, so the
    // callback sees them as its outputs 1 and 2. What it plays on its second reaches input 2 alone.
    auto manager = openCar (parseOrFail (R"({ "outputs": 8, "paths": [ { "output": 3, "delaySamples": 10 } ],
                                              "secondInput": { "path": { "output": 7 } } })"), false, 8);
    auto setup = manager->getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setBit (2);
    setup.outputChannels.setBit (6);
    ASSERT_EQ (manager->setAudioDeviceSetup (setup, true), juce::String());
    EXPECT_EQ (manager->getCurrentAudioDevice()->getActiveOutputChannels().toInteger(), 0b1000100);

    const auto played = SeededNoise::uniform (5000, 9);
    Recorder recorder (played, 6000, 1);
    manager->addAudioCallback (&recorder);
    ASSERT_TRUE (recorder.finished.wait (hangGuardMs)) << "hang guard: the recording did not end within 60 s";
    manager->removeAudioCallback (&recorder);
    manager->closeAudioDevice();

    EXPECT_EQ (recorder.outputsSeen.load(), 2);
    const auto& mic = recorder.recorded[0];
    const auto& input2 = recorder.recorded[1];
    EXPECT_EQ (std::count (mic.begin(), mic.end(), 0.0f), static_cast<long> (mic.size())) << "output 3 was played on";
    for (size_t t = 0; t < input2.size(); ++t)
        ASSERT_EQ (input2[t], t < 256 || t - 256 >= played.size() ? 0.0f : played[t - 256]) << "sample " << t;
}

// As a sound card: it names as many outputs as the car has, and opens those of the asked ones it has.
TEST (VirtualCarDevice, OffersTheCarsOutputsAndOpensThoseAskedForThatItHas)
{
    struct Case { int carOutputs, askedFor, opened; };
    for (const auto c : { Case { 1, 8, 1 }, Case { 2, 8, 2 }, Case { 3, 8, 3 }, Case { 8, 8, 8 }, Case { 8, 2, 2 } })
    {
        SCOPED_TRACE ("a car of " + std::to_string (c.carOutputs) + " outputs asked for " + std::to_string (c.askedFor));
        rig::CarConfig config;
        config.numOutputs = c.carOutputs;
        auto manager = openCar (config, false, c.askedFor);
        auto* device = manager->getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);

        juce::StringArray names;
        for (int k = 1; k <= c.carOutputs; ++k)
            names.add ("Out " + juce::String (k));
        EXPECT_EQ (device->getOutputChannelNames(), names);

        EXPECT_EQ (device->getActiveOutputChannels().toInteger(), (1 << c.opened) - 1);
        EXPECT_EQ (device->getActiveInputChannels().toInteger(), 0b11);

        Recorder recorder ({}, 1000);
        manager->addAudioCallback (&recorder);
        ASSERT_TRUE (recorder.finished.wait (hangGuardMs)) << "hang guard: the recording did not end within 60 s";
        manager->removeAudioCallback (&recorder);
        EXPECT_EQ (recorder.outputsSeen.load(), c.opened);
    }
}

TEST (VirtualCarDevice, PacedInRealTimeUnlessToldNotToAndStopsCleanly)
{
    for (const bool realTime : { true, false })
    {
        SCOPED_TRACE (realTime ? "real time" : "fast");
        auto manager = openCar (parseOrFail ("{}"), realTime);
        Recorder recorder ({}, 0);
        manager->addAudioCallback (&recorder);
        EXPECT_EQ (recorder.starts.load(), 1);

        if (realTime)
        {
            // A block that comes late may be followed by one at once, but the schedule never moves
            // earlier: 40 blocks take at least 37 periods, however the thread is scheduled.
            constexpr int blocks = 40;
            const auto seconds = secondsForBlocks (recorder, blocks);
            ASSERT_GE (seconds, 0.0) << "hang guard: " << blocks << " blocks did not come within 60 s";
            EXPECT_GE (seconds, (blocks - 3) * periodSeconds) << "faster than real time";
        }
        else
        {
            EXPECT_TRUE (getsAheadOfRealTime (recorder, 100)) << "hang guard: still not 100 blocks ahead of real time after 60 s";
        }

        // Closing joins the device's thread: the callback is told and never called again. That a
        // call never comes cannot be waited for: a few periods give a stray thread time to show.
        manager->closeAudioDevice();
        EXPECT_EQ (recorder.stops.load(), 1);
        const int afterClose = recorder.callbacks.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_EQ (recorder.callbacks.load(), afterClose);
        manager->removeAudioCallback (&recorder);
    }
}

TEST (VirtualCarDevice, SwitchingPacingOnARunningDevice)
{
    rig::CarConfig config;
    auto manager = std::make_unique<juce::AudioDeviceManager>();
    auto type = std::make_unique<rig::VirtualCarDeviceType> (config, true);
    auto* typeHandle = type.get();
    manager->addAudioDeviceType (std::move (type));
    manager->setCurrentAudioDeviceType (rig::VirtualCarDeviceType::typeName, true);
    ASSERT_EQ (manager->initialise (2, 2, nullptr, true), juce::String());

    Recorder recorder ({}, 0);
    manager->addAudioCallback (&recorder);
    typeHandle->setRealTime (false);
    EXPECT_FALSE (typeHandle->isRealTime());
    EXPECT_TRUE (getsAheadOfRealTime (recorder, 100)) << "hang guard: still paced 60 s after the switch";
    manager->removeAudioCallback (&recorder);
    manager->closeAudioDevice();
}

// A new car given to the device type reaches the microphone only once the device opens again, so
// that a test can change the car between two takes on the same device without disturbing a take
// under way.
TEST (VirtualCarDevice, ANewCarAppliesWhenTheDeviceNextOpens)
{
    auto manager = openCar (parseOrFail (R"({ "paths": [ { "delaySamples": 10 } ] })"), false);
    auto* type = dynamic_cast<rig::VirtualCarDeviceType*> (manager->getCurrentDeviceTypeObject());
    ASSERT_NE (type, nullptr);

    // Where the impulse played at the take's first sample arrives, and with which sign.
    const auto impulseHeard = [&]
    {
        Recorder recorder ({ 1.0f }, 1024);
        manager->addAudioCallback (&recorder);
        EXPECT_TRUE (recorder.finished.wait (hangGuardMs)) << "hang guard: the recording did not end within 60 s";
        manager->removeAudioCallback (&recorder);

        const auto& mic = recorder.recorded[0];
        const auto peak = std::max_element (mic.begin(), mic.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        return std::make_pair (static_cast<int> (peak - mic.begin()), *peak);
    };

    EXPECT_EQ (impulseHeard(), std::make_pair (256 + 10, 1.0f));

    type->setCarConfig (parseOrFail (R"({ "paths": [ { "delaySamples": 30, "invert": true } ] })"));
    EXPECT_EQ (type->getCarConfig().paths.at (0).delaySamples, 30.0);
    EXPECT_EQ (impulseHeard(), std::make_pair (256 + 10, 1.0f)) << "the open device keeps its car";

    manager->closeAudioDevice();
    manager->restartLastAudioDevice();
    ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (impulseHeard(), std::make_pair (256 + 30, -1.0f));
}

} // namespace virtual_car_device_test
