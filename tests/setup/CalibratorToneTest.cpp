// Whether what the microphone hears is a calibrator: one steady tone. On signals made here (the
// rig's own pink noise, sines), then on the microphone of the simulated car recorded through the
// real audio engine.

#include "setup/SplCalibrationAnalysis.h"
#include "tests/rig/CarModel.h"
#include "tests/setup/LevelScreensSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace calibrator_tone_test
{

using namespace levelscreens;
using SplCalibrationAnalysis::Tone;

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double window = 0.5;   // the reference-level screen's RMS window, in seconds

    size_t samplesOf (double seconds, double fs) { return static_cast<size_t> (std::lround (seconds * fs)); }

    // A sine whose RMS is levelDbfs (0 dBFS = RMS 1.0, the screens' scale), gained per sample by
    // gainDb (time in seconds) so that steps and fades can be made.
    std::vector<float> tone (double hz, double levelDbfs, double fs, double seconds,
                             const std::function<double (double)>& gainDb = {})
    {
        std::vector<float> x (samplesOf (seconds, fs));
        const auto amplitude = std::sqrt (2.0) * std::pow (10.0, levelDbfs / 20.0);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto t = static_cast<double> (i) / fs;
            const auto gain = gainDb ? std::pow (10.0, gainDb (t) / 20.0) : 1.0;
            x[i] = static_cast<float> (gain * amplitude * std::sin (2.0 * pi * hz * t + 0.3));
        }
        return x;
    }

    // The rig's noise generator alone: the background noise of the simulated car.
    std::vector<float> noise (rig::NoiseType type, double levelDbfs, double fs, double seconds, juce::uint32 seed = 3)
    {
        rig::CarConfig quiet;
        quiet.noiseDbfs = levelDbfs;
        quiet.noiseType = type;
        quiet.noiseSeed = seed;
        quiet.secondInput = rig::SecondInput::none;
        rig::CarModel car (quiet, fs);

        std::vector<float> x (samplesOf (seconds, fs));
        // Past the pink filter's start, as a running car is.
        std::vector<float> settle (samplesOf (1.0, fs));
        float* in[] = { settle.data(), nullptr };
        car.process (nullptr, in, static_cast<int> (settle.size()));
        in[0] = x.data();
        car.process (nullptr, in, static_cast<int> (x.size()));
        return x;
    }

    std::vector<float> pink (double levelDbfs, double fs, double seconds = window) { return noise (rig::NoiseType::pink, levelDbfs, fs, seconds); }

    std::vector<float> operator+ (std::vector<float> a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            a[i] += b[i];
        return a;
    }

    float rmsDb (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (const auto v : x)
            sum += static_cast<double> (v) * static_cast<double> (v);
        return static_cast<float> (10.0 * std::log10 (sum / static_cast<double> (x.size())));
    }

    SplCalibrationAnalysis::ToneCheck check (const std::vector<float>& x, double fs)
    {
        return SplCalibrationAnalysis::checkCalibratorTone (x.data(), x.size(), fs);
    }

    // The screen's decision on a full window of these samples, as it asks it.
    SplCalibrationAnalysis::Result calibrateOn (const std::vector<float>& windowSamples, double fs, float calibratorDbSpl = 94.0f)
    {
        SplCalibrationAnalysis::Measurement m;
        m.callbackActive = m.inputArriving = m.windowFull = true;
        m.inputRmsDb = rmsDb (windowSamples);
        m.tone = check (windowSamples, fs);
        return SplCalibrationAnalysis::evaluate (m, calibratorDbSpl);
    }

    const char* name (Tone t) { return t == Tone::steady ? "steady" : t == Tone::none ? "none" : "unsteady"; }
}

//==================================================================================================
TEST (CalibratorTone, OnlyOneSteadyToneIsACalibrator)
{
    struct Case
    {
        const char* what;
        std::function<std::vector<float> (double fs)> signal;
        Tone expected;
    };

    const auto step = [] (double db) { return [db] (double t) { return t < window / 2 ? 0.0 : db; }; };
    const Case cases[] {
        { "1 kHz calibrator over the car's noise", [] (double fs) { return tone (1000.0, -26.0, fs, window) + pink (-70.0, fs); }, Tone::steady },
        { "250 Hz calibrator over the car's noise", [] (double fs) { return tone (250.0, -26.0, fs, window) + pink (-70.0, fs); }, Tone::steady },
        { "calibrator 15 dB over loud pink noise", [] (double fs) { return tone (1000.0, -26.0, fs, window) + pink (-41.0, fs); }, Tone::steady },
        { "pink noise alone", [] (double fs) { return pink (-70.0, fs); }, Tone::none },
        { "pink noise with a tone 20 dB under it", [] (double fs) { return pink (-50.0, fs) + tone (1000.0, -70.0, fs, window); }, Tone::none },
        { "white noise", [] (double fs) { return noise (rig::NoiseType::white, -40.0, fs, window); }, Tone::none },
        { "silence", [] (double fs) { return std::vector<float> (samplesOf (window, fs), 0.0f); }, Tone::none },
        { "a DC offset with a faint tone", [] (double fs) { return std::vector<float> (samplesOf (window, fs), 0.01f) + tone (1000.0, -60.0, fs, window); }, Tone::none },

        // 90 % of the energy in the third of an octave: the limit, with a second tone an octave off.
        { "91 % in one tone", [] (double fs) { return tone (1000.0, 10.0 * std::log10 (0.91), fs, window) + tone (2000.0, 10.0 * std::log10 (0.09), fs, window); }, Tone::steady },
        { "89 % in one tone", [] (double fs) { return tone (1000.0, 10.0 * std::log10 (0.89), fs, window) + tone (2000.0, 10.0 * std::log10 (0.11), fs, window); }, Tone::none },
        // Two equal tones count as one inside a third of an octave (up to 1122 Hz from 1 kHz), not beyond.
        { "second tone at 1.10 kHz", [] (double fs) { return tone (1000.0, -29.0, fs, window) + tone (1100.0, -29.0, fs, window); }, Tone::steady },
        { "second tone at 1.15 kHz", [] (double fs) { return tone (1000.0, -29.0, fs, window) + tone (1150.0, -29.0, fs, window); }, Tone::none },

        // Steady within 1 dB over the window.
        { "level steps 0.8 dB", [&] (double fs) { return tone (1000.0, -26.0, fs, window, step (0.8)); }, Tone::steady },
        { "level steps 1.2 dB", [&] (double fs) { return tone (1000.0, -26.0, fs, window, step (1.2)); }, Tone::unsteady },
        { "level jumps 6 dB", [&] (double fs) { return tone (250.0, -26.0, fs, window, step (-6.0)) + pink (-70.0, fs); }, Tone::unsteady },
        { "calibrator switched on within the window", [] (double fs) { return tone (1000.0, -26.0, fs, window, [] (double t) { return t < 0.2 ? -200.0 : 0.0; }); }, Tone::unsteady },
        { "tone fading 3 dB over the window", [] (double fs) { return tone (1000.0, -26.0, fs, window, [] (double t) { return -3.0 * t / window; }); }, Tone::unsteady },

        { "shorter than two slices", [] (double fs) { return tone (1000.0, -26.0, fs, 0.09); }, Tone::none },
    };

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + " at " + std::to_string (static_cast<int> (fs)) + " Hz");
            const auto result = check (c.signal (fs), fs);
            EXPECT_EQ (result.tone, c.expected) << "found " << name (result.tone) << ": share " << result.bandShare
                                                << ", spread " << result.levelSpreadDb << " dB, strongest at " << result.frequencyHz << " Hz";
        }
    }
}

TEST (CalibratorTone, ReportsTheToneItFound)
{
    constexpr double fs = 48000.0;
    const auto clean = check (tone (250.0, -26.0, fs, window) + pink (-70.0, fs), fs);
    EXPECT_NEAR (clean.frequencyHz, 250.0, 2.0);
    EXPECT_GT (clean.bandShare, 0.9999);
    EXPECT_LT (clean.levelSpreadDb, 0.05);

    // A third of the energy is the other tone's.
    const auto shared = check (tone (1000.0, 10.0 * std::log10 (2.0 / 3.0), fs, window) + tone (4000.0, 10.0 * std::log10 (1.0 / 3.0), fs, window), fs);
    EXPECT_NEAR (shared.frequencyHz, 1000.0, 2.0);
    EXPECT_NEAR (shared.bandShare, 2.0 / 3.0, 0.005);

    const auto jump = check (tone (1000.0, -26.0, fs, window, [] (double t) { return t < 0.25 ? 0.0 : 4.0; }), fs);
    EXPECT_NEAR (jump.levelSpreadDb, 4.0, 0.05);

    // Nothing to judge: no samples, no rate.
    EXPECT_EQ (SplCalibrationAnalysis::checkCalibratorTone (nullptr, 24000, fs).tone, Tone::none);
    const auto some = tone (1000.0, -26.0, fs, window);
    EXPECT_EQ (SplCalibrationAnalysis::checkCalibratorTone (some.data(), some.size(), 0.0).tone, Tone::none);
}

TEST (CalibratorTone, RefusalsSayNoCalibratorWasFoundAndWhy)
{
    constexpr double fs = 48000.0;

    // The car's noise alone: before, this stored 94 - (-70) = +164 dB without a word.
    const auto noiseOnly = calibrateOn (pink (-70.0, fs), fs);
    EXPECT_EQ (noiseOnly.outcome, SplCalibrationAnalysis::Outcome::noCalibratorTone);
    const auto share = static_cast<int> (std::floor (noiseOnly.tone.bandShare * 100.0));
    EXPECT_LT (share, 90);
    EXPECT_EQ (SplCalibrationAnalysis::statusText (noiseOnly, 94.0f),
               u8 ("캘리브레이터 소리를 찾지 못했습니다 -- 입력 에너지의 ") + juce::String (share)
                   + u8 ("%만 한 주파수 대역(1/3 옥타브)에 있습니다 (90% 이상이어야 함). 캘리브레이터를 마이크에 끼우고 켠 뒤 보정하세요."));

    // Just under the limit reads under it, never as the limit itself.
    const auto almost = calibrateOn (tone (1000.0, 10.0 * std::log10 (0.899), fs, window) + tone (2000.0, 10.0 * std::log10 (0.101), fs, window), fs);
    EXPECT_EQ (almost.outcome, SplCalibrationAnalysis::Outcome::noCalibratorTone);
    EXPECT_TRUE (SplCalibrationAnalysis::statusText (almost, 94.0f).contains (u8 ("에너지의 89%만"))) << SplCalibrationAnalysis::statusText (almost, 94.0f);

    const auto jump = calibrateOn (tone (1000.0, -26.0, fs, window, [] (double t) { return t < 0.25 ? 0.0 : 4.0; }), fs);
    EXPECT_EQ (jump.outcome, SplCalibrationAnalysis::Outcome::calibratorUnsteady);
    EXPECT_EQ (SplCalibrationAnalysis::statusText (jump, 94.0f),
               u8 ("캘리브레이터 소리를 찾지 못했습니다 -- 입력 레벨이 측정하는 동안 4.0 dB 흔들려 일정한 음이 아닙니다. "
                   "캘리브레이터를 마이크에 끼우고 소리가 안정된 뒤 다시 보정하세요."));
}

//==================================================================================================
namespace
{
    rig::CarConfig shippedCar (const char* fileName)
    {
        rig::CarConfig car;
        juce::String error;
        EXPECT_TRUE (rig::loadCarConfig (testsupport::testsSourceFolder().getChildFile ("rig/cars").getChildFile (fileName), car, error))
            << error;
        return car;
    }

    // The last half second of the car's microphone, recorded through the engine as the screen hears
    // it, while nothing is played.
    std::vector<float> microphoneWindow (const rig::CarConfig& car, double& fs)
    {
        EngineOnCar rig (car);
        fs = rig.device() != nullptr ? rig.device()->getCurrentSampleRate() : 0.0;
        EXPECT_GT (fs, 0.0);
        if (! (fs > 0.0))
            return {};

        const auto length = samplesOf (window, fs);
        StimulusRecorder recorder (rig.manager());
        EXPECT_TRUE (harness::record (recorder, harness::takeOnOutput1 (length + samplesOf (0.1, fs))));
        const auto& mic = recorder.getMic();
        if (mic.size() < length)
            return {};
        return { mic.end() - static_cast<long> (length), mic.end() };
    }
}

TEST (CalibratorToneThroughTheCar, TheCarsCalibratorCalibratesAndItsNoiseDoesNot)
{
    // The shipped calibrator car (the two-speaker car's noise, a calibrator at -26 dBFS) at both of
    // the calibrators' frequencies: the offset is the calibrator's level in dB SPL less its dBFS.
    for (const double hz : { 1000.0, 250.0 })
    {
        SCOPED_TRACE (std::to_string (static_cast<int> (hz)) + " Hz calibrator");
        auto car = shippedCar ("calibrator.json");
        ASSERT_TRUE (car.calibrator.enabled);
        car.calibrator.freqHz = hz;

        double fs = 0.0;
        const auto heard = microphoneWindow (car, fs);
        ASSERT_FALSE (heard.empty());
        const auto result = calibrateOn (heard, fs);
        EXPECT_EQ (result.outcome, SplCalibrationAnalysis::Outcome::calibrated) << SplCalibrationAnalysis::statusText (result, 94.0f);
        EXPECT_NEAR (result.offsetDb, 94.0 - car.calibrator.levelDbfs, 0.1);
        EXPECT_NEAR (result.tone.frequencyHz, hz, 2.0);
    }

    // The default car without a calibrator: its background noise is refused.
    {
        SCOPED_TRACE ("the default car's noise");
        const auto car = shippedCar ("two-speaker.json");
        ASSERT_FALSE (car.calibrator.enabled);
        double fs = 0.0;
        const auto heard = microphoneWindow (car, fs);
        ASSERT_FALSE (heard.empty());
        EXPECT_NEAR (rmsDb (heard), car.noiseDbfs, 1.5);   // loud enough to pass the input floor
        const auto result = calibrateOn (heard, fs);
        EXPECT_EQ (result.outcome, SplCalibrationAnalysis::Outcome::noCalibratorTone);
        EXPECT_TRUE (SplCalibrationAnalysis::statusText (result, 94.0f).startsWith (u8 ("캘리브레이터 소리를 찾지 못했습니다")));
    }

    // A calibrator drowned 20 dB under the background noise.
    {
        SCOPED_TRACE ("a calibrator under the noise");
        auto car = shippedCar ("calibrator.json");
        car.noiseDbfs = -50.0;
        car.calibrator.levelDbfs = -70.0;
        double fs = 0.0;
        const auto heard = microphoneWindow (car, fs);
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (calibrateOn (heard, fs).outcome, SplCalibrationAnalysis::Outcome::noCalibratorTone);
    }
}

} // namespace calibrator_tone_test
