/*
 * Puts an audio engine on a simulated car device and gives tests the steps to drive it: swap the
 * car, make a recording, let some audio pass, change the block size. Waiting goes through
 * testsupport::pumpUntil on the calling thread, with conditions read from the recorder or from a
 * count of delivered samples rather than from elapsed time. Steps that can fail return an
 * AssertionResult carrying the reason, so a test can assert on them directly.
 */
#include "tests/support/CarHarness.h"

#include "tests/support/UiTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

namespace harness
{
    EngineOnCar::EngineOnCar (const rig::CarConfig& car, int options)
    {
        testsupport::useTemporarySettingsFolder();

        auto& m = manager();
        // Must come before the car's type is added: JUCE creates its built-in types only while the
        // manager's list of types is empty, so adding the car first would keep them out.
        if ((options & withSystemTypes) != 0)
            m.getAvailableDeviceTypes();
        m.addAudioDeviceType (std::make_unique<rig::VirtualCarDeviceType> (car, (options & realTime) != 0));
        // Selects the car by name, since with the system types listed it is not the only choice;
        // reinitialiseDevice then opens a device with that type current.
        m.setCurrentAudioDeviceType (rig::VirtualCarDeviceType::typeName, true);
        engine.reinitialiseDevice();
    }

    EngineOnCar::~EngineOnCar() { engine.shutdownAudio(); }

    ::testing::AssertionResult EngineOnCar::changeCar (const rig::CarConfig& car) { return harness::changeCar (manager(), car); }

    ::testing::AssertionResult changeCar (juce::AudioDeviceManager& m, const rig::CarConfig& car)
    {
        // The cast also covers a manager without a current type: a null pointer stays null and
        // takes the failure below.
        auto* type = dynamic_cast<rig::VirtualCarDeviceType*> (m.getCurrentDeviceTypeObject());

        if (type == nullptr)
            return ::testing::AssertionFailure() << "the engine's device is not the car";

        type->setCarConfig (car);
        // Closing first is required, because restartLastAudioDevice does nothing while a device is
        // still open. The manager keeps its setup and its callbacks across the close.
        m.closeAudioDevice();
        m.restartLastAudioDevice();

        // A missing device and one that opened without playing both count as failure; only the
        // second has an error text of its own to report.
        if (auto* d = m.getCurrentAudioDevice(); d == nullptr || ! d->isPlaying())
            return ::testing::AssertionFailure() << "the car did not run again: "
                                                 << (d != nullptr ? d->getLastError() : juce::String ("no device"));

        return ::testing::AssertionSuccess();
    }

    //==============================================================================================
    ScopedCallback::ScopedCallback (juce::AudioDeviceManager& m, juce::AudioIODeviceCallback& c) : manager (m), callback (c)
    {
        manager.addAudioCallback (&callback);
    }

    ScopedCallback::~ScopedCallback() { manager.removeAudioCallback (&callback); }

    //==============================================================================================
    StimulusRecorder::Take takeOnOutput1 (std::size_t length, std::vector<float> toPlay)
    {
        StimulusRecorder::Take take;
        take.stimulus = std::move (toPlay);
        // Channels count from zero here, so output 1 is bit 0, the microphone is input 0 and input
        // 2 is index 1.
        take.outputs.setBit (0);
        take.length = static_cast<int> (length);
        take.micInput = 0;
        take.secondInput = 1;
        return take;
    }

    ::testing::AssertionResult waitForTake (StimulusRecorder& recorder)
    {
        // The result of the wait is not checked by itself. The recorder's state read afterwards
        // decides, so the wait's message is used only when the take is still running.
        const auto ended = testsupport::pumpUntil ([&] { return ! recorder.isRunning(); });

        switch (recorder.getState())
        {
            case StimulusRecorder::State::complete:
                return ::testing::AssertionSuccess();
            case StimulusRecorder::State::running:
                return ::testing::AssertionFailure() << "recorded " << recorder.getRecordedSamples() << " of "
                                                     << recorder.getMic().size() << " samples: " << ended.message();
            case StimulusRecorder::State::failed:
                return ::testing::AssertionFailure() << "the take failed after " << recorder.getRecordedSamples()
                                                     << " samples: " << recorder.getFailureReason();
            case StimulusRecorder::State::cancelled:
                return ::testing::AssertionFailure() << "the take was cancelled";
            // A recorder that was never started is not running either, so the wait has nothing to
            // wait for and the failure after the switch reports it.
            case StimulusRecorder::State::idle:
                break;
        }

        return ::testing::AssertionFailure() << "no take was started";
    }

    ::testing::AssertionResult record (StimulusRecorder& recorder, StimulusRecorder::Take take)
    {
        // A refused take returns here with the recorder's own reason; waiting would only show the
        // state the recorder was in before.
        if (const auto started = recorder.start (std::move (take)); started.failed())
            return ::testing::AssertionFailure() << "the take was refused: " << started.getErrorMessage();

        return waitForTake (recorder);
    }

    //==============================================================================================
    namespace
    {
        // Plays silence and counts the samples that pass, which turns the device itself into the
        // clock for runDevice.
        class SampleCounter final : public juce::AudioIODeviceCallback
        {
        public:
            void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                   int numSamples, const juce::AudioIODeviceCallbackContext&) override
            {
                // JUCE mixes the outputs of all registered callbacks, so buffers left unwritten
                // could add stale samples to what the others play. Inactive channels may be null.
                for (int c = 0; c < numOutputs; ++c)
                    if (outputs[c] != nullptr)
                        std::fill (outputs[c], outputs[c] + numSamples, 0.0f);
                samples.fetch_add (numSamples);
            }

            void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
            void audioDeviceStopped() override {}

            // Written on the device's thread and read by the waiting one, hence atomic.
            std::atomic<long long> samples { 0 };
        };
    }

    ::testing::AssertionResult runDevice (juce::AudioDeviceManager& manager, long long samples)
    {
        if (manager.getCurrentAudioDevice() == nullptr)
            return ::testing::AssertionFailure() << "no audio device is open to run";

        SampleCounter counter;
        // Declared after the counter so that it is destroyed first: the callback is off the device
        // before the counter goes, on the failing return too.
        const ScopedCallback attached (manager, counter);

        // The count grows by whole blocks, so the device may run a little past the request: 24000
        // samples in blocks of 256 end after 94 blocks, at 24064.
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

        // Rounds to the nearest sample at the device's present rate: 0.5 s at 48 kHz is 24000
        // samples.
        return runDevice (manager, std::llround (seconds * device->getCurrentSampleRate()));
    }

    ::testing::AssertionResult useBlockSize (juce::AudioDeviceManager& manager, int samples)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = samples;
        if (const auto error = manager.setAudioDeviceSetup (setup, true); error.isNotEmpty())
            return ::testing::AssertionFailure() << "the device refused " << samples << "-sample blocks: " << error;

        // An empty error does not prove the size was taken, as the manager may settle on another
        // one the device offers, so the open device is asked what it runs.
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr || device->getCurrentBufferSizeSamples() != samples)
            return ::testing::AssertionFailure() << "the device runs "
                                                 << (device != nullptr ? device->getCurrentBufferSizeSamples() : 0)
                                                 << "-sample blocks, not " << samples;
        return ::testing::AssertionSuccess();
    }

    double spectrumPowerDb (const std::vector<float>& spectrumDb)
    {
        double power = 0.0;
        // Decibels cannot be added directly, so each bin is turned back into power first: two bins
        // of -20 dB give 0.01 + 0.01 = 0.02, about -17 dB. An empty spectrum gives minus infinity.
        for (const auto db : spectrumDb)
            power += std::pow (10.0, static_cast<double> (db) / 10.0);
        return 10.0 * std::log10 (power);
    }
}
