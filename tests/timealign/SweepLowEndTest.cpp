// The sweep measurement's magnitude at the low end of its band, against paths whose level is known
// there: a wire and a plain car path (delay and level, nothing else) read flat, a second-order
// Butterworth high-pass at 60 Hz reads the analogue filter. The deconvolved response of the
// 20 Hz .. 20 kHz sweep rings at its 20 Hz edge for tens of milliseconds on both sides of the peak,
// so a window that starts shortly before the peak reads the bass low unless the magnitude accounts
// for it. Every rate and every sweep length the screen offers.
#include "timealign/sweep/SweepAnalysis.h"

#include "tests/rig/CarModel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
    constexpr int lengthsMs[] = { 500, 1000, 2000, 4000 };     // the screen's choices

    // One pass as the measurement records it (pre-roll, the sweep at the playback amplitude, the
    // tail) through one path of a car without noise, analysed as a channel.
    SweepAnalysis::Result measure (double fs, int durationMs, const rig::PathConfig& path)
    {
        const auto sweep = generateLogSweep (fs, durationMs, SweepAnalysis::startHz, SweepAnalysis::endHz);
        const auto preRoll = SweepAnalysis::preRollSamples (fs);

        std::vector<float> output (static_cast<std::size_t> (SweepAnalysis::captureLength (fs, durationMs)), 0.0f);
        for (std::size_t i = 0; i < sweep.sweep.size(); ++i)
            output[static_cast<std::size_t> (preRoll) + i] = SweepAnalysis::playbackAmplitude * sweep.sweep[i];

        rig::CarConfig car;
        car.paths = { path };
        car.noiseDbfs = -300.0;
        car.secondInput = rig::SecondInput::none;
        rig::CarModel model (car, fs);

        return SweepAnalysis::analyse (rigtest::microphoneHearing (model, output, 512), sweep, preRoll, true);
    }

    double levelAt (const SweepAnalysis::Result& r, double fs, double hz)
    {
        return static_cast<double> (r.magnitudeDb[static_cast<std::size_t> (std::lround (hz * r.fftSize / fs))]);
    }

    // The largest |level| (0 dB at 1 kHz) of the bins from lo to hi.
    double worstFlatness (const SweepAnalysis::Result& r, double fs, double lo, double hi)
    {
        double worst = 0.0;
        const auto first = static_cast<std::size_t> (std::ceil (lo * r.fftSize / fs));
        const auto last = static_cast<std::size_t> (std::floor (hi * r.fftSize / fs));
        for (auto k = first; k <= last; ++k)
            worst = std::max (worst, std::abs (static_cast<double> (r.magnitudeDb[k])));
        return worst;
    }
}

TEST (SweepLowEnd, FlatPathsReadFlatAtEveryRateAndSweepLength)
{
    struct Path { const char* name; double delayAt48k; double gainDb; };
    // A wire, and the shipped car's door speakers: a whole and a fractional delay.
    const Path paths[] = { { "wire", 0.0, 0.0 }, { "left door", 120.0, -3.0 }, { "right door", 76.8, -2.0 } };

    double worstBand = 0.0, worst20 = 0.0;
    std::printf ("[ SweepLowEnd ] path        rate   sweep  worst 30 Hz..18 kHz  at 20 Hz  40 Hz  100 Hz (dB)\n");

    for (const auto& p : paths)
        for (const double fs : rates)
            for (const int ms : lengthsMs)
            {
                SCOPED_TRACE (testing::Message() << p.name << ", " << ms << " ms at " << fs << " Hz");
                const auto r = measure (fs, ms, rigtest::speaker (0, p.delayAt48k * fs / 48000.0, p.gainDb));
                ASSERT_TRUE (r.valid);

                const auto band = worstFlatness (r, fs, 30.0, 18000.0);
                const auto at20 = levelAt (r, fs, 20.0);
                std::printf ("[ SweepLowEnd ] %-10s %6.0f %5d ms  %8.3f            %7.3f %6.3f %7.3f\n", p.name, fs, ms, band,
                             at20, levelAt (r, fs, 40.0), levelAt (r, fs, 100.0));

                EXPECT_LE (band, 0.1);
                EXPECT_LE (std::abs (at20), 0.5);
                worstBand = std::max (worstBand, band);
                worst20 = std::max (worst20, std::abs (at20));
            }

    std::printf ("[ SweepLowEnd ] worst: %.3f dB from 30 Hz to 18 kHz, %.3f dB at 20 Hz\n", worstBand, worst20);
}

TEST (SweepLowEnd, AHighPassReadsTheAnalogueFilter)
{
    constexpr double corner = 60.0;
    testsupport::TempFolder files;
    double worst = 0.0;

    for (const double fs : rates)
    {
        const auto fir = files.file ("high-pass-" + juce::String (static_cast<int> (fs)) + ".wav");
        rigtest::writeWav (fir, rigtest::butterworthHighPass (corner, fs, static_cast<std::size_t> (fs / 3.0)), fs);

        auto path = rigtest::speaker (0, 96.0 * fs / 48000.0, -3.0);
        path.firFile = fir;

        for (const int ms : lengthsMs)
        {
            SCOPED_TRACE (testing::Message() << ms << " ms at " << fs << " Hz");
            const auto r = measure (fs, ms, path);
            ASSERT_TRUE (r.valid);

            std::printf ("[ SweepLowEnd ] 60 Hz high-pass, %6.0f Hz %4d ms:", fs, ms);
            for (const double hz : { 30.0, 60.0, 120.0 })
            {
                const auto truth = rigtest::butterworthHighPassDb (hz, corner) - rigtest::butterworthHighPassDb (1000.0, corner);
                const auto read = levelAt (r, fs, hz);
                std::printf ("  %3.0f Hz %7.3f (analogue %7.3f)", hz, read, truth);
                EXPECT_NEAR (read, truth, 0.2) << hz << " Hz";
                worst = std::max (worst, std::abs (read - truth));
            }
            std::printf ("\n");
        }
    }

    std::printf ("[ SweepLowEnd ] worst high-pass error at 30, 60, 120 Hz: %.3f dB\n", worst);
}
