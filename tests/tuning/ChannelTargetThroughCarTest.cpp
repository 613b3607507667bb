// The channel target screen on the simulated car, in process: its pink noise reaches the outputs of
// the chosen channels only; a midrange scored from its sweep and from live noise agree; a flat
// tweeter reads no band and shows its live trace and score; a dip gets the boosts that fill it,
// which go to the live EQ; the car's own noise is refused. The screen's
// timer is stopped: each test ticks it after every 33 ms of audio, so frames count audio however
// fast the machine runs it.

#include "core/FilterSections.h"
#include "core/LevelText.h"
#include "core/LogSweep.h"
#include "core/ReferenceLevels.h"
#include "core/StimulusRecorder.h"
#include "shell/Motion.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/CarHarness.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tests/tuning/ChannelTargetCarSupport.h"
#include "timealign/sweep/SweepAnalysis.h"
#include "tuning/ChannelTargetPanel.h"
#include "tuning/LiveEQPanel.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"
#include "tuning/XoverPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace channel_target_through_car_test
{

using namespace chtargetcar;
using testsupport::u8;

namespace
{
    // Mean square of inputs 1 and 2 over the blocks it sees, reset by the test. The device runs on
    // its own thread, so the sums, their count and the reset change together under one lock.
    struct InputMeter : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOut; ++c)
                if (out[c] != nullptr)
                    std::fill (out[c], out[c] + n, 0.0f);
            double s[2] {};
            for (int c = 0; c < std::min (numIn, 2); ++c)
                for (int i = 0; i < n; ++i)
                    s[c] += static_cast<double> (in[c][i]) * static_cast<double> (in[c][i]);

            const juce::SpinLock::ScopedLockType held (lock);
            sum[0] += s[0];
            sum[1] += s[1];
            count += n;
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        void reset()
        {
            const juce::SpinLock::ScopedLockType held (lock);
            sum[0] = sum[1] = 0.0;
            count = 0;
        }

        // Both inputs' levels over the same samples.
        std::array<double, 2> rmsDb() const
        {
            const juce::SpinLock::ScopedLockType held (lock);
            const auto n = std::max (1.0, static_cast<double> (count));
            return { 10.0 * std::log10 (sum[0] / n + 1e-30), 10.0 * std::log10 (sum[1] / n + 1e-30) };
        }

    private:
        mutable juce::SpinLock lock;
        double sum[2] {};
        long long count = 0;
    };
}

//==================================================================================================
// Input 2 carries output 2 through a zero-delay path, the microphone output 1: which outputs play is
// read off the two inputs. The first 20 frames are the car alone, with its level on the status line
// every fifth frame.
TEST (ChannelTargetThroughCar, NoiseReachesTheChosenOutputsAfterTheAmbientFrames)
{
    rig::CarConfig car;
    car.paths.push_back (rigtest::speaker (0, 0.0));
    car.secondInput = rig::SecondInput::path;
    car.secondPath = rigtest::speaker (1, 0.0);
    car.noiseDbfs = -90.0;
    Bench bench (car);
    auto& panel = bench.panel;
    InputMeter meter;
    harness::ScopedCallback watch (bench.rig.manager(), meter);

    panel.setEnabledChannels ({ "a", "b" });
    ASSERT_EQ (panel.getSelection(), std::set<juce::String> { "a" });
    panel.getOutputBox().setSelectedId (2, juce::sendNotificationSync);      // "출력: 1"
    panel.toggleChannel ("a");
    panel.toggleChannel ("b");
    panel.getOutputBox().setSelectedId (3, juce::sendNotificationSync);      // "출력: 2"
    panel.toggleChannel ("b");
    panel.toggleChannel ("a");
    ASSERT_EQ (panel.getSelection(), std::set<juce::String> { "a" });
    ASSERT_TRUE (scoreLanded (panel));

    ASSERT_TRUE (bench.analyserFilled());
    pressPlay (panel);
    ASSERT_TRUE (panel.isRunning());
    ASSERT_TRUE (panel.isCallbackAdded());

    // The device runs on while the test reads, so the car alone is read before the tick that ends
    // the ambient phase.
    meter.reset();
    std::array<double, 2> ambient {};
    const auto before = panel.getStatusText();
    for (int frame = 1; frame <= 20; ++frame)
    {
        if (frame == 20)
            ambient = meter.rmsDb();
        ASSERT_TRUE (bench.tick());
        const auto status = panel.getStatusText();
        if (frame % 5 == 0)
        {
            EXPECT_TRUE (status.startsWith (u8 (ChTarget::Text::ambient) + "   ")) << frame;
            EXPECT_TRUE (status.endsWith (" dBFS")) << frame;
        }
        else if (frame < 5)
        {
            EXPECT_EQ (status, before) << frame;
        }
        EXPECT_EQ (panel.isAmbientPhase(), frame < 20) << frame;
    }
    // Silence while the car was listened to: the microphone heard its noise only.
    EXPECT_LT (ambient[0], -85.0);
    EXPECT_LT (ambient[1], -200.0);

    meter.reset();
    ASSERT_TRUE (bench.play (0.5));
    const auto one = meter.rmsDb();
    EXPECT_GT (one[0], -50.0);
    EXPECT_LT (one[1], -200.0);

    // Both channels: both outputs play.
    panel.toggleChannel ("b");
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isCallbackAdded());
    EXPECT_EQ (panel.getOutputMask(), 0b11);
    pressPlay (panel);
    ASSERT_TRUE (bench.play (21 * tickSeconds));
    meter.reset();
    ASSERT_TRUE (bench.play (0.5));
    const auto both = meter.rmsDb();
    EXPECT_GT (both[0], -50.0);
    EXPECT_GT (both[1], -50.0);
    EXPECT_NEAR (both[0], both[1], 0.01);
}

//==================================================================================================
// A midrange whose path is the engine's Linkwitz-Riley 24 band-pass 300 Hz .. 5 kHz, the same on the
// crossover screen, "평탄" applied: its sweep and its live noise give nearly the same score.
TEST (ChannelTargetThroughCar, AMidrangeScoresAlikeFromItsSweepAndFromLiveNoise)
{
    testsupport::TempFolder files;
    const auto fir = files.file ("midrange.wav");
    rigtest::writeWav (fir, midrangeImpulse (false), fs);
    Bench bench (midrangeCar (fir, -90.0));
    auto& panel = bench.panel;

    const auto sweep = bench.measureSweep();
    ASSERT_TRUE (sweep.has_value());
    bench.screens.model.setResult (*sweep);
    ASSERT_EQ (panel.getSelection(), std::set<juce::String> { midId });
    ASSERT_TRUE (scoreLanded (panel));

    ASSERT_TRUE (panel.getResult().valid);
    EXPECT_TRUE (panel.getInfoText().startsWith (u8 ("스윕 측정값 · 크로스오버 설정 기준   HPF 300 Hz · LPF 5 kHz"))) << panel.getInfoText();
    const auto sweepScore = panel.getResult().score;
    EXPECT_GE (sweepScore, 95.0f);

    panel.getOutputBox().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (bench.measureLive());
    ASSERT_TRUE (panel.getOutcome().usingLive);
    ASSERT_TRUE (panel.getResult().valid);
    const auto liveScore = panel.getResult().score;
    std::printf ("[ scores   ] midrange: sweep %.1f, live %.1f (snr %.1f dB, %.1f dBFS)\n", static_cast<double> (sweepScore),
                 static_cast<double> (liveScore), static_cast<double> (panel.getOutcome().snrDb),
                 static_cast<double> (panel.getOutcome().levelDbfs));
    // What is left of the noise in the averaged live spectrum lowers the live score by about 2.7
    // and scatters it by 0.55 (one sigma; 96.0 .. 98.1 over 20 runs): the bound is six sigma off it.
    EXPECT_GE (liveScore, 90.0f);
    EXPECT_NEAR (liveScore, sweepScore, 6.0f);
    EXPECT_TRUE (panel.getGauge().hasGaugeValue());
    // At -90 dBFS the car's noise is far below: no notice.
    EXPECT_TRUE (panel.getStatusText().isEmpty()) << panel.getStatusText();
    EXPECT_GE (panel.getOutcome().snrDb, 20.0f);

    panel.stopPinkNoise();
    EXPECT_FALSE (panel.isCallbackAdded());
    ASSERT_TRUE (scoreLanded (panel));
    // The live data keeps scoring after the stop.
    EXPECT_TRUE (panel.getOutcome().usingLive);
}

// The same midrange with a -6 dB, Q 2 dip at 2 kHz: the first suggestion fills it, its neighbours
// follow, and the button hands them to the live EQ.
TEST (ChannelTargetThroughCar, ADipGetsTheBoostsThatFillItAndTheyGoToTheLiveEq)
{
    testsupport::TempFolder files;
    const auto fir = files.file ("dipped.wav");
    rigtest::writeWav (fir, midrangeImpulse (true), fs);
    Bench bench (midrangeCar (fir, -90.0));
    auto& panel = bench.panel;

    ReferenceLevels levels { files.file ("ZEL Reference Levels.settings") };
    MicCalibration correction { levels };
    LiveEQPanel liveEq (bench.rig.engine, bench.screens.model, correction);
    juce::String shown;
    panel.onApplyEq = [&] (const std::vector<std::pair<float, float>>& pairs)
    {
        liveEq.applyCorrection (pairs);
        shown = "liveeq";
    };

    // From the sweep, which is exact: the dip's third octave reads some 4.6 dB low.
    const auto sweep = bench.measureSweep();
    ASSERT_TRUE (sweep.has_value());
    bench.screens.model.setResult (*sweep);
    ASSERT_TRUE (scoreLanded (panel));
    const auto fromSweep = panel.getResult();
    ASSERT_TRUE (fromSweep.valid);
    ASSERT_GE (fromSweep.suggestions.size(), 3u);
    EXPECT_EQ (fromSweep.suggestions[0].freqHz, 2000.0f);
    EXPECT_GE (fromSweep.suggestions[0].gainDb, 4.5f);
    EXPECT_LE (fromSweep.suggestions[0].gainDb, 5.5f);
    EXPECT_EQ ((std::set<float> { fromSweep.suggestions[1].freqHz, fromSweep.suggestions[2].freqHz }), (std::set<float> { 1600.0f, 2500.0f }));

    // Live: the same bands. The live third octave scatters by 0.22 dB (one sigma, measured over 30
    // runs of this test), so its deviation is held to five sigma of the sweep's, and the boost,
    // rounded to 0.5 dB, may land one step below the sweep's.
    panel.getOutputBox().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (bench.measureLive());

    const auto& result = panel.getResult();
    ASSERT_TRUE (result.valid);
    ASSERT_TRUE (panel.getOutcome().usingLive);
    ASSERT_GE (result.suggestions.size(), 3u);
    EXPECT_EQ (result.suggestions[0].freqHz, 2000.0f);
    EXPECT_NEAR (result.suggestions[0].deviationDb, fromSweep.suggestions[0].deviationDb, 5.0f * 0.22f);
    EXPECT_GE (result.suggestions[0].gainDb, 4.0f);
    EXPECT_LE (result.suggestions[0].gainDb, 5.5f);
    // Its neighbours are among the live suggestions with the sweep's deviations. Their order is not
    // held: the third octaves near the high-pass hold fewer bins and scatter more (400 Hz read up to
    // 2.3 dB high once, over 1600 and 2500 Hz), so a band there may come second or third.
    for (size_t i = 1; i < 3; ++i)
    {
        const auto& neighbour = fromSweep.suggestions[i];
        const auto live = std::find_if (result.suggestions.begin(), result.suggestions.end(),
                                        [&] (const auto& s) { return s.freqHz == neighbour.freqHz; });
        ASSERT_NE (live, result.suggestions.end()) << neighbour.freqHz << " Hz is not among the live suggestions";
        EXPECT_NEAR (live->deviationDb, neighbour.deviationDb, 5.0f * 0.22f) << neighbour.freqHz << " Hz";
    }
    std::printf ("[ dip      ] 2 kHz deviation: sweep %.2f dB, live %.2f dB\n", static_cast<double> (fromSweep.suggestions[0].deviationDb),
                 static_cast<double> (result.suggestions[0].deviationDb));
    std::printf ("[ dip      ] scores: sweep %.1f, live %.1f; live suggestions", static_cast<double> (fromSweep.score),
                 static_cast<double> (result.score));
    for (const auto& s : result.suggestions)
        std::printf (" %.0f Hz %+.1f dB", static_cast<double> (s.freqHz), static_cast<double> (s.gainDb));
    std::printf ("\n");

    ASSERT_TRUE (panel.getApplyButton().isEnabled());
    const auto suggestions = result.suggestions;
    panel.getApplyButton().triggerClick();
    testsupport::runPendingMessages();
    EXPECT_EQ (shown, "liveeq");
    const auto& centres = isoThirdOctaveCentres();
    for (size_t band = 0; band < centres.size(); ++band)
    {
        float expected = 0.0f;
        for (const auto& s : suggestions)
            if (s.freqHz == centres[band])
                expected = s.gainDb;
        EXPECT_EQ (liveEq.gains[band], expected) << centres[band];
    }

    // The advice card as the installer reads it.
    const auto picture = savePicture (panel, "channel-target-live-dip");
    const auto card = ChannelTargetPanel::computeLayout (panel.getWidth(), panel.getHeight(), panel.getGroupBoxes().size(),
                                                         panel.getGroupStripHeight()).adviceCard.toFloat();
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("이렇게 맞추세요"), card));
    // The suggestion's frequency as every frequency reads ("2.00kHz" before).
    EXPECT_TRUE (viewpictures::drewText (picture, "2 kHz", card));
    EXPECT_TRUE (viewpictures::drewText (picture, "+" + LevelText::oneDecimal (static_cast<double> (suggestions[0].gainDb)) + " dB", card));
}

// A flat tweeter without crossover settings: its sweep and its live pink noise read no band
// ("HPF 없음 · LPF 없음"), so both are scored over the whole audio band, the dial shows the score, and
// the live trace lies on the target as the sweep's does.
TEST (ChannelTargetThroughCar, AFlatTweeterReadsNoBandAndItsLiveTraceLiesOnTheTarget)
{
    Bench bench (flatTweeterCar());
    auto& panel = bench.panel;

    const auto sweep = bench.measureSweep ("fl_tw");
    ASSERT_TRUE (sweep.has_value());
    bench.screens.model.setResult (*sweep);
    ASSERT_EQ (panel.getSelection(), std::set<juce::String> { "fl_tw" });
    ASSERT_TRUE (scoreLanded (panel));
    EXPECT_TRUE (panel.getInfoText().startsWith (u8 ("스윕 측정값 · 측정에서 읽은 대역   HPF 없음 · LPF 없음   채점 구간 20 Hz ~ 20 kHz")))
        << panel.getInfoText();
    ASSERT_TRUE (panel.getResult().valid);
    EXPECT_TRUE (panel.getGauge().hasGaugeValue());

    // The cabin's ripple, a few dB either way, never the tens of dB of a trace left at its dBFS.
    const auto offTarget = [&panel] { return traceOffTargetDb (panel); };
    EXPECT_LT (offTarget(), 6.0f);

    panel.getOutputBox().setSelectedId (2, juce::sendNotificationSync);      // "출력: 1"
    ASSERT_TRUE (bench.analyserFilled());
    ASSERT_TRUE (bench.measureLive());
    const auto& out = panel.getOutcome();
    ASSERT_TRUE (out.usingLive);
    EXPECT_TRUE (panel.getInfoText().startsWith (u8 ("핑크노이즈 실시간 · 측정에서 읽은 대역   HPF 없음 · LPF 없음   채점 구간 20 Hz ~ 20 kHz")))
        << panel.getInfoText();
    ASSERT_TRUE (out.result.valid);
    EXPECT_FALSE (out.tooQuiet);
    EXPECT_TRUE (panel.getGauge().hasGaugeValue());
    EXPECT_LT (offTarget(), 6.0f);
    std::printf ("[ flat tw  ] sweep and live: %.1f points (snr %.1f dB), trace within %.1f dB of the target\n",
                 static_cast<double> (out.result.score), static_cast<double> (out.snrDb), static_cast<double> (offTarget()));
}

// The car's own noise at -40 dBFS drowns the midrange: no score, no suggestions, the too-quiet texts.
TEST (ChannelTargetThroughCar, LoudCarNoiseIsRefused)
{
    testsupport::TempFolder files;
    const auto fir = files.file ("midrange.wav");
    rigtest::writeWav (fir, midrangeImpulse (false), fs);
    Bench bench (midrangeCar (fir, -40.0));
    auto& panel = bench.panel;

    panel.setEnabledChannels ({ midId });
    ASSERT_TRUE (bench.measureLive());
    const auto& out = panel.getOutcome();
    ASSERT_TRUE (out.result.valid);
    std::printf ("[ noise    ] car noise -40 dBFS: snr %.1f dB\n", static_cast<double> (out.snrDb));
    EXPECT_TRUE (out.tooQuiet);
    EXPECT_LT (out.snrDb, 12.0f);
    EXPECT_FALSE (panel.getGauge().hasGaugeValue());
    EXPECT_TRUE (out.result.suggestions.empty());
    EXPECT_TRUE (panel.getStatusText().startsWith (u8 ("소리가 너무 작습니다 — 소음보다 "))) << panel.getStatusText();
    EXPECT_FALSE (panel.getApplyButton().isEnabled());

    const auto picture = savePicture (panel, "channel-target-too-quiet");
    const auto card = ChannelTargetPanel::computeLayout (panel.getWidth(), panel.getHeight(), panel.getGroupBoxes().size(),
                                                         panel.getGroupStripHeight()).adviceCard.toFloat();
    EXPECT_TRUE (viewpictures::drewText (picture, u8 ("측정이 너무 조용해서 무엇을 고쳐야 할지 알 수 없습니다."), card));
}

} // namespace channel_target_through_car_test
