// The audio engine running on the simulated car as its audio device (in process): what the engine
// measures through its analysers is checked against the car's configured truth.

#include "core/AudioEngine.h"
#include "core/ReferenceLevels.h"
#include "core/StimulusRecorder.h"
#include "tests/core/FilterResponse.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace engine_through_car_test
{

namespace
{
    using harness::EngineOnCar;

    constexpr double fs = 48000.0;
    constexpr int carBlock = 256;   // the car device's default buffer: its loop adds one block

    rig::PathConfig path (int output, double delaySamples, double gainDb)
    {
        rig::PathConfig p;
        p.output = output;
        p.delaySamples = delaySamples;
        p.gainDb = gainDb;
        return p;
    }

    // Mean power of numSpectra input spectra, each from a frame of its own: the device runs at least
    // one analyser frame of new samples between two reads, however fast or slow it runs.
    double inputLevelDb (AudioEngine& engine, int numSpectra)
    {
        double sum = 0.0;
        int read = 0;
        std::vector<float> spectrum;

        for (; read < numSpectra; ++read)
        {
            if (! harness::runDevice (engine.getDeviceManager(), AudioEngine::analyserSize + carBlock)
                || ! engine.getInputAnalyser().getLatest (spectrum))
                break;
            sum += std::pow (10.0, harness::spectrumPowerDb (spectrum) / 10.0);
        }

        return read == numSpectra ? 10.0 * std::log10 (sum / numSpectra) : -999.0;
    }

    size_t binOf (double hz) { return static_cast<size_t> (std::lround (hz * AudioEngine::analyserSize / fs)); }

    // The engine's transfer analyser, acquired as a screen acquires it, until its first result.
    TransferResult measureTransfer (AudioEngine& engine)
    {
        engine.acquireTransferAnalyser();
        const bool ready = testsupport::waitFor ([&] { return engine.getTransferAnalyser().hasNewResult(); });
        auto result = engine.getTransferAnalyser().getResult();
        engine.releaseTransferAnalyser();
        EXPECT_TRUE (ready) << "no transfer result before the hang guard (" << harness::hangGuardMs / 1000 << " s)";
        return result;
    }
}

//==================================================================================================
TEST (EngineThroughCar, TransferAnalyserAndInputLevelReadTheCarsPath)
{
    struct Case
    {
        const char* what;
        double delaySamples, gainDb;
        float engineGain;
    };

    const Case cases[] {
        { "100 samples, -6 dB", 100.0, -6.0, 1.0f },
        { "flat 0 dB path", 37.0, 0.0, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig::CarConfig config;
        config.paths = { path (0, c.delaySamples, c.gainDb) };

        EngineOnCar rig (config);
        auto& engine = rig.engine;
        ASSERT_NE (rig.device(), nullptr);
        ASSERT_EQ (rig.device()->getTypeName(), rig::VirtualCarDeviceType::typeName);
        ASSERT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 2);
        ASSERT_EQ (rig.device()->getCurrentBufferSizeSamples(), carBlock);

        engine.setGain (c.engineGain);
        ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));

        // The microphone hears the pink generator at its reference level, moved by the gain and the
        // path. One 16384-sample frame of this pink noise reads within about 0.7 dB (one sigma) of
        // its long-run level, since most of the power sits in the few cycles of the lowest octaves
        // a frame holds. Averaged over 300 frames the analyser reads within 0.06 dB of the
        // reference; 40 independent frames (the device runs far ahead of real time) scatter by
        // 0.11 dB, so 0.5 dB is three sigma plus that offset and the reference's own 0.11 dB.
        const auto expectedLevel = static_cast<double> (pinkNoiseReferenceRmsDb())
                                   + 20.0 * std::log10 (static_cast<double> (c.engineGain)) + c.gainDb;
        EXPECT_NEAR (inputLevelDb (engine, 40), expectedLevel, 0.5);

        const auto result = measureTransfer (engine);
        ASSERT_TRUE (result.valid);
        EXPECT_FALSE (result.delayOutOfRange);

        // One block of the device's loop on top of the car's own delay.
        EXPECT_NEAR (static_cast<double> (result.delayMs) * fs / 1000.0, c.delaySamples + carBlock, 0.5);

        for (auto k = binOf (100.0); k <= binOf (10000.0); ++k)
        {
            ASSERT_NEAR (result.magnitudeDb[k], c.gainDb, 0.2) << "bin " << k;
            ASSERT_GT (result.coherence[k], 0.95f) << "bin " << k;
        }
    }
}

// The engine times every one of its callbacks, on the device's thread, whatever the callback does
// (output on: the generator, the chain and the transfer analyser), and keeps the costs for a reader
// on another thread. Its sections are kept only while switched on: then every section the callback
// passes through has taken some time, and none took longer than the longest block.
TEST (EngineThroughCar, TheCallbackCostOfEveryBlockIsRecordedOnTheDeviceThread)
{
    struct CycleCounter final : juce::AudioIODeviceCallback
    {
        std::atomic<int> cycles { 0 };
        std::atomic<int> thread { 0 };

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            thread = static_cast<int> (::syscall (SYS_gettid));
            ++cycles;
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    };

    EngineOnCar rig (rig::CarConfig {});
    auto& engine = rig.engine;
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    engine.acquireTransferAnalyser();

    CycleCounter counter;
    harness::ScopedCallback counting (rig.manager(), counter);
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.1));

    // Counted and read with the device closed, so that both see the same blocks.
    rig.manager().closeAudioDevice();
    const auto cyclesBefore = counter.cycles.load();
    (void) engine.getCallbackCosts().takeSnapshot();
    for (const auto longest : engine.getCallbackSections().takeSnapshot().longest)
        EXPECT_EQ (longest, 0.0) << "sections kept while switched off";

    engine.getCallbackSections().setEnabled (true);
    rig.manager().restartLastAudioDevice();
    if (! engine.isOutputOn())
    {
        ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    }
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 1.0));
    rig.manager().closeAudioDevice();
    engine.getCallbackSections().setEnabled (false);
    const auto cycles = counter.cycles.load() - cyclesBefore;
    const auto costs = engine.getCallbackCosts().takeSnapshot();
    const auto sections = engine.getCallbackSections().takeSnapshot();
    engine.releaseTransferAnalyser();

    for (const auto passed : { CallbackSections::inputs, CallbackSections::generator, CallbackSections::feeds,
                               CallbackSections::filters, CallbackSections::outputs, CallbackSections::transfer })
    {
        EXPECT_GT (sections.longest[static_cast<size_t> (passed)], 0.0) << CallbackSections::name (passed);
        EXPECT_LE (sections.longest[static_cast<size_t> (passed)], costs.maximum) << CallbackSections::name (passed);
    }

    EXPECT_GE (cycles, 180);
    EXPECT_EQ (costs.blocks(), static_cast<std::uint64_t> (cycles));
    EXPECT_EQ (engine.getCallbackCosts().recordingThread(), counter.thread.load());
    EXPECT_GT (costs.maximum, 0.0);
    EXPECT_LE (costs.percentile (0.9999), costs.maximum);
}

TEST (EngineThroughCar, TransferMeasuredWithTheEqOnIncludesTheEq)
{
    rig::CarConfig config;
    config.paths = { path (0, 50.0, 0.0) };
    EngineOnCar rig (config);
    auto& engine = rig.engine;

    OutputFilters::GraphicGains gains {};
    gains[7] = -6.0f;    // 100 Hz
    gains[17] = 6.0f;    // 1 kHz
    gains[27] = 4.0f;    // 10 kHz
    engine.setGraphicEQ (gains);
    engine.setEQEnabled (true);

    // Across the steep skirts of the 100 Hz band each bin's estimate mixes its neighbours through the
    // window, and that error only averages away over many frames. The engine's 0.85 keeps about 12
    // frames, which scatters the worst of those bins by up to 0.2 dB; 80 frames at 0.95 (about 39
    // kept, the first two weighing under 2 %) bring the worst bin to about 0.07 dB (0.13 at most in
    // runs so far).
    engine.getTransferAnalyser().averaging = 0.95f;
    engine.getTransferAnalyser().minFrames = 80;
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));

    const auto result = measureTransfer (engine);
    ASSERT_TRUE (result.valid);

    // The reference is taken before the EQ, so the measured transfer is the EQ's own response (the
    // path is flat); that response is evaluated from the designed sections.
    const auto& sections = engine.getOutputFilters().getGraphicSections();
    for (auto k = binOf (60.0); k <= binOf (16000.0); ++k)
    {
        const auto w = filtertest::omega (static_cast<double> (k) * fs / AudioEngine::analyserSize, fs);
        const auto expected = filtertest::toDb (filtertest::response (sections, OutputFilters::numGraphicBands, w));
        ASSERT_NEAR (result.magnitudeDb[k], expected, 0.2) << "bin " << k;
    }

    EXPECT_NEAR (result.magnitudeDb[binOf (1000.0)], 6.0, 0.5);
}

TEST (EngineThroughCar, OutputOffIsSilentOnEveryOutputWhileTheMicrophoneStillHearsTheCar)
{
    // Output 1 feeds the microphone, which also hears the car's background noise; output 2 feeds the
    // second input alone, without noise.
    rig::CarConfig config;
    config.paths = { path (0, 100.0, -6.0) };
    config.noiseDbfs = -50.0;
    config.noiseType = rig::NoiseType::pink;
    config.noiseSeed = 7;
    config.secondInput = rig::SecondInput::path;
    config.secondPath = path (1, 0.0, 0.0);

    EngineOnCar rig (config, harness::realTime);
    auto& engine = rig.engine;

    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.3));
    engine.stopOutput();

    engine.acquireTransferAnalyser();
    StimulusRecorder recorder (rig.manager());
    ASSERT_TRUE (harness::record (recorder, harness::takeOnOutput1 (static_cast<size_t> (fs))));   // one second
    const auto& second = recorder.getSecond();

    // The microphone still moves and is still analysed.
    EXPECT_GT (engine.getAndResetPeak(), 0.001f);
    ASSERT_TRUE (harness::runDeviceFor (rig.manager(), 0.05));
    EXPECT_GT (engine.getAndResetPeak(), 0.001f);
    EXPECT_NEAR (inputLevelDb (engine, 3), -50.0, 1.5);
    EXPECT_EQ (engine.getTransferAnalyser().getFramesAveraged(), 0) << "the transfer analyser was fed with output off";
    engine.releaseTransferAnalyser();

    // Output 2 is silent: its input holds exact zeros once the last played block has passed through.
    const size_t settled = 4 * carBlock;
    EXPECT_EQ (std::count (second.begin() + static_cast<long> (settled), second.end(), 0.0f),
               static_cast<long> (second.size() - settled));

    // Output 1 is silent: what the microphone recorded is the car's noise alone, sample for sample.
    // The same car run on silence from its start gives that noise; the recording begins somewhere in it.
    rig::CarModel quietCar (config, fs);
    const std::vector<float> nothing (static_cast<size_t> (10 * fs), 0.0f);
    const auto noiseOnly = rigtest::runCar (quietCar, nothing, nothing, carBlock).mic;

    const std::vector<float> recorded (recorder.getMic().begin() + static_cast<long> (settled), recorder.getMic().end());
    const auto found = std::search (noiseOnly.begin(), noiseOnly.end(), recorded.begin(), recorded.begin() + 64);
    ASSERT_NE (found, noiseOnly.end()) << "the microphone heard more than the car's noise";
    ASSERT_GE (noiseOnly.end() - found, static_cast<long> (recorded.size()));
    EXPECT_TRUE (std::equal (recorded.begin(), recorded.end(), found));
}

namespace
{
    // A car of numOutputs outputs, each heard by the microphone on a path of its own: unity gain and a
    // whole delay of its own (one exact tap, all within the car's direct taps), no noise; input 2 is
    // output 1 unchanged. So the microphone holds every output, each shifted by its path's delay, and
    // input 2 holds output 1 sample for sample.
    rig::CarConfig carHearingEveryOutput (int numOutputs)
    {
        rig::CarConfig config;
        config.numOutputs = numOutputs;
        for (int k = 0; k < numOutputs; ++k)
            config.paths.push_back (path (k, 5.0 + 23.0 * k, 0.0));
        config.secondInput = rig::SecondInput::loopback;
        return config;
    }

    // What such a car's microphone hears when every output plays what output 1 played: input 2 shifted
    // by each path's delay and added in the car's own order, so the sum is the car's to the last bit.
    // Only from the longest delay on, where every term lies inside the recording.
    ::testing::AssertionResult micHoldsOutputOneOnEveryPath (const rig::CarConfig& car, const std::vector<float>& mic,
                                                             const std::vector<float>& output1)
    {
        const auto longest = static_cast<size_t> (car.paths.back().delaySamples);
        for (size_t t = longest; t < mic.size(); ++t)
        {
            float expected = 0.0f;
            for (const auto& p : car.paths)
                expected += output1[t - static_cast<size_t> (p.delaySamples)];
            if (mic[t] != expected)
                return ::testing::AssertionFailure() << "sample " << t << ": the microphone heard " << mic[t]
                                                     << " where output 1 on every path gives " << expected;
        }
        return ::testing::AssertionSuccess();
    }

    long silentSamples (const std::vector<float>& x) { return std::count (x.begin(), x.end(), 0.0f); }
}

// The engine asks for eight outputs: a car of three opens with its three, a car of eight with all
// eight, and each one plays the engine's one signal, pink noise or a file alike, until output stops.
TEST (EngineThroughCar, EveryOutputOfThreeOrEightPlaysTheSameSamplesUntilOutputStops)
{
    testsupport::TempFolder temp;
    rigtest::writeWav (temp.file ("noise.wav"), SeededNoise::uniform (24000, 17, 0.25f), fs);

    struct Case { int outputs; AudioEngine::GeneratorMode mode; };
    for (const auto c : { Case { 3, AudioEngine::pinkNoise }, Case { 3, AudioEngine::filePlayback },
                          Case { 8, AudioEngine::pinkNoise }, Case { 8, AudioEngine::filePlayback } })
    {
        SCOPED_TRACE (std::to_string (c.outputs) + " outputs, " + (c.mode == AudioEngine::pinkNoise ? "pink noise" : "file"));
        const auto car = carHearingEveryOutput (c.outputs);

        // Paced, so the part of the file that its load has already read ahead (a quarter of a second)
        // lasts past the recording's start however the threads are scheduled.
        EngineOnCar rig (car, harness::realTime);
        auto& engine = rig.engine;
        ASSERT_NE (rig.device(), nullptr);
        EXPECT_EQ (rig.device()->getActiveOutputChannels().toInteger(), (1 << c.outputs) - 1);

        if (c.mode == AudioEngine::filePlayback)
        {
            ASSERT_TRUE (engine.loadFile (temp.file ("noise.wav")));
        }
        engine.setGain (0.5f);
        ASSERT_TRUE (engine.startOutput (c.mode));

        constexpr size_t length = 4800;   // 0.1 s
        StimulusRecorder playing (rig.manager());
        ASSERT_TRUE (harness::record (playing, harness::takeOnOutput1 (length)));
        EXPECT_LT (silentSamples (playing.getSecond()), static_cast<long> (length / 2)) << "output 1 played next to nothing";
        EXPECT_TRUE (micHoldsOutputOneOnEveryPath (car, playing.getMic(), playing.getSecond()));

        // Off: once the last played block has passed through the longest path, nothing on any output.
        engine.stopOutput();
        ASSERT_TRUE (harness::runDevice (rig.manager(), 2 * carBlock + static_cast<long long> (car.paths.back().delaySamples)));
        StimulusRecorder stopped (rig.manager());
        ASSERT_TRUE (harness::record (stopped, harness::takeOnOutput1 (length)));
        EXPECT_EQ (silentSamples (stopped.getMic()), static_cast<long> (length)) << "an output still played";
        EXPECT_EQ (silentSamples (stopped.getSecond()), static_cast<long> (length)) << "output 1 still played";
    }
}

TEST (EngineThroughCar, ReplacingTheFileWhileItPlaysNeverPlaysAnythingButTheFiles)
{
    // Two files of constant, different values: whatever the swaps do, each output sample must be one
    // of the two values or silence. Run under ThreadSanitizer this also checks the handover itself.
    testsupport::TempFolder temp;
    const std::vector<float> a (30000, 0.25f), b (30000, -0.5f);
    rigtest::writeWav (temp.file ("a.wav"), a, fs);
    rigtest::writeWav (temp.file ("b.wav"), b, fs);

    rig::CarConfig config;   // input 2 is output 1, unchanged
    EngineOnCar rig (config, harness::realTime);
    auto& engine = rig.engine;

    // At least a hundred swaps, and three seconds of what they played (paced: the swaps land at
    // every point of the blocks). Either may take longer on a busy machine; the deadline is only a
    // hang guard.
    StimulusRecorder recorder (rig.manager());
    const auto started = recorder.start (harness::takeOnOutput1 (static_cast<size_t> (3 * fs)));
    ASSERT_TRUE (started.wasOk()) << started.getErrorMessage();
    int loads = 0;
    const auto hangGuard = juce::Time::getMillisecondCounterHiRes() + harness::hangGuardMs;

    while (loads <= 100 || recorder.isRunning())
    {
        ASSERT_LT (juce::Time::getMillisecondCounterHiRes(), hangGuard)
            << "hang guard: " << loads << " loads" << (recorder.isRunning() ? ", the recording incomplete" : "");
        ASSERT_TRUE (engine.loadFile (temp.file (loads % 2 == 0 ? "a.wav" : "b.wav")));
        ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
        if (loads % 3 == 0)
            engine.seek (0.1);
        juce::Thread::sleep (loads % 5);   // swaps at varying points of the blocks
        ++loads;
    }

    RecordProperty ("file loads", loads);
    EXPECT_GT (loads, 100);
    ASSERT_EQ (recorder.getState(), StimulusRecorder::State::complete) << recorder.getFailureReason();

    const auto& played = recorder.getSecond();
    const auto heard = [&] (float v) { return std::count (played.begin(), played.end(), v); };
    EXPECT_EQ (heard (0.0f) + heard (0.25f) + heard (-0.5f), static_cast<long> (played.size()));
    EXPECT_GT (heard (0.25f), 0);
    EXPECT_GT (heard (-0.5f), 0);
}

TEST (EngineThroughCar, OpeningTakesTheMicrophoneChannelAndAListChangeReopensAClosedDevice)
{
    rig::CarConfig config;
    config.noiseDbfs = -40.0;   // something for the meter to show

    testsupport::useTemporarySettingsFolder();
    auto& levels = ReferenceLevels::instance();
    const auto savedChannel = levels.micInputChannel.load();
    levels.micInputChannel = 1;

    {
        EngineOnCar rig (config);
        auto& engine = rig.engine;
        auto& manager = engine.getDeviceManager();
        EXPECT_EQ (engine.getInputChannel(), 1);

        // With a device open, a list change leaves it alone.
        auto* opened = manager.getCurrentAudioDevice();
        ASSERT_NE (opened, nullptr);
        engine.audioDeviceListChanged();
        EXPECT_EQ (manager.getCurrentAudioDevice(), opened);

        // With none open, the last one comes back and calls the engine again.
        engine.setInputChannel (0);
        manager.closeAudioDevice();
        ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);
        engine.getAndResetPeak();
        engine.audioDeviceListChanged();
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), rig::VirtualCarDeviceType::deviceName);
        EXPECT_TRUE (testsupport::waitFor ([&] { return engine.getAndResetPeak() > 0.001f; })) << "hang guard";
    }

    levels.micInputChannel = savedChannel;
}

//==================================================================================================
namespace
{
    double meanSquareDb (const std::vector<float>& x, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            sum += static_cast<double> (x[i]) * static_cast<double> (x[i]);
        return 10.0 * std::log10 (sum / static_cast<double> (x.size() - from));
    }

    // Energy of one path's impulse response, long enough for any tail the car files use.
    double impulseEnergy (const rig::PathConfig& speaker)
    {
        rig::CarConfig one;
        one.paths = { speaker };
        one.secondInput = rig::SecondInput::none;

        std::vector<float> impulse (static_cast<size_t> (2 * fs), 0.0f), silence (impulse.size(), 0.0f);
        impulse[0] = 1.0f;
        rig::CarModel model (one, fs);
        const auto h = speaker.output == 0 ? rigtest::runCar (model, impulse, silence, carBlock).mic
                                           : rigtest::runCar (model, silence, impulse, carBlock).mic;
        double energy = 0.0;
        for (const auto v : h)
            energy += static_cast<double> (v) * static_cast<double> (v);
        return energy;
    }
}

// scripts/run --virtual-car puts the workbench on this car, so its level screens must read like a
// car's: a cabin's reverberation carries less energy than the direct sound, and the reference noise
// arrives near its own level changed by the speakers' gains, far from clipping.
TEST (EngineThroughCar, TheDefaultCarIsAPlausibleCabin)
{
    rig::CarConfig car;
    juce::String error;
    ASSERT_TRUE (rig::loadCarConfig (testsupport::testsSourceFolder().getChildFile ("rig/cars/two-speaker.json"), car, error)) << error;
    ASSERT_FALSE (car.paths.empty());

    auto directOnly = car;
    directOnly.noiseDbfs = -300.0;
    for (auto& speaker : directOnly.paths)
        speaker.t60Seconds = 0.0;

    // What each tail adds to its speaker's impulse response.
    for (size_t i = 0; i < car.paths.size(); ++i)
    {
        SCOPED_TRACE ("path " + std::to_string (i + 1));
        ASSERT_GT (car.paths[i].t60Seconds, 0.0) << "a car without reverberation is no cabin";
        const auto direct = impulseEnergy (directOnly.paths[i]);
        const auto tail = impulseEnergy (car.paths[i]) - direct;
        const auto tailDb = 10.0 * std::log10 (tail / direct);
        EXPECT_LT (tailDb, -8.0);
        RecordProperty ("tailDb" + std::to_string (i + 1), juce::String (tailDb, 2).toStdString());
    }

    // The reference-level screen's pink noise at the default output reference, EQ and crossover off.
    constexpr double referenceDbfs = -20.0;
    EngineOnCar rig (car);
    auto& engine = rig.engine;
    engine.setEQEnabled (false);
    engine.setCrossoverEnabled (false);
    engine.setGain (static_cast<float> (std::pow (10.0, (referenceDbfs - static_cast<double> (pinkNoiseReferenceRmsDb())) / 20.0)));
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));

    StimulusRecorder recorder (rig.manager());
    ASSERT_TRUE (harness::record (recorder, harness::takeOnOutput1 (static_cast<size_t> (8 * fs))));
    engine.stopOutput();

    // Past the first half second the tails have built up. Input 2 is the car's loopback: what was played.
    const auto settled = static_cast<size_t> (fs / 2);
    const auto played = meanSquareDb (recorder.getSecond(), settled);
    const auto reading = meanSquareDb (recorder.getMic(), settled);
    EXPECT_NEAR (played, referenceDbfs, 0.5);

    // The same noise through the speakers alone. Both outputs carry it, so the speakers add between
    // in power (where their delays decorrelate them) and in amplitude (low frequencies, where pink
    // noise has most of its energy).
    rig::CarModel speakers (directOnly, fs);
    const auto direct = meanSquareDb (rigtest::runCar (speakers, recorder.getSecond(), recorder.getSecond(), carBlock).mic, settled);
    double power = 0.0, amplitude = 0.0;
    for (const auto& speaker : car.paths)
    {
        power += std::pow (10.0, speaker.gainDb / 10.0);
        amplitude += std::pow (10.0, speaker.gainDb / 20.0);
    }
    EXPECT_GT (direct, played + 10.0 * std::log10 (power));
    EXPECT_LT (direct, played + 20.0 * std::log10 (amplitude));

    // Tails and background noise together move the reading by less than a decibel.
    EXPECT_NEAR (reading, direct, 1.0);

    // Pink noise peaks some 13 dB over its RMS (3 to 5 dB under full scale here): no peak reaches
    // the level at which the screen calls the input clipped.
    const auto peak = *std::max_element (recorder.getMic().begin(), recorder.getMic().end(),
                                         [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_LT (std::abs (peak), 0.999f);

    RecordProperty ("readingDbfs", juce::String (reading, 2).toStdString());
    RecordProperty ("directDbfs", juce::String (direct, 2).toStdString());
    RecordProperty ("peakDbfs", juce::String (20.0 * std::log10 (std::abs (static_cast<double> (peak))), 2).toStdString());
}

} // namespace engine_through_car_test
