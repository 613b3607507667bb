#include "shell/StartupWarmUp.h"

#include "core/PhaseAnalysis.h"
#include "core/RealFft.h"
#include "core/RoomAcoustics.h"
#include "core/TransferAnalyser.h"
#include "distortion/readings/SweptDistortionAnalysis.h"
#include "distortion/readings/ToneDistortionAnalysis.h"
#include "timealign/sweep/SweepAnalysis.h"
#include "tests/core/TestSignals.h"
#include "timealign/sweep/WaterfallAnalysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;

    // Gaussian, of the given RMS.
    const auto noise = testsignals::whiteNoise;

    // What each screen's first analysis gives at the screen's first settings, on inputs of their own
    // (not the warm-up's): the bits of every result, by name.
    struct Results
    {
        std::vector<std::pair<std::string, std::vector<float>>> named;

        void add (std::string name, std::vector<float> bits) { named.emplace_back (std::move (name), std::move (bits)); }
    };

    Results screensFirstAnalyses()
    {
        Results r;

        // The time-alignment screen's 1 s sweep through a path 2.9 ms long at -9 dB, over noise;
        // the waterfall and the phase split of the channel's result.
        const auto sweep = generateLogSweep (fs, 1000, SweepAnalysis::startHz, SweepAnalysis::endHz);
        const auto preRoll = SweepAnalysis::preRollSamples (fs);
        auto recording = noise (static_cast<std::size_t> (SweepAnalysis::captureLength (fs, 1000)), 3, 0.0003f);
        for (std::size_t i = 0; i < sweep.sweep.size(); ++i)
            recording[static_cast<std::size_t> (preRoll) + 139 + i] += 0.35f * SweepAnalysis::playbackAmplitude * sweep.sweep[i];

        const auto channel = SweepAnalysis::analyse (recording, sweep, preRoll, true);
        EXPECT_TRUE (channel.valid);
        r.add ("sweep magnitude", channel.magnitudeDb);
        r.add ("sweep phase", channel.phaseDeg);
        r.add ("sweep impulse", channel.ir);

        const auto split = splitMinimumExcessPhase (channel.magnitudeDb, channel.phaseDeg, fs);
        r.add ("excess phase", split.excessPhaseDeg);

        const auto waterfall = WaterfallAnalysis::compute (channel.ir, fs, WaterfallAnalysis::stepMsForId (WaterfallAnalysis::defaultStepId),
                                                           WaterfallAnalysis::lengthMsForId (WaterfallAnalysis::defaultLengthId));
        std::vector<float> rows;
        for (const auto& row : waterfall.rows)
            rows.insert (rows.end(), row.begin(), row.end());
        r.add ("waterfall", rows);

        // The distortion screens: the swept screen's floor for its 2 s sweep (a deconvolution and
        // the harmonic analysis), the tone screen's spectrum of half a second.
        const auto floor = SweptDistortion::measureSweepFloor (fs, 2000, SweptDistortion::sweepStartHz, SweptDistortion::sweepEndHz);
        r.add ("distortion floor", floor.thdPct);

        auto tone = noise (24000, 4, 0.01f);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] += 0.5f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 1000.0 * static_cast<double> (i) / fs));
        r.add ("tone spectrum", ToneDistortion::computeSpectrum (tone, fs).magnitudes);

        // The acoustics screen's STI of a 1.1 s tail.
        auto tail = noise (53000, 5, 1.0f);
        for (std::size_t i = 0; i < tail.size(); ++i)
            tail[i] *= static_cast<float> (std::exp (-9.0 * static_cast<double> (i) / fs));
        r.add ("sti", { computeSti (tail.data(), static_cast<int> (tail.size()), fs).sti });

        // The transfer analyser's first frame, with its alignment, at the default size and at the
        // acoustics screen's; made as the screens make it.
        for (const int order : { 14, 16 })
        {
            TransferSettings settings;
            settings.fftOrder = order;
            settings.minFrames = 1;
            const int n = 1 << order;
            const auto x = noise (static_cast<std::size_t> (3 * n), 6, 0.3f);
            std::vector<float> y (x.size(), 0.0f);
            for (std::size_t t = 333; t < x.size(); ++t)
                y[t] = 0.4f * x[t - 333];

            TransferFrameAnalysis analysis;
            TransferResult result;
            analysis.analyse (x.data() + n, n / 2, y.data() + n, settings, result);
            r.add ("transfer magnitude " + std::to_string (order), result.magnitudeDb);
            r.add ("transfer impulse " + std::to_string (order), result.impulseResponse);
        }

        return r;
    }

    void expectSameBits (const Results& a, const Results& b)
    {
        ASSERT_EQ (a.named.size(), b.named.size());
        for (std::size_t i = 0; i < a.named.size(); ++i)
        {
            SCOPED_TRACE (a.named[i].first);
            const auto& x = a.named[i].second;
            const auto& y = b.named[i].second;
            ASSERT_FALSE (x.empty());
            ASSERT_EQ (x.size(), y.size());
            EXPECT_EQ (0, std::memcmp (x.data(), y.data(), x.size() * sizeof (float)));
        }
    }
}

// The installer's first measurements come after the warm-up: none of them plans a transform, since
// the warm-up planned every size and every way of running it that the screens' first settings use.
// (Run alone, as ctest runs every test, the process has planned nothing else before.)
TEST (StartupWarmUp, AfterItTheScreensFirstAnalysesPlanNothing)
{
    StartupWarmUp warmUp;
    // A hang guard, not a pace: the warm-up takes well under a second.
    ASSERT_TRUE (warmUp.waitUntilFinished (std::chrono::minutes (2)));
    EXPECT_TRUE (warmUp.isFinished());

    const auto planned = RealFft::plansMade();
    screensFirstAnalyses();
    EXPECT_EQ (RealFft::plansMade(), planned);
}

// The screens may measure while the warm-up still runs (a fast installer, a slow machine): what
// they compute then, planning beside it, has the same bits as what they compute once it is over.
TEST (StartupWarmUp, AnalysesDuringItGiveTheSameBitsAsAfterIt)
{
    StartupWarmUp warmUp;
    const auto during = screensFirstAnalyses();
    ASSERT_TRUE (warmUp.waitUntilFinished (std::chrono::minutes (2)));

    expectSameBits (during, screensFirstAnalyses());
}

// Quitting during the splash destroys the warm-up unfinished: it stops after the step it is in and
// gives its heap block back unwarmed (the sanitizer builds see a leak or a double free).
TEST (StartupWarmUp, DestroyedWhileRunningItStops)
{
    auto warmUp = std::make_unique<StartupWarmUp>();
    warmUp.reset();

    // Another one still runs to its end.
    StartupWarmUp next;
    EXPECT_TRUE (next.waitUntilFinished (std::chrono::minutes (2)));
}
