#include "tests/support/CarHarness.h"

#include "tests/support/UiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace harness
{
    EngineOnCar::EngineOnCar (const rig::CarConfig& car, int options)
    {
        testsupport::useTemporarySettingsFolder();

        auto& m = manager();
        if ((options & withSystemTypes) != 0)
            m.getAvailableDeviceTypes();
        m.addAudioDeviceType (std::make_unique<rig::VirtualCarDeviceType> (car, (options & realTime) != 0));
        m.setCurrentAudioDeviceType (rig::VirtualCarDeviceType::typeName, true);
        engine.reinitialiseDevice();
    }

    EngineOnCar::~EngineOnCar() { engine.shutdownAudio(); }

    //==============================================================================================
    ScopedCallback::ScopedCallback (juce::AudioDeviceManager& m, juce::AudioIODeviceCallback& c) : manager (m), callback (c)
    {
        manager.addAudioCallback (&callback);
    }

    ScopedCallback::~ScopedCallback() { manager.removeAudioCallback (&callback); }

    //==============================================================================================
    Recorder::Recorder (std::size_t length, std::vector<float> toPlay)
        : played (std::move (toPlay)), mic (length, 0.0f), second (length, 0.0f)
    {
    }

    void Recorder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                     int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext&)
    {
        const auto start = position.load (std::memory_order_relaxed);
        const auto n = static_cast<std::size_t> (numSamples);

        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                std::fill (outputs[c], outputs[c] + numSamples, 0.0f);

        if (numOutputs > 0 && outputs[0] != nullptr && start < played.size())
            std::copy_n (played.begin() + static_cast<long> (start), std::min (n, played.size() - start), outputs[0]);

        const auto count = std::min (n, mic.size() - start);
        if (numInputs > 0 && inputs[0] != nullptr)
            std::copy_n (inputs[0], count, mic.begin() + static_cast<long> (start));
        if (numInputs > 1 && inputs[1] != nullptr)
            std::copy_n (inputs[1], count, second.begin() + static_cast<long> (start));

        position.store (start + count, std::memory_order_release);
    }

    ::testing::AssertionResult Recorder::waitUntilFull() const
    {
        if (testsupport::waitFor ([this] { return full(); }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "recorded " << position.load() << " of " << mic.size()
                                             << " samples before the hang guard (" << hangGuardMs / 1000 << " s)";
    }

    //==============================================================================================
    namespace
    {
        class SampleCounter final : public juce::AudioIODeviceCallback
        {
        public:
            void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext&) override
            {
                for (int c = 0; c < numOutputs; ++c)
                    if (outputs[c] != nullptr)
                        std::fill (outputs[c], outputs[c] + numSamples, 0.0f);
                samples.fetch_add (numSamples);
            }

            void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
            void audioDeviceStopped() override {}

            std::atomic<long long> samples { 0 };
        };
    }

    ::testing::AssertionResult runDevice (juce::AudioDeviceManager& manager, long long samples)
    {
        if (manager.getCurrentAudioDevice() == nullptr)
            return ::testing::AssertionFailure() << "no audio device is open to run";

        SampleCounter counter;
        const ScopedCallback attached (manager, counter);

        if (testsupport::pumpUntil ([&] { return counter.samples.load() >= samples; }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the device ran " << counter.samples.load() << " of " << samples
                                             << " samples before the hang guard (" << hangGuardMs / 1000 << " s)";
    }

    ::testing::AssertionResult runDeviceFor (juce::AudioDeviceManager& manager, double seconds)
    {
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr)
            return ::testing::AssertionFailure() << "no audio device is open to run";

        return runDevice (manager, std::llround (seconds * device->getCurrentSampleRate()));
    }

    double spectrumPowerDb (const std::vector<float>& spectrumDb)
    {
        double power = 0.0;
        for (const auto db : spectrumDb)
            power += std::pow (10.0, static_cast<double> (db) / 10.0);
        return 10.0 * std::log10 (power);
    }
}
