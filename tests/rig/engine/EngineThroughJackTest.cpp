// The audio engine on a real JACK server (dummy backend), opened the way the program opens its
// default device, and measuring the simulated car running as a JACK client (tests/rig/virtual-car).
// Each test uses a JACK server name of its own (JACK_DEFAULT_SERVER), so tests running in parallel
// never share or stop each other's server.

#include "core/AudioEngine.h"
#include "tests/rig/EngineTestHelpers.h"
#include "tests/rig/jack/JackTestSupport.h"
#include "tests/rig/jack/SpawnedProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using enginetest::InputRecorder;
    using enginetest::spectrumPowerDb;
    using jacktest::onPath;
    using jacktest::uniqueName;

    [[maybe_unused]] const auto* const jackServers = ::testing::AddGlobalTestEnvironment (new jacktest::JackServersEnvironment);

    constexpr int startTimeoutMs = 15000;
    constexpr int toolTimeoutMs = 5000;
    constexpr double fs = 48000.0;   // the dummy servers run at 48 kHz, period 256
    constexpr int pollMs = 10;

    const std::string clientBinary = ZEL_VIRTUAL_CAR_CLIENT;

    bool serverAnswers()
    {
        return rig::SpawnedProcess::run ({ "jack_lsp" }, toolTimeoutMs).exitCode == 0;
    }

    size_t binOf (double hz) { return static_cast<size_t> (std::lround (hz * AudioEngine::analyserSize / fs)); }

    //==============================================================================================
    class EngineOverJack : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! onPath ("jackd") || ! onPath ("jack_lsp"))
                GTEST_SKIP() << "jackd or jack_lsp is not installed (Debian package jackd2): no JACK server to test with";

            serverName = uniqueName ("zel-engine");
            env.push_back (std::make_unique<testsupport::ScopedEnv> ("JACK_DEFAULT_SERVER", juce::String (serverName)));
            env.push_back (std::make_unique<testsupport::ScopedEnv> ("JACK_NO_START_SERVER", "1"));
            env.push_back (std::make_unique<testsupport::ScopedEnv> ("ZEL_VIRTUAL_CAR_BIN", juce::String (clientBinary)));
        }

        // A dummy-backend server of this test's own, stopped (SIGTERM) when the test ends.
        ::testing::AssertionResult startServer()
        {
            if (! jackd.start ({ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256", "-C", "2", "-P", "2" }))
                return ::testing::AssertionFailure() << "cannot run jackd";

            if (testsupport::waitFor ([] { return serverAnswers(); }, startTimeoutMs, pollMs))
                return ::testing::AssertionSuccess();

            return ::testing::AssertionFailure() << "jackd did not answer:\n" << jackd.getStdout() << jackd.getStderr();
        }

        // The car as a JACK client through its script, which starts a server when none answers.
        ::testing::AssertionResult startCar (const char* json)
        {
            carName = uniqueName ("car");
            const auto config = temp.file ("car.json");
            config.replaceWithText (json);
            return jacktest::startVirtualCar (car, config, carName, startTimeoutMs);
        }

        // The engine opens its default device (which must be JACK's), then the device screen's way of
        // choosing another: the car, for both input and output.
        ::testing::AssertionResult openEngineOnCar()
        {
            engine.reinitialiseDevice();
            auto& manager = engine.getDeviceManager();

            if (manager.getCurrentAudioDeviceType() != "JACK")
                return ::testing::AssertionFailure() << "the default device type is " << manager.getCurrentAudioDeviceType();

            auto setup = manager.getAudioDeviceSetup();
            setup.inputDeviceName = setup.outputDeviceName = juce::String (carName);
            const auto error = manager.setAudioDeviceSetup (setup, true);

            auto* device = manager.getCurrentAudioDevice();
            if (error.isNotEmpty() || device == nullptr)
                return ::testing::AssertionFailure() << "cannot open the car: " << error;

            if (device->getActiveInputChannels().countNumberOfSetBits() != 2 || device->getActiveOutputChannels().countNumberOfSetBits() != 2)
                return ::testing::AssertionFailure() << "the car is not connected on two inputs and two outputs";

            return ::testing::AssertionSuccess();
        }

        void TearDown() override
        {
            engine.shutdownAudio();

            if (car.isRunning())
            {
                car.terminate();
                car.waitForExit (startTimeoutMs);
            }
        }

        testsupport::ScopedSettingsFolder settings;
        testsupport::TempFolder temp;
        std::string serverName, carName;
        rig::SpawnedProcess jackd, car;
        AudioEngine engine;

    private:
        std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
    };
}

//==================================================================================================
TEST_F (EngineOverJack, DefaultDeviceIsJackWhenAServerRuns)
{
    ASSERT_TRUE (startServer());

    engine.reinitialiseDevice();
    auto& manager = engine.getDeviceManager();
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");

    // Where ALSA lists devices too (it lists its plugin PCMs once libasound2-plugins is installed),
    // JUCE's own order would have opened ALSA; what it listed is recorded with the result.
    juce::StringArray others;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() != "JACK")
            others.add (type->getTypeName() + ": " + type->getDeviceNames (false).joinIntoString (", "));
    RecordProperty ("other device types", others.joinIntoString ("; ").toStdString());

    EXPECT_EQ (engine.getSampleRate(), 48000.0);
    EXPECT_GE (engine.getPreparedBlockSize(), AudioEngine::minimumPreparedBlock);

    // Callbacks flow: the output analyser fills within a second of pink noise.
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    std::vector<float> spectrum;
    EXPECT_TRUE (testsupport::waitFor ([&] { return engine.getOutputAnalyser().getLatest (spectrum); }, 3000, pollMs));
}

TEST_F (EngineOverJack, WithNoServerAndNoCardTheEngineStaysQuietAndUsable)
{
    ASSERT_FALSE (serverAnswers());

    engine.reinitialiseDevice();
    auto& manager = engine.getDeviceManager();

    if (auto* device = manager.getCurrentAudioDevice())
    {
        // A machine with a sound card opens it through ALSA; that is the fallback working.
        EXPECT_EQ (device->getTypeName(), "ALSA");
        GTEST_SKIP() << "this machine has an ALSA device (" << device->getName() << "), so 'no device' cannot be tested";
    }

    EXPECT_EQ (engine.getSampleRate(), 48000.0);
    EXPECT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    EXPECT_TRUE (engine.isOutputOn());
    engine.stopOutput();
    EXPECT_EQ (engine.getAndResetPeak(), 0.0f);

    testsupport::TempFolder files;
    const auto wav = files.file ("tone.wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wav.createOutputStream().release(), fs, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> tone (1, 4800);
        tone.clear();
        writer->writeFromAudioSampleBuffer (tone, 0, 4800);
    }
    EXPECT_TRUE (engine.loadFile (wav));
    EXPECT_TRUE (engine.startOutput (AudioEngine::filePlayback));
    engine.stopOutput();

    // A device-list change with nothing ever opened does nothing either.
    engine.audioDeviceListChanged();
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);

    engine.shutdownAudio();
    engine.shutdownAudio();
}

TEST_F (EngineOverJack, TransferAnalyserAndInputLevelReadTheCarsPath)
{
    ASSERT_TRUE (startCar (R"({ "paths": [ { "output": 1, "delaySamples": 100, "gainDb": -6 } ] })"));
    ASSERT_TRUE (openEngineOnCar());
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    const auto period = device->getCurrentBufferSizeSamples();
    ASSERT_GT (period, 0);

    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));

    // Without realtime scheduling a loaded machine makes JACK cycles late (xruns; they happen with
    // the engine idle just as often), which can disturb the frames around them. A measurement with
    // xruns is made again, up to three times; the last one is checked either way.
    TransferResult result;
    double levelDb = 0.0;
    int xruns = 0;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto xrunsBefore = device->getXRunCount();
        engine.acquireTransferAnalyser();

        // While the transfer function averages, one input spectrum per analyser frame (0.34 s).
        double power = 0.0;
        int spectra = 0;
        std::vector<float> spectrum;
        const bool ready = testsupport::waitFor ([&]
        {
            juce::Thread::sleep (350);
            if (engine.getInputAnalyser().getLatest (spectrum))
            {
                power += std::pow (10.0, spectrumPowerDb (spectrum) / 10.0);
                ++spectra;
            }
            return engine.getTransferAnalyser().hasNewResult();
        }, 15000, pollMs);

        result = engine.getTransferAnalyser().getResult();
        engine.releaseTransferAnalyser();
        ASSERT_TRUE (ready) << "no transfer result within 15 s";
        ASSERT_GT (spectra, 5);
        levelDb = 10.0 * std::log10 (power / spectra);

        xruns = device->getXRunCount() - xrunsBefore;
        if (xruns == 0)
            break;
    }

    RecordProperty ("xruns during the last measurement", xruns);
    ASSERT_TRUE (result.valid);
    EXPECT_FALSE (result.delayOutOfRange);

    // The car's 100 samples plus the one JACK period the cycle through the car's client adds.
    EXPECT_NEAR (static_cast<double> (result.delayMs) * fs / 1000.0, 100.0 + period, 0.5);

    for (auto k = binOf (100.0); k <= binOf (10000.0); ++k)
    {
        ASSERT_NEAR (result.magnitudeDb[k], -6.0, 0.2) << "bin " << k;
        ASSERT_GT (result.coherence[k], 0.95f) << "bin " << k;
    }

    // The pink generator at gain 1 through a -6 dB path. One analyser frame of this pink noise reads
    // within about 0.7 dB (one sigma) of its long-run level, which is within 0.1 dB of the reference;
    // in real time a frame is new every 0.34 s, so the ten or so read here scatter by about 0.22 dB,
    // and 0.75 dB is three sigma plus that offset.
    EXPECT_NEAR (levelDb, static_cast<double> (pinkNoiseReferenceRmsDb()) - 6.0, 0.75);
}

TEST_F (EngineOverJack, OutputOffIsSilentOnEveryOutputWhileTheMicrophoneStillHearsTheCar)
{
    // Output 1 feeds the microphone, which also hears the car's background noise; output 2 feeds the
    // second input alone, without noise.
    ASSERT_TRUE (startCar (R"({
        "paths": [ { "output": 1, "delaySamples": 100, "gainDb": -6 } ],
        "noise": { "levelDbfs": -50, "type": "white", "seed": 3 },
        "secondInput": { "path": { "output": 2 } }
    })"));
    ASSERT_TRUE (openEngineOnCar());

    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    juce::Thread::sleep (300);
    engine.stopOutput();
    engine.acquireTransferAnalyser();

    InputRecorder recorder (static_cast<size_t> (fs));
    engine.getDeviceManager().addAudioCallback (&recorder);
    ASSERT_TRUE (testsupport::waitFor ([&] { return recorder.full(); }, 5000, pollMs));
    engine.getDeviceManager().removeAudioCallback (&recorder);

    // Output 2: exact zeros at the second input once the last played cycle has passed.
    const size_t settled = 4096;
    EXPECT_EQ (std::count (recorder.second.begin() + static_cast<long> (settled), recorder.second.end(), 0.0f),
               static_cast<long> (recorder.second.size() - settled));

    // Output 1: the microphone hears the car's -50 dBFS noise and nothing else (the engine's pink
    // noise would come in at -20 dBFS). White noise over 0.9 s reads within 0.05 dB of its level.
    double sum = 0.0;
    for (size_t i = settled; i < recorder.mic.size(); ++i)
        sum += static_cast<double> (recorder.mic[i]) * static_cast<double> (recorder.mic[i]);
    EXPECT_NEAR (10.0 * std::log10 (sum / static_cast<double> (recorder.mic.size() - settled)), -50.0, 0.2);

    // The meter and the input analyser still follow the microphone; the transfer analyser gets nothing.
    EXPECT_GT (engine.getAndResetPeak(), 0.001f);
    juce::Thread::sleep (100);
    EXPECT_GT (engine.getAndResetPeak(), 0.001f);
    std::vector<float> spectrum;
    ASSERT_TRUE (engine.getInputAnalyser().getLatest (spectrum));
    EXPECT_NEAR (spectrumPowerDb (spectrum), -50.0, 0.5);
    EXPECT_EQ (engine.getTransferAnalyser().getFramesAveraged(), 0);
    engine.releaseTransferAnalyser();
}
