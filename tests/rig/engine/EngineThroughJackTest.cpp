// The audio engine on a real JACK server (dummy backend), opened the way the program opens its
// default device, and measuring the simulated car running as a JACK client (tests/rig/virtual-car).
// The harness gives each test a JACK server name of its own (JACK_DEFAULT_SERVER), so tests never
// share or stop each other's server.

#include "core/AudioEngine.h"
#include "tests/support/CarHarness.h"
#include "tests/support/JackHarness.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using EngineOverJack = harness::EngineOverJackTest;
    using harness::spectrumPowerDb;

    constexpr double fs = 48000.0;   // the dummy servers run at 48 kHz, period 256

    size_t binOf (double hz) { return static_cast<size_t> (std::lround (hz * AudioEngine::analyserSize / fs)); }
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

    // Callbacks flow: the output analyser fills once a frame of pink noise has played.
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    std::vector<float> spectrum;
    EXPECT_TRUE (testsupport::waitFor ([&] { return engine.getOutputAnalyser().getLatest (spectrum); })) << "hang guard";
}

TEST_F (EngineOverJack, WithNoServerAndNoCardTheEngineStaysQuietAndUsable)
{
    ASSERT_FALSE (harness::jackServerAnswers());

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
    ASSERT_TRUE (startCar (car, R"({ "paths": [ { "output": 1, "delaySamples": 100, "gainDb": -6 } ] })"));
    ASSERT_TRUE (openEngineOn (car));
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

        // While the transfer function averages, one input spectrum per analyser frame of audio, and
        // on until the level has enough frames of its own (see the bound below).
        constexpr int levelSpectra = 30;
        double power = 0.0;
        int spectra = 0;
        std::vector<float> spectrum;
        bool ready = false;
        const auto hangGuard = juce::Time::getMillisecondCounterHiRes() + harness::hangGuardMs;
        while ((! ready || spectra < levelSpectra) && juce::Time::getMillisecondCounterHiRes() < hangGuard
               && harness::runDevice (engine.getDeviceManager(), AudioEngine::analyserSize))
        {
            if (engine.getInputAnalyser().getLatest (spectrum))
            {
                power += std::pow (10.0, spectrumPowerDb (spectrum) / 10.0);
                ++spectra;
            }
            ready = ready || engine.getTransferAnalyser().hasNewResult();
        }

        result = engine.getTransferAnalyser().getResult();
        engine.releaseTransferAnalyser();
        ASSERT_TRUE (ready) << "no transfer result before the device stopped or the hang guard passed";
        ASSERT_GE (spectra, levelSpectra) << "hang guard: the device stopped or ran too slowly";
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
    // each spectrum read here is of a frame of its own, so the 30 or more read scatter by about
    // 0.13 dB, and 0.75 dB is five sigma plus that offset.
    EXPECT_NEAR (levelDb, static_cast<double> (pinkNoiseReferenceRmsDb()) - 6.0, 0.75);
}

TEST_F (EngineOverJack, OutputOffIsSilentOnEveryOutputWhileTheMicrophoneStillHearsTheCar)
{
    // Output 1 feeds the microphone, which also hears the car's background noise; output 2 feeds the
    // second input alone, without noise.
    ASSERT_TRUE (startCar (car, R"({
        "paths": [ { "output": 1, "delaySamples": 100, "gainDb": -6 } ],
        "noise": { "levelDbfs": -50, "type": "white", "seed": 3 },
        "secondInput": { "path": { "output": 2 } }
    })"));
    ASSERT_TRUE (openEngineOn (car));

    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.3));
    engine.stopOutput();
    engine.acquireTransferAnalyser();

    StimulusRecorder recorder (engine.getDeviceManager());
    ASSERT_TRUE (harness::record (recorder, harness::takeOnOutput1 (static_cast<size_t> (fs))));
    const auto& second = recorder.getSecond();
    const auto& mic = recorder.getMic();

    // Output 2: exact zeros at the second input once the last played cycle has passed.
    const size_t settled = 4096;
    EXPECT_EQ (std::count (second.begin() + static_cast<long> (settled), second.end(), 0.0f),
               static_cast<long> (second.size() - settled));

    // Output 1: the microphone hears the car's -50 dBFS noise and nothing else (the engine's pink
    // noise would come in at -20 dBFS). White noise over 0.9 s reads within 0.05 dB of its level.
    double sum = 0.0;
    for (size_t i = settled; i < mic.size(); ++i)
        sum += static_cast<double> (mic[i]) * static_cast<double> (mic[i]);
    EXPECT_NEAR (10.0 * std::log10 (sum / static_cast<double> (mic.size() - settled)), -50.0, 0.2);

    // The meter and the input analyser still follow the microphone; the transfer analyser gets nothing.
    EXPECT_GT (engine.getAndResetPeak(), 0.001f);
    ASSERT_TRUE (harness::runDeviceFor (engine.getDeviceManager(), 0.1));
    EXPECT_GT (engine.getAndResetPeak(), 0.001f);
    std::vector<float> spectrum;
    ASSERT_TRUE (engine.getInputAnalyser().getLatest (spectrum));
    EXPECT_NEAR (spectrumPowerDb (spectrum), -50.0, 0.5);
    EXPECT_EQ (engine.getTransferAnalyser().getFramesAveraged(), 0);
    engine.releaseTransferAnalyser();
}

// The user chooses a car of three outputs in the device chooser: the engine, which asks for eight,
// is connected to all three, and each output reaches the car on its own path. A click on output 3
// alone comes back once, on path 3's delay and gain, and nowhere else.
TEST_F (EngineOverJack, ACarOfThreeOutputsIsOpenedOnAllThreeAndOutput3ReachesOnlyPath3)
{
    ASSERT_TRUE (startCar (car, R"({
        "outputs": 3,
        "paths": [ { "output": 1, "delaySamples": 10 },
                   { "output": 2, "delaySamples": 40, "gainDb": -3 },
                   { "output": 3, "delaySamples": 70, "gainDb": -6 } ],
        "secondInput": "loopback"
    })"));
    ASSERT_TRUE (openEngineOn (car));
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ("from_out_1", "from_out_2", "from_out_3"));
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 3);
    const auto period = device->getCurrentBufferSizeSamples();
    ASSERT_GT (period, 0);

    StimulusRecorder recorder (engine.getDeviceManager());
    StimulusRecorder::Take take;
    take.stimulus = { 1.0f };
    take.outputs.setBit (2);
    take.silenceBefore = 1000;
    take.length = 4096;
    take.micInput = 0;
    take.secondInput = 1;
    ASSERT_TRUE (harness::record (recorder, std::move (take)));

    // One JACK period of the graph's cycle through the car, then path 3's 70 samples, at -6 dB.
    const auto& mic = recorder.getMic();
    const auto arrival = static_cast<size_t> (1000 + period + 70);
    ASSERT_LT (arrival, mic.size());
    EXPECT_FLOAT_EQ (mic[arrival], static_cast<float> (std::pow (10.0, -6.0 / 20.0)));
    EXPECT_EQ (std::count (mic.begin(), mic.end(), 0.0f), static_cast<long> (mic.size() - 1)) << "the click came back on another path too";

    // Input 2 is output 1, which stayed silent.
    const auto& second = recorder.getSecond();
    EXPECT_EQ (std::count (second.begin(), second.end(), 0.0f), static_cast<long> (second.size()));
}
