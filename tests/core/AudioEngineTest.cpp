// The audio engine's block processing, driven directly: the test calls audioDeviceAboutToStart and
// the audio callback itself with buffers it owns, so every output sample can be checked exactly.
// What needs a running device (the transfer function through a car, JACK) is in tests/rig/.

#include "core/AudioEngine.h"
#include "core/Utf8.h"
#include "tests/support/FixedAudioDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace audio_engine_test
{

namespace
{
    constexpr double fs = 48000.0;
    constexpr float garbage = 0.7f;   // what output buffers hold before the engine writes them

    using Signal = std::vector<float>;

    // Runs the engine's callback on the test thread, as a device's audio thread would.
    class Driver
    {
    public:
        // The device reports two inputs and three outputs.
        explicit Driver (AudioEngine& e, double rate = fs, int block = 512) : engine (e), device (rate, block, 2, 3)
        {
            engine.audioDeviceAboutToStart (&device);
        }

        ~Driver() { engine.audioDeviceStopped(); }

        // One block with the given inputs (null entries allowed) and numOutputs outputs, of which
        // those flagged in nullOutputs are absent. Returns the outputs (absent ones empty).
        std::vector<Signal> run (int n, const std::vector<const float*>& inputs = {}, int numOutputs = 2,
                                 const std::vector<int>& nullOutputs = {})
        {
            std::vector<Signal> outs (static_cast<size_t> (numOutputs));
            std::vector<float*> outPointers;

            for (int c = 0; c < numOutputs; ++c)
            {
                const bool absent = std::find (nullOutputs.begin(), nullOutputs.end(), c) != nullOutputs.end();
                auto& o = outs[static_cast<size_t> (c)];
                if (! absent)
                    o.assign (static_cast<size_t> (n), garbage);
                outPointers.push_back (absent ? nullptr : o.data());
            }

            engine.audioDeviceIOCallbackWithContext (inputs.data(), static_cast<int> (inputs.size()), outPointers.data(),
                                                     numOutputs, n, {});
            return outs;
        }

        // Output 0 of consecutive blocks of n, concatenated.
        Signal play (int numBlocks, int n)
        {
            Signal all;
            for (int b = 0; b < numBlocks; ++b)
            {
                const auto outs = run (n);
                all.insert (all.end(), outs[0].begin(), outs[0].end());
            }
            return all;
        }

    private:
        AudioEngine& engine;
        testsupport::FixedAudioDevice device;
    };

    Signal sine (size_t length, double hz, float amplitude, double rate = fs)
    {
        Signal s (length);
        for (size_t i = 0; i < length; ++i)
            s[i] = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * static_cast<double> (i) / rate));
        return s;
    }

    Signal noise (size_t length, unsigned seed, float amplitude = 0.5f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        Signal s (length);
        for (auto& v : s)
            v = dist (rng);
        return s;
    }

    // Sample k holds k / 65536 (plus an offset), exactly representable: the played value tells which
    // file sample is sounding.
    Signal ramp (size_t length, float offset = 0.0f)
    {
        Signal s (length);
        for (size_t i = 0; i < length; ++i)
            s[i] = offset + static_cast<float> (i) / 65536.0f;
        return s;
    }

    double rmsDb (const Signal& s, size_t start = 0)
    {
        double sum = 0.0;
        for (size_t i = start; i < s.size(); ++i)
            sum += static_cast<double> (s[i]) * static_cast<double> (s[i]);
        return 10.0 * std::log10 (sum / static_cast<double> (s.size() - start) + 1.0e-30);
    }

    void writeAudio (juce::AudioFormat& format, const juce::File& file, const std::vector<Signal>& channels,
                     double rate, int bits, int quality = 0)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr) << file.getFullPathName();

        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, static_cast<unsigned> (channels.size()), bits, {}, quality));
        ASSERT_NE (writer, nullptr) << format.getFormatName();
        stream.release();   // the writer owns it now

        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data());

        ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), static_cast<int> (pointers.size()),
                                                   channels.empty() ? 0 : static_cast<int> (channels[0].size())));
    }

    // 32-bit float WAV: the samples read back bit for bit.
    juce::File floatWav (const testsupport::TempFolder& temp, const juce::String& name, const std::vector<Signal>& channels,
                         double rate = fs)
    {
        juce::WavAudioFormat wav;
        const auto file = temp.file (name);
        writeAudio (wav, file, channels, rate, 32);
        return file;
    }

    // A sample the read-ahead thread has not read yet plays as silence, and no test can see how far
    // that thread has got. But loading a file returns only once the first stretch of it is read:
    // JUCE's buffering source, prepared by the load, waits until it holds min (rate / 4, half its
    // buffer) samples from the start, the buffer being the larger of the read-ahead and two of the
    // engine's prepared blocks. Tests that need exact samples play no further than that into a
    // freshly loaded file (the resampler holds resamplerHand more), so they never wait for the thread.
    constexpr int resamplerHand = 3;

    int prefilledSamples (double rate, int deviceBlock)
    {
        const int prepared = std::max (deviceBlock, AudioEngine::minimumPreparedBlock);
        return std::min (static_cast<int> (rate) / 4, std::max (2 * prepared, FilePlayback::readAheadSamples) / 2);
    }

    // Index of the ramp sample playing at s (see ramp()).
    long rampIndex (float s, float offset = 0.0f) { return std::lround (static_cast<double> (s - offset) * 65536.0); }
}

//==================================================================================================
TEST (PinkNoiseReference, IsMinus14Point25DbfsAndTheSameOnEveryCall)
{
    const auto first = pinkNoiseReferenceRmsDb();
    EXPECT_NEAR (first, -14.250f, 0.0005f);

    float fromAnotherThread = 0.0f;
    std::thread other ([&] { fromAnotherThread = pinkNoiseReferenceRmsDb(); });
    other.join();

    EXPECT_EQ (pinkNoiseReferenceRmsDb(), first);
    EXPECT_EQ (fromAnotherThread, first);
}

TEST (AudioEngineGenerator, PinkNoisePlaysAtTheReferenceLevelWithEqualPowerPerOctave)
{
    AudioEngine engine;
    Driver driver (engine, fs, 1024);
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));

    constexpr int fftOrder = 16;
    constexpr int fftSize = 1 << fftOrder;
    constexpr int numFrames = 32;   // about 44 s of noise
    const auto played = driver.play (numFrames * fftSize / 1024, 1024);

    // The reference is the generator's long-run level; 44 s of a fresh sequence scatter by about
    // 0.03 dB (one sigma) around it, so 0.3 dB leaves ten sigma.
    EXPECT_NEAR (rmsDb (played), pinkNoiseReferenceRmsDb(), 0.3);

    // Pink: the same power in every octave. Averaged periodograms (Hann) of the played noise.
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (static_cast<size_t> (fftSize), juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power (fftSize / 2 + 1, 0.0);
    std::vector<float> frame (2 * fftSize);

    for (int f = 0; f < numFrames; ++f)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy_n (played.begin() + f * fftSize, fftSize, frame.begin());
        window.multiplyWithWindowingTable (frame.data(), static_cast<size_t> (fftSize));
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += static_cast<double> (frame[k]) * static_cast<double> (frame[k]);
    }

    const auto octaveDb = [&] (double loHz)
    {
        const auto binHz = fs / fftSize;
        double sum = 0.0;
        for (auto k = static_cast<size_t> (std::ceil (loHz / binHz)); static_cast<double> (k) * binHz < 2.0 * loHz; ++k)
            sum += power[k];
        return 10.0 * std::log10 (sum);
    };

    const auto reference = octaveDb (1000.0);
    for (const double lo : { 50.0, 125.0, 250.0, 4000.0, 8000.0 })
        EXPECT_NEAR (octaveDb (lo), reference, 1.0) << "octave from " << lo << " Hz";
}

//==================================================================================================
TEST (AudioEngineBlock, OutputOffSilencesEveryOutputWhileTheMicrophoneIsStillMeasured)
{
    AudioEngine engine;
    Driver driver (engine, fs, 8192);
    engine.acquireTransferAnalyser();

    const auto mic = sine (8192, 1000.0, 0.25f);
    const std::vector<const float*> inputs { mic.data() };

    // Pink noise was playing, then stopped: nothing of it may remain on any output, present or not.
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    constexpr int playedBeforeStop = 512;
    driver.run (playedBeforeStop, inputs, 3);
    engine.stopOutput();

    for (int block = 0; block < 40; ++block)
    {
        const auto outs = driver.run (8192, inputs, 3, { 1 });
        for (const auto c : { 0, 2 })
            ASSERT_EQ (std::count (outs[static_cast<size_t> (c)].begin(), outs[static_cast<size_t> (c)].end(), 0.0f), 8192)
                << "output " << c << ", block " << block;
    }

    EXPECT_FLOAT_EQ (engine.getAndResetPeak(), 0.25f);
    std::vector<float> spectrum;
    ASSERT_TRUE (engine.getInputAnalyser().getLatest (spectrum));
    const auto bin1k = static_cast<size_t> (std::lround (1000.0 * AudioEngine::analyserSize / fs));
    EXPECT_GT (*std::max_element (spectrum.begin() + static_cast<long> (bin1k) - 2, spectrum.begin() + static_cast<long> (bin1k) + 3), -20.0f);
    EXPECT_FALSE (engine.getOutputAnalyser().getLatest (spectrum)) << "output analyser fed while output was off";

    // 320k samples would have made a frame at once; the transfer analyser got none of them. An
    // absence cannot be waited for: its worker looks for samples at least every 100 ms, so a
    // quarter of a second gives it a few looks. A loaded machine makes this weaker, never wrong.
    auto& transfer = engine.getTransferAnalyser();
    juce::Thread::sleep (250);
    EXPECT_EQ (transfer.getFramesAveraged(), 0);

    // The same feed with output on does reach it: the analyser's first frame is due once N + N/4
    // samples have come since its reset, and with only the on-blocks counted that is exactly now.
    const int firstFrameDue = (1 << transfer.fftOrder.load()) * 5 / 4;
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    for (int left = firstFrameDue - playedBeforeStop; left > 0; left -= 8192)
        driver.run (std::min (left, 8192), inputs, 3);

    ASSERT_TRUE (testsupport::waitFor ([&] { return transfer.getFramesAveraged() > 0; }, 60000, 5))
        << "no frame within 60 s (hang guard)";
    EXPECT_EQ (transfer.getFramesAveraged(), 1) << "the off blocks reached the analyser as well";
}

// The analysers are fed in hops (AudioEngine::analyserHop), not device blocks: whatever the block
// size, the newest spectrum is the one an analyser fed the same samples directly gives for the
// samples handed on so far (whole hops of blocks; a block of a hop or more at once), nothing lost
// or reordered on the way. Samples gathered before output starts never reach the new spectrum.
TEST (AudioEngineBlock, AnalysersSeeTheMicrophoneInWholeHopsWhateverTheBlockSize)
{
    constexpr int hop = AudioEngine::analyserHop;
    constexpr int total = AudioEngine::analyserSize + 5 * hop + 300;
    const auto mic = noise (static_cast<size_t> (total), 7);

    const auto spectrumOf = [] (const float* samples, int n)
    {
        SpectrumAnalyser direct (AudioEngine::analyserSize);
        direct.push (samples, n);
        std::vector<float> s;
        EXPECT_TRUE (direct.getLatest (s));
        return s;
    };

    for (const int block : { 64, 128, 1000, hop, 3000 })
    {
        SCOPED_TRACE (block);
        AudioEngine engine;
        Driver driver (engine, fs, block);

        int handedOn = 0, gathered = 0;
        for (int at = 0; at + block <= total; at += block)
        {
            driver.run (block, { mic.data() + at });
            gathered += block;
            if (gathered >= hop)
            {
                handedOn += gathered;
                gathered = 0;
            }
        }

        std::vector<float> spectrum;
        ASSERT_TRUE (engine.getInputAnalyser().getLatest (spectrum));
        const auto expected = spectrumOf (mic.data(), handedOn);
        ASSERT_EQ (spectrum.size(), expected.size());
        for (size_t k = 0; k < spectrum.size(); ++k)
            ASSERT_NEAR (spectrum[k], expected[k], 1.0e-3f) << "bin " << k;
    }

    // Half a hop of a loud tone gathered, then output starts: the first spectrum is of the noise alone.
    AudioEngine engine;
    Driver driver (engine, fs, 128);
    const auto tone = sine (static_cast<size_t> (hop / 2), 1000.0, 0.9f);
    for (int at = 0; at < hop / 2; at += 128)
        driver.run (128, { tone.data() + at });

    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    for (int at = 0; at + 128 <= AudioEngine::analyserSize; at += 128)
        driver.run (128, { mic.data() + at });

    std::vector<float> spectrum;
    ASSERT_TRUE (engine.getInputAnalyser().getLatest (spectrum));
    const auto expected = spectrumOf (mic.data(), AudioEngine::analyserSize);
    for (size_t k = 0; k < spectrum.size(); ++k)
        ASSERT_NEAR (spectrum[k], expected[k], 1.0e-3f) << "bin " << k;
}

TEST (AudioEngineBlock, MicrophoneChannelIsLimitedToTheLastActiveInput)
{
    const auto quiet = sine (512, 440.0, 0.3f);
    const auto loud = sine (512, 440.0, 0.6f);

    struct Case
    {
        const char* what;
        std::vector<const float*> inputs;
        int channel;
        float expectedPeak;
    };

    const Case cases[] {
        { "channel 1 on a one-input device measures input 0", { quiet.data() }, 1, 0.3f },
        { "channel 1 of two", { quiet.data(), loud.data() }, 1, 0.6f },
        { "channel 0 of two", { quiet.data(), loud.data() }, 0, 0.3f },
        { "channel 5 of two measures the last", { quiet.data(), loud.data() }, 5, 0.6f },
        { "first input buffer missing: no microphone", { nullptr, loud.data() }, 1, 0.0f },
        { "no inputs", {}, 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioEngine engine;
        Driver driver (engine);
        engine.setInputChannel (c.channel);
        ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));

        const auto outs = driver.run (512, c.inputs);
        EXPECT_FLOAT_EQ (engine.getAndResetPeak(), c.expectedPeak);
        EXPECT_EQ (engine.getAndResetPeak(), 0.0f) << "the peak was not reset by reading it";
        EXPECT_GT (rmsDb (outs[0]), -40.0) << "the generator must play with or without a microphone";
    }
}

TEST (AudioEngineBlock, PeakHoldsTheLargestSampleSinceItWasLastRead)
{
    AudioEngine engine;
    Driver driver (engine);

    const Signal big (256, -0.8f), small (256, 0.1f);
    driver.run (256, { big.data() });
    driver.run (256, { small.data() });
    EXPECT_FLOAT_EQ (engine.getAndResetPeak(), 0.8f);

    driver.run (256, { small.data() });
    EXPECT_FLOAT_EQ (engine.getAndResetPeak(), 0.1f);
    EXPECT_EQ (engine.getAndResetPeak(), 0.0f);
}

//==================================================================================================
TEST (AudioEngineOutput, StartingFilePlaybackWithoutAFileChangesNothing)
{
    for (const bool wasPlayingPink : { false, true })
    {
        SCOPED_TRACE (wasPlayingPink ? "pink noise playing" : "output off");
        AudioEngine engine;
        Driver driver (engine, fs, 8192);
        const auto mic = noise (8192, 2);

        if (wasPlayingPink)
        {
            ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
        }

        for (int i = 0; i < 3; ++i)
            driver.run (8192, { mic.data() });

        std::vector<float> spectrum;
        ASSERT_TRUE (engine.getInputAnalyser().getLatest (spectrum));
        ASSERT_EQ (engine.getOutputAnalyser().getLatest (spectrum), wasPlayingPink);

        EXPECT_FALSE (engine.startOutput (AudioEngine::filePlayback));

        EXPECT_EQ (engine.isOutputOn(), wasPlayingPink);
        EXPECT_EQ (engine.getGeneratorMode(), wasPlayingPink ? AudioEngine::pinkNoise : 0);
        EXPECT_TRUE (engine.getInputAnalyser().getLatest (spectrum)) << "analysers were reset";
        EXPECT_EQ (engine.getOutputAnalyser().getLatest (spectrum), wasPlayingPink) << "analysers were reset";
        EXPECT_FALSE (engine.hasFile());
    }
}

// The pair analyser holds the microphone and the generated signal of the same blocks: at rest its
// two spectra are the input and output analysers' own, frame for frame. It is fed only while both
// run, and starts over when either stops, so that no frame spans a gap.
TEST (AudioEngineOutput, ThePairAnalyserTakesTheMicrophoneAndTheGeneratorOfOneBlockWhileBothRun)
{
    AudioEngine engine;
    Driver driver (engine, fs, 512);   // blocks shorter than a hop: the feeds gather them
    const auto mic = noise (512, 5);
    std::vector<float> heard, played, input, output;
    auto& pair = engine.getPairAnalyser();
    EXPECT_EQ (pair.getNumStreams(), 2);

    const auto runFor = [&] (int blocks, const std::vector<const float*>& inputs)
    {
        for (int b = 0; b < blocks; ++b)
            driver.run (512, inputs);
    };
    const int frameBlocks = AudioEngine::analyserSize / 512;

    // Nothing plays: the microphone alone is no pair.
    runFor (frameBlocks + 4, { mic.data() });
    EXPECT_FALSE (pair.getLatestPair (heard, played));

    // Both run: after a frame of them, the pair is the two analysers' newest frames.
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    runFor (frameBlocks - 1, { mic.data() });
    EXPECT_FALSE (pair.getLatestPair (heard, played)) << "a frame before N samples of both";
    runFor (3, { mic.data() });
    ASSERT_TRUE (pair.getLatestPair (heard, played));
    ASSERT_TRUE (engine.getInputAnalyser().getLatest (input));
    ASSERT_TRUE (engine.getOutputAnalyser().getLatest (output));
    EXPECT_EQ (heard, input);
    EXPECT_EQ (played, output);

    // Either side stopping ends the pair at once; coming back needs a whole frame again.
    const struct { const char* what; bool outputStops; } gaps[] = { { "the output stopped", true }, { "the microphone gone", false } };

    for (const auto& gap : gaps)
    {
        SCOPED_TRACE (gap.what);
        if (gap.outputStops)
            engine.stopOutput();
        runFor (1, gap.outputStops ? std::vector<const float*> { mic.data() } : std::vector<const float*> {});
        EXPECT_FALSE (pair.getLatestPair (heard, played));

        if (gap.outputStops)
        {
            ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
        }
        runFor (frameBlocks - 1, { mic.data() });
        EXPECT_FALSE (pair.getLatestPair (heard, played)) << "a frame joining samples from before the gap";
        runFor (2, { mic.data() });
        EXPECT_TRUE (pair.getLatestPair (heard, played));
    }

    // A one-stream analyser has no pair to give.
    auto untouched = heard;
    EXPECT_FALSE (engine.getInputAnalyser().getLatestPair (heard, played));
    EXPECT_EQ (heard, untouched);
}

TEST (AudioEngineOutput, StartingOutputResetsBothAnalysersAndADeviceStopTurnsOutputOff)
{
    AudioEngine engine;
    Driver driver (engine, 44100.0, 8192);
    EXPECT_EQ (engine.getSampleRate(), 44100.0);
    EXPECT_EQ (engine.getOutputFilters().getSampleRate(), 44100.0);
    EXPECT_GE (engine.getPreparedBlockSize(), AudioEngine::minimumPreparedBlock);

    const auto mic = noise (8192, 3);
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    for (int i = 0; i < 3; ++i)
        driver.run (8192, { mic.data() });

    std::vector<float> spectrum;
    ASSERT_TRUE (engine.getOutputAnalyser().getLatest (spectrum));
    ASSERT_TRUE (engine.startOutput (AudioEngine::pinkNoise));
    EXPECT_FALSE (engine.getOutputAnalyser().getLatest (spectrum));
    EXPECT_FALSE (engine.getInputAnalyser().getLatest (spectrum));

    engine.audioDeviceStopped();
    EXPECT_FALSE (engine.isOutputOn());
}

//==================================================================================================
TEST (AudioEngineFile, PlaysTheMeanOfTheFirstTwoChannelsOnEveryOutput)
{
    testsupport::TempFolder temp;
    const auto a = noise (20000, 11), b = noise (20000, 12);
    const Signal loud (20000, 0.9f);

    Signal mean (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        mean[i] = (a[i] + b[i]) / 2.0f;

    struct Case
    {
        const char* name;
        std::vector<Signal> channels;
        const Signal& expected;
        int reportedChannels;
    };

    const Case cases[] {
        { "mono.wav", { a }, a, 1 },
        { "stereo.wav", { a, b }, mean, 2 },
        { "four.wav", { a, b, loud, loud }, mean, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioEngine engine;
        Driver driver (engine);
        ASSERT_TRUE (engine.loadFile (floatWav (temp, c.name, c.channels)));
        EXPECT_EQ (engine.getFileChannels(), c.reportedChannels);
        ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));

        ASSERT_LE (8 * 512 + resamplerHand, prefilledSamples (fs, 512));
        for (size_t start = 0; start < 8 * 512; start += 512)
        {
            const auto outs = driver.run (512, {}, 3, { 1 });
            for (size_t i = 0; i < 512; ++i)
            {
                ASSERT_EQ (outs[0][i], c.expected[start + i]) << "sample " << start + i;
                ASSERT_EQ (outs[2][i], c.expected[start + i]) << "sample " << start + i;
            }
        }
    }
}

TEST (AudioEngineFile, GainScalesTheGeneratorSignalAndTheOutputAnalyserSeesItBeforeTheEq)
{
    // The output analyser needs 16384 samples, more than a load reads ahead at 48 kHz; at 96 kHz
    // with long device blocks it reads 24000 first.
    constexpr double rate = 96000.0;
    constexpr int deviceBlock = 32768;
    ASSERT_LE (2 * 8192 + resamplerHand, prefilledSamples (rate, deviceBlock));

    testsupport::TempFolder temp;
    const auto original = noise (20000, 8);
    const auto file = floatWav (temp, "noise.wav", { original }, rate);
    AudioEngine engine;
    Driver driver (engine, rate, deviceBlock);

    // A strong EQ boost acts on the outputs only: the output analyser reads the signal before it.
    OutputFilters::GraphicGains boost {};
    boost.fill (12.0f);
    engine.setGraphicEQ (boost);

    std::vector<double> analysedDb;
    for (const bool eq : { false, true })
    {
        // Each pass plays the start of a freshly loaded file.
        ASSERT_TRUE (engine.loadFile (file));
        engine.setEQEnabled (eq);
        engine.setGain (0.25f);
        ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
        const auto played = driver.play (2, 8192);

        if (! eq)
        {
            for (size_t i = 0; i < played.size(); ++i)
                ASSERT_EQ (played[i], 0.25f * original[i]) << "sample " << i;
        }

        std::vector<float> spectrum;
        ASSERT_TRUE (engine.getOutputAnalyser().getLatest (spectrum));
        double power = 0.0;
        for (const auto db : spectrum)
            power += std::pow (10.0, static_cast<double> (db) / 10.0);
        analysedDb.push_back (10.0 * std::log10 (power));
        engine.stopOutput();
    }

    // White noise of amplitude 0.5 at gain 0.25: RMS 0.5 / sqrt(3) / 4, -22.8 dBFS.
    EXPECT_NEAR (analysedDb[0], 20.0 * std::log10 (0.5 / std::sqrt (3.0) / 4.0), 0.3);
    EXPECT_NEAR (analysedDb[1], analysedDb[0], 0.3);
}

TEST (AudioEngineFile, SeekIsAppliedOnceAtTheNextFileBlockAndOnlyWhilePlaying)
{
    testsupport::TempFolder temp;
    AudioEngine engine;
    Driver driver (engine);
    ASSERT_TRUE (engine.loadFile (floatWav (temp, "ramp.wav", { ramp (96000) })));
    ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));

    // Every seek goes forward and stays within what the load read ahead: the furthest block below
    // ends at 9120.
    constexpr int n = 480;
    ASSERT_LE (9120 + resamplerHand, prefilledSamples (fs, 512));
    long expectedStart = 0;

    // Each step: what the message thread does before the next block, and where that block must start.
    const auto step = [&] (const char* what, const std::function<void()>& action, long start)
    {
        SCOPED_TRACE (what);
        action();
        const auto block = driver.run (n)[0];
        EXPECT_EQ (rampIndex (block[0]), start);
        EXPECT_EQ (rampIndex (block[n - 1]), start + n - 1);
        // The resampler keeps a few samples in hand beyond what has sounded.
        EXPECT_NEAR (engine.getFilePosition() * fs, static_cast<double> (start + n), 4.0);
        expectedStart = start + n;
    };

    step ("plain playback", [] {}, 0);
    step ("seek to 0.1 s", [&] { engine.seek (0.1); }, 4800);
    step ("applied once: playback continues", [] {}, expectedStart);
    step ("of two requests the last wins", [&] { engine.seek (0.125); engine.seek (0.15); }, 7200);
    step ("a negative request is none", [&] { engine.seek (-1.0); }, expectedStart);
    step ("any negative request is none", [&] { engine.seek (-5.0); }, expectedStart);

    // Made while output is off, a request is dropped when playback starts again.
    engine.stopOutput();
    engine.seek (0.2);
    driver.run (n);
    ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
    step ("resumes where it stopped", [] {}, expectedStart);
}

TEST (AudioEngineFile, LoadingAnotherFileWhilePlayingSilencesOutputUntilPlaybackStartsAgain)
{
    testsupport::TempFolder temp;
    AudioEngine engine;
    Driver driver (engine);
    ASSERT_TRUE (engine.loadFile (floatWav (temp, "first.wav", { ramp (48000) })));
    ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
    ASSERT_EQ (rampIndex (driver.run (512)[0][100]), 100);

    ASSERT_TRUE (engine.loadFile (floatWav (temp, "second.wav", { ramp (48000, 1.0f), ramp (48000, 1.0f) })));
    EXPECT_EQ (engine.getFileName(), "second.wav");
    EXPECT_TRUE (engine.isOutputOn());
    EXPECT_EQ (engine.getGeneratorMode(), AudioEngine::filePlayback);

    for (int block = 0; block < 10; ++block)
    {
        const auto outs = driver.run (512, {}, 2);
        ASSERT_EQ (std::count (outs[0].begin(), outs[0].end(), 0.0f), 512) << "block " << block;
        ASSERT_EQ (std::count (outs[1].begin(), outs[1].end(), 0.0f), 512) << "block " << block;
    }
    EXPECT_EQ (engine.getFilePosition(), 0.0);

    ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
    const auto block = driver.run (512)[0];
    EXPECT_EQ (rampIndex (block[0], 1.0f), 0) << "the new file starts from its beginning";
    EXPECT_EQ (rampIndex (block[511], 1.0f), 511);
}

TEST (AudioEngineFile, PlaybackLoopsAndThePositionWraps)
{
    // Shorter than the read-ahead thread's chunks, which is where looping is easiest to get wrong.
    for (const size_t length : { size_t { 1000 }, size_t { 5000 } })
    {
        SCOPED_TRACE (length);
        testsupport::TempFolder temp;
        AudioEngine engine;
        Driver driver (engine);
        ASSERT_TRUE (engine.loadFile (floatWav (temp, "short.wav", { ramp (length) })));
        EXPECT_DOUBLE_EQ (engine.getFileLength(), static_cast<double> (length) / fs);
        ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));

        // Several laps of either file, all within what the load read ahead.
        constexpr size_t played = 24 * 480;
        ASSERT_LE (static_cast<int> (played) + resamplerHand, prefilledSamples (fs, 512));

        bool wrapped = false;
        double lastPosition = 0.0;
        for (size_t start = 0; start < played; start += 480)
        {
            const auto block = driver.run (480)[0];
            for (size_t i = 0; i < block.size(); ++i)
                ASSERT_EQ (rampIndex (block[i]), static_cast<long> ((start + i) % length)) << "sample " << start + i;

            const auto position = engine.getFilePosition();
            ASSERT_GE (position, 0.0);
            ASSERT_LT (position, engine.getFileLength());
            wrapped = wrapped || position < lastPosition;
            lastPosition = position;
        }
        EXPECT_TRUE (wrapped);
    }
}

TEST (AudioEngineFile, FlatEqAndPassThroughCrossoverLeaveTheSignalBitIdentical)
{
    testsupport::TempFolder temp;
    const auto file = floatWav (temp, "noise.wav", { noise (20000, 5) });
    const auto original = noise (20000, 5);

    OutputFilters::GraphicGains nearlyFlat {};
    for (size_t i = 0; i < nearlyFlat.size(); ++i)
        nearlyFlat[i] = (i % 2 == 0 ? 0.049f : -0.049f);

    OutputFilters::GraphicGains oneBandUp {};
    oneBandUp[17] = 1.0f;

    struct Case
    {
        const char* what;
        bool eq, crossover;
        const OutputFilters::GraphicGains& gains;
        bool identical;
    };

    const Case cases[] {
        { "EQ on, every band within 0.05 dB", true, false, nearlyFlat, true },
        { "crossover on, corners 0, no band", false, true, nearlyFlat, true },
        { "both", true, true, nearlyFlat, true },
        { "EQ on with one band at +1 dB", true, false, oneBandUp, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioEngine engine;
        Driver driver (engine);
        engine.setGraphicEQ (c.gains);
        engine.setCrossover (0.0f, 48, 0, 0.0f, 48, 0, {});
        engine.setEQEnabled (c.eq);
        engine.setCrossoverEnabled (c.crossover);
        ASSERT_TRUE (engine.loadFile (file));
        ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));

        ASSERT_LE (16 * 512 + resamplerHand, prefilledSamples (fs, 512));
        const auto played = driver.play (16, 512);
        const bool same = std::equal (played.begin(), played.end(), original.begin());
        EXPECT_EQ (same, c.identical);
    }
}

//==================================================================================================
TEST (AudioEngineFile, EveryCommonFormatLoads)
{
    testsupport::TempFolder temp;
    const auto tone = sine (48000, 1000.0, 0.5f);
    const auto toneDb = rmsDb (tone);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case
    {
        juce::String name;
        juce::AudioFormat* format;   // null: MP3, made by lame from a WAV
        int bits, quality;
        double lengthTolerance, levelTolerance;
    };

    // Ogg keeps a tone's level to a small fraction of a dB. MP3 adds the encoder's delay and padding
    // (about 1100 samples each end) to the length, and lame encodes this tone 0.27 dB low, so MP3 is
    // held to what lame's own decoder makes of the same file.
    const Case cases[] {
        { "tone.wav", &wav, 16, 0, 1.0e-9, 0.01 },
        { "tone.aiff", &aiff, 24, 0, 1.0e-9, 0.01 },
        { "tone.flac", &flac, 24, 0, 1.0e-9, 0.01 },
        { "tone.ogg", &ogg, 16, 6, 0.01, 0.2 },
        { "tone.mp3", nullptr, 0, 0, 0.1, 0.05 },
    };

    const auto lame = juce::File ("/usr/bin/lame");
    const auto runLame = [&] (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        juce::StringArray command { lame.getFullPathName(), "--quiet" };
        command.addArray (args);
        // The timeout is a hang guard: lame takes a fraction of a second here.
        return process.start (command) && process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file (c.name);
        auto expectedDb = toneDb;

        if (c.format != nullptr)
        {
            writeAudio (*c.format, file, { tone, tone }, fs, c.bits, c.quality);
        }
        else
        {
            if (! lame.existsAsFile())
            {
                ADD_FAILURE() << "lame is not installed (Debian package lame): MP3 decoding goes untested";
                continue;
            }

            const auto source = temp.file ("for-lame.wav");
            const auto decodedByLame = temp.file ("decoded-by-lame.wav");
            writeAudio (wav, source, { tone, tone }, fs, 16);
            ASSERT_TRUE (runLame ({ "-b", "192", source.getFullPathName(), file.getFullPathName() }));
            ASSERT_TRUE (runLame ({ "--decode", file.getFullPathName(), decodedByLame.getFullPathName() }));

            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (decodedByLame.createInputStream().release(), true));
            ASSERT_NE (reader, nullptr);
            juce::AudioBuffer<float> decoded (1, 20000);
            reader->read (&decoded, 0, 20000, 0, true, false);
            expectedDb = rmsDb (Signal (decoded.getReadPointer (0) + 4096, decoded.getReadPointer (0) + 20000));
        }

        AudioEngine engine;
        Driver driver (engine);
        ASSERT_TRUE (engine.loadFile (file));
        EXPECT_TRUE (engine.hasFile());
        EXPECT_EQ (engine.getFileName(), c.name);
        EXPECT_EQ (engine.getFileChannels(), 2);
        EXPECT_NEAR (engine.getFileLength(), 1.0, c.lengthTolerance + 1.0e-12);

        ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));

        // Measured past the MP3's encoder delay, over whole cycles of the tone (150), and within what
        // the load read ahead.
        ASSERT_LE (24 * 480 + resamplerHand, prefilledSamples (fs, 512));
        const auto played = driver.play (24, 480);
        EXPECT_NEAR (rmsDb (played, 4320), expectedDb, c.levelTolerance);
    }
}

TEST (AudioEngineFile, AFileNoFormatReadsIsRefusedAndTheLoadedOneStays)
{
    testsupport::TempFolder temp;
    AudioEngine engine;
    EXPECT_FALSE (engine.hasFile());
    EXPECT_TRUE (engine.getFileName().isEmpty());

    const auto text = temp.file ("notes.wav");
    text.replaceWithText ("not audio at all");
    EXPECT_FALSE (engine.loadFile (text));
    EXPECT_FALSE (engine.loadFile (temp.file ("missing.wav")));
    EXPECT_FALSE (engine.hasFile());

    ASSERT_TRUE (engine.loadFile (floatWav (temp, "good.wav", { ramp (4800) })));
    EXPECT_FALSE (engine.loadFile (text));
    EXPECT_FALSE (engine.loadFile (temp.file ("folder-that-is-not-there/also.mp3")));
    EXPECT_TRUE (engine.hasFile());
    EXPECT_EQ (engine.getFileName(), "good.wav");
    EXPECT_DOUBLE_EQ (engine.getFileLength(), 0.1);
}

TEST (AudioEngineFile, FileNameIsTheWholeNameWithoutTheFolder)
{
    // A backslash is an ordinary character in a Linux file name, not a folder separator.
    testsupport::TempFolder temp;
    const auto folder = temp.file (u8 ("녹음"));
    ASSERT_TRUE (folder.createDirectory());
    const auto name = u8 ("take\\one 테스트.wav");

    juce::WavAudioFormat wav;
    const auto file = folder.getChildFile (name);
    writeAudio (wav, file, { ramp (480) }, fs, 32);

    AudioEngine engine;
    ASSERT_TRUE (engine.loadFile (file));
    EXPECT_EQ (engine.getFileName(), name);
}

TEST (AudioEngineFile, AnEmptyFileLoadsAndPlaysSilence)
{
    testsupport::TempFolder temp;
    AudioEngine engine;
    Driver driver (engine);
    ASSERT_TRUE (engine.loadFile (floatWav (temp, "empty.wav", { Signal {} })));
    EXPECT_EQ (engine.getFileLength(), 0.0);
    ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));
    engine.seek (0.5);

    for (int block = 0; block < 20; ++block)
    {
        const auto out = driver.run (512)[0];
        ASSERT_EQ (std::count (out.begin(), out.end(), 0.0f), 512);
    }
    EXPECT_EQ (engine.getFilePosition(), 0.0);
}

TEST (AudioEngineFile, AFileAtAnotherRateIsResampledToTheDeviceRate)
{
    testsupport::TempFolder temp;
    AudioEngine engine;
    Driver driver (engine, fs, 512);
    ASSERT_TRUE (engine.loadFile (floatWav (temp, "tone44k.wav", { sine (44100, 1000.0, 0.5f, 44100.0) }, 44100.0)));
    EXPECT_DOUBLE_EQ (engine.getFileLength(), 1.0);
    ASSERT_TRUE (engine.startOutput (AudioEngine::filePlayback));

    // Within what the load read ahead: 22 blocks at 48 kHz take 10349 samples of the file.
    constexpr int blocks = 22;
    ASSERT_LE (blocks * 512 + resamplerHand, prefilledSamples (fs, 512));
    const auto played = driver.play (blocks, 512);
    // 1 kHz stays 1 kHz at the device rate: 30 cycles over 1440 samples, read as a DFT bin.
    std::complex<double> sum;
    for (size_t i = 0; i < 1440; ++i)
        sum += static_cast<double> (played[4096 + i]) * std::polar (1.0, -juce::MathConstants<double>::twoPi * 30.0 * static_cast<double> (i) / 1440.0);
    EXPECT_NEAR (2.0 * std::abs (sum) / 1440.0, 0.5, 0.01);
    EXPECT_NEAR (engine.getFilePosition(), blocks * 512.0 / fs, 0.001);
}

//==================================================================================================
TEST (AudioEngineTransfer, UseCountingEnablesOnTheFirstAcquireAndDisablesOnTheLastRelease)
{
    AudioEngine engine;
    auto& analyser = engine.getTransferAnalyser();
    EXPECT_FALSE (analyser.isEnabled());
    EXPECT_FLOAT_EQ (analyser.averaging.load(), 0.85f);

    engine.releaseTransferAnalyser();   // at use count 0: nothing
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);
    EXPECT_FALSE (analyser.isEnabled());

    engine.acquireTransferAnalyser();
    EXPECT_TRUE (analyser.isEnabled());
    engine.acquireTransferAnalyser();
    engine.releaseTransferAnalyser();
    EXPECT_TRUE (analyser.isEnabled()) << "one user is still there";
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 1);

    engine.releaseTransferAnalyser();
    EXPECT_FALSE (analyser.isEnabled());
    engine.releaseTransferAnalyser();
    EXPECT_EQ (engine.getTransferAnalyserUsers(), 0);

    // The count did not go below zero: one acquire enables again.
    engine.acquireTransferAnalyser();
    EXPECT_TRUE (analyser.isEnabled());
}

namespace
{
    // A device of a given number of inputs and outputs that, as a sound card does, opens those of the
    // asked channels it has. It never calls back: only its opening is looked at.
    class ChannelCountDevice final : public juce::AudioIODevice
    {
    public:
        ChannelCountDevice (int ins, int outs) : juce::AudioIODevice ("Counted", "Counted"), numIns (ins), numOuts (outs) {}

        juce::StringArray getOutputChannelNames() override { return numbered (numOuts); }
        juce::StringArray getInputChannelNames() override { return numbered (numIns); }
        juce::Array<double> getAvailableSampleRates() override { return { fs }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
        int getDefaultBufferSize() override { return 256; }

        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
        {
            activeIns = ins & allOf (numIns);
            activeOuts = outs & allOf (numOuts);
            opened = true;
            return {};
        }

        void close() override { stop(); opened = false; }
        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* cb) override
        {
            if (cb != nullptr)
                cb->audioDeviceAboutToStart (this);
            callback = cb;
        }

        void stop() override
        {
            if (auto* cb = std::exchange (callback, nullptr))
                cb->audioDeviceStopped();
        }

        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 256; }
        double getCurrentSampleRate() override { return fs; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
        juce::BigInteger getActiveInputChannels() const override { return activeIns; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        static juce::BigInteger allOf (int count)
        {
            juce::BigInteger bits;
            bits.setRange (0, count, true);
            return bits;
        }

        static juce::StringArray numbered (int count)
        {
            juce::StringArray names;
            for (int i = 1; i <= count; ++i)
                names.add (juce::String (i));
            return names;
        }

        const int numIns, numOuts;
        juce::BigInteger activeIns, activeOuts;
        juce::AudioIODeviceCallback* callback = nullptr;
        bool opened = false;
    };

    class ChannelCountDeviceType final : public juce::AudioIODeviceType
    {
    public:
        ChannelCountDeviceType (int ins, int outs) : juce::AudioIODeviceType ("Counted"), numIns (ins), numOuts (outs) {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return { "Counted" }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
        bool hasSeparateInputsAndOutputs() const override { return false; }
        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new ChannelCountDevice (numIns, numOuts); }

    private:
        const int numIns, numOuts;
    };
}

// The engine asks its device for the microphone and one more input, and for eight outputs; a device
// with fewer opens with what it has.
TEST (AudioEngineDevice, OpensTwoInputsAndEightOutputsOrAsManyAsTheDeviceHas)
{
    struct Case { int deviceIns, deviceOuts, openedIns, openedOuts; };
    const Case cases[] {
        { 2, 1, 2, 1 },
        { 2, 2, 2, 2 },
        { 1, 3, 1, 3 },
        { 4, 8, 2, 8 },
        { 8, 12, 2, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("a device of " + std::to_string (c.deviceIns) + " inputs and " + std::to_string (c.deviceOuts) + " outputs");
        testsupport::useTemporarySettingsFolder();
        AudioEngine engine;
        auto& manager = engine.getDeviceManager();
        manager.addAudioDeviceType (std::make_unique<ChannelCountDeviceType> (c.deviceIns, c.deviceOuts));
        manager.setCurrentAudioDeviceType ("Counted", true);
        engine.reinitialiseDevice();

        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getActiveInputChannels().toInteger(), (1 << c.openedIns) - 1);
        EXPECT_EQ (device->getActiveOutputChannels().toInteger(), (1 << c.openedOuts) - 1);
        EXPECT_TRUE (engine.isDeviceRunning());
        engine.shutdownAudio();
    }
}

TEST (AudioEngineDevice, ConstructionOpensNoDeviceAndTheRateStartsAt48k)
{
    AudioEngine engine;
    EXPECT_EQ (engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (engine.getSampleRate(), 48000.0);
    EXPECT_FALSE (engine.isOutputOn());
    EXPECT_EQ (engine.getGain(), 1.0f);
}

} // namespace audio_engine_test
