#include "core/RoomAcoustics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace room_acoustics_test
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // ln(10^6): energy falls by 60 dB when k t = 13.8155.
    constexpr double ln1e6 = 13.815510557964274;

    // An ideal exponential decay of T60 = t60 seconds with no noise floor: h[i] = e^(-k i / (2 fs))
    // x s[i], k = 13.8155 / T, where s is a random +-1 sequence. Every sample's energy is exactly
    // the envelope e^(-k t), so the Schroeder curve, the clarity figures and the centre time have
    // closed forms; and s is white, so each octave band carries the same decay.
    std::vector<float> idealDecay (double t60, double seconds, double fs, unsigned seed = 1)
    {
        const auto k = ln1e6 / t60;
        std::mt19937 rng (seed);
        std::bernoulli_distribution sign (0.5);
        std::vector<float> h (static_cast<size_t> (seconds * fs));
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = static_cast<float> ((sign (rng) ? 1.0 : -1.0) * std::exp (-k * static_cast<double> (i) / (2.0 * fs)));
        return h;
    }

    int size (const std::vector<float>& x) { return static_cast<int> (x.size()); }

    // Exact STI of an exponential decay. Its squared envelope e^(-k t) has the modulation transfer
    // m(F) = |FT(e^(-k t))(F)| / FT(e^(-k t))(0) = 1 / sqrt(1 + (2 pi F / k)^2); with no noise every
    // octave band has the same MTI, which is then also the weighted, redundancy-corrected STI.
    double exactSti (double t60)
    {
        const auto k = ln1e6 / t60;
        double sum = 0.0;
        for (const auto f : stiModulationFrequencies)
        {
            const auto m = 1.0 / std::sqrt (1.0 + std::pow (2.0 * pi * f / k, 2.0));
            sum += std::clamp (10.0 * std::log10 (m / (1.0 - m)), -15.0, 15.0);
        }
        return (sum / static_cast<double> (stiModulationFrequencies.size()) + 15.0) / 30.0;
    }
}

//==================================================================================================
// Energy decay curve and decay fits

TEST (RoomAcoustics, SchroederCurveOfAnIdealDecayIsAStraightLine)
{
    // Truncated at L samples, the backward integral of q^i (q = e^(-k/fs)) is (q^j - q^L) / (1 - q):
    // the curve is -60 j / (fs T) dB plus a truncation term that only matters near the end.
    const double fs = 48000.0, t60 = 1.0;
    const auto h = idealDecay (t60, 2.0, fs);
    const auto curve = schroederDecayCurve (h.data(), size (h));
    ASSERT_EQ (curve.size(), h.size());
    EXPECT_EQ (curve[0], 0.0f);

    const auto q = std::exp (-ln1e6 / t60 / fs);
    const auto tail = std::pow (q, static_cast<double> (h.size()));
    for (size_t j = 1; j < h.size(); j += 997)
    {
        const auto expected = 10.0 * std::log10 ((std::pow (q, static_cast<double> (j)) - tail) / (1.0 - tail));
        EXPECT_NEAR (curve[j], expected, 1e-3 + 1e-5 * std::abs (expected)) << j;
    }

    // No energy: all zeros. No samples: empty.
    const std::vector<float> silence (1000, 0.0f);
    EXPECT_EQ (schroederDecayCurve (silence.data(), 1000), std::vector<float> (1000, 0.0f));
    EXPECT_TRUE (schroederDecayCurve (h.data(), 0).empty());
    EXPECT_TRUE (schroederDecayCurve (h.data(), -5).empty());
}

TEST (RoomAcoustics, DecayTimesOfAnIdealDecayEqualItsT60)
{
    const double fs = 48000.0;
    for (const double t60 : { 0.3, 0.5, 1.0, 2.0 })
    {
        SCOPED_TRACE (::testing::Message() << "T60 " << t60 << " s");
        const auto h = idealDecay (t60, std::max (2.0, 3.0 * t60), fs);
        const auto curve = schroederDecayCurve (h.data(), size (h));

        struct Range { const char* name; float from, to; };
        for (const auto& r : { Range { "EDT", 0.0f, -10.0f }, Range { "T20", -5.0f, -25.0f }, Range { "T30", -5.0f, -35.0f } })
        {
            SCOPED_TRACE (r.name);
            const auto fit = fitDecayRate (curve, fs, r.from, r.to, size (h));
            ASSERT_TRUE (fit.valid);
            EXPECT_NEAR (fit.rtMs, 1000.0 * t60, 0.02 * 1000.0 * t60); // the required 2 %...
            EXPECT_NEAR (fit.rtMs, 1000.0 * t60, 0.01);                // ...and what an exact line gives
            EXPECT_NEAR (fit.r2, 1.0f, 1e-6f);
        }
    }
}

TEST (RoomAcoustics, DecayFitNeedsAFallingRangeOfFivePoints)
{
    // Closed-form curves: a line falling 1 dB per sample at fs = 1000 Hz is 1000 dB/s, 60 ms.
    std::vector<float> line (100);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = -static_cast<float> (i);

    const auto good = fitDecayRate (line, 1000.0, -5.0f, -25.0f, 100);
    ASSERT_TRUE (good.valid);
    EXPECT_NEAR (good.rtMs, 60.0f, 1e-4f);
    EXPECT_NEAR (good.r2, 1.0f, 1e-6f);

    // A knee: a steep first half and a shallow second one. The fitted time lies between the two
    // lines' times (60 and 240 ms) and the fit is visibly imperfect.
    std::vector<float> knee (100);
    for (size_t i = 0; i < knee.size(); ++i)
        knee[i] = i < 15 ? -static_cast<float> (i) : -15.0f - 0.25f * static_cast<float> (i - 15);
    const auto bent = fitDecayRate (knee, 1000.0, -5.0f, -25.0f, 100);
    ASSERT_TRUE (bent.valid);
    EXPECT_GT (bent.rtMs, 60.0f);
    EXPECT_LT (bent.rtMs, 240.0f);
    EXPECT_LT (bent.r2, 0.99f);
    EXPECT_GT (bent.r2, 0.5f);

    // Steps of 5 dB from 0: -5 at index 1, then -20 at 4 (three points later) or -25 at 5 (four).
    std::vector<float> steps (20);
    for (size_t i = 0; i < steps.size(); ++i)
        steps[i] = -5.0f * static_cast<float> (i);

    // Rises after reaching the start level, then falls to the end level at the last point.
    std::vector<float> rising;
    rising.push_back (-24.0f);
    for (int i = 0; i < 20; ++i)
        rising.push_back (-24.0f + static_cast<float> (i));
    rising.push_back (-25.0f);

    struct Case { const char* what; const std::vector<float>* curve; double fs; float from, to; int maxPoints; bool valid; };
    const Case cases[] = {
        { "end level never reached", &line, 1000.0, -5.0f, -120.0f, 100, false },
        { "end level three points after the start", &steps, 1000.0, -5.0f, -20.0f, 20, false },
        { "end level four points after the start", &steps, 1000.0, -5.0f, -25.0f, 20, true },
        { "end level beyond the point limit", &line, 1000.0, -5.0f, -25.0f, 25, false },
        { "end level at the last point allowed", &line, 1000.0, -5.0f, -25.0f, 26, true },
        { "fewer than eight points allowed", &steps, 1000.0, 0.0f, -5.0f * 6.0f, 7, false },
        { "negative point limit", &line, 1000.0, -5.0f, -25.0f, -1, false },
        { "no sample rate", &line, 0.0, -5.0f, -25.0f, 100, false },
        { "start level never reached", &line, 1000.0, -200.0f, -210.0f, 100, false },
        { "not decaying", &rising, 1000.0, -5.0f, -25.0f, 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fit = fitDecayRate (*c.curve, c.fs, c.from, c.to, c.maxPoints);
        EXPECT_EQ (fit.valid, c.valid);
        if (! c.valid)
        {
            EXPECT_EQ (fit.rtMs, 0.0f);
            EXPECT_EQ (fit.r2, 0.0f);
        }
    }
}

//==================================================================================================
// Clarity, definition and centre time

TEST (RoomAcoustics, EnergyRatiosOfAnIdealDecayMatchTheClosedForm)
{
    // With energy decaying as e^(-k t), k = 13.8155 / T, the energy before t_e is (1 - e^(-k t_e)) / k
    // and after it e^(-k t_e) / k, so
    //   C_te = 10 log10((1 - e^(-k t_e)) / e^(-k t_e)),
    //   D50  = 1 - e^(-0.05 k),
    //   Ts   = integral of t e^(-k t) / integral of e^(-k t) = 1 / k.
    // Sampled, the sums are geometric and give the same ratios exactly (the 50 and 80 ms splits
    // fall on whole samples at 48 kHz); Ts differs from 1/k by half a sample.
    const double fs = 48000.0;
    for (const double t60 : { 0.3, 0.5, 1.0, 2.0 })
    {
        SCOPED_TRACE (::testing::Message() << "T60 " << t60 << " s");
        const auto k = ln1e6 / t60;
        const auto clarity = [k] (double te) { return 10.0 * std::log10 ((1.0 - std::exp (-k * te)) / std::exp (-k * te)); };

        const auto h = idealDecay (t60, 3.0 * t60, fs);
        const auto m = earlyLateEnergyRatios (h.data(), size (h), fs);

        EXPECT_NEAR (m.c50Db, clarity (0.05), 0.1);
        EXPECT_NEAR (m.c80Db, clarity (0.08), 0.1);
        EXPECT_NEAR (m.d50Pct, 100.0 * (1.0 - std::exp (-k * 0.05)), 0.5);
        EXPECT_NEAR (m.tsMs, 1000.0 / k, 1.0);

        if (t60 == 1.0) // the worked values
        {
            EXPECT_NEAR (m.c80Db, 3.05, 0.01);
            EXPECT_NEAR (m.d50Pct, 49.9, 0.1);
            EXPECT_NEAR (m.tsMs, 72.4, 0.05);
        }
    }
}

TEST (RoomAcoustics, EnergyRatiosAtTheSplitsAndWithoutInput)
{
    // A single impulse: all energy early (only the 1e-30 guards below it), or exactly at the 50 ms
    // split, which counts as late for C50 and early for C80.
    const double fs = 48000.0;
    std::vector<float> h (9600, 0.0f);

    h[0] = 1.0f;
    auto m = earlyLateEnergyRatios (h.data(), size (h), fs);
    EXPECT_NEAR (m.c50Db, 300.0f, 0.01f);
    EXPECT_NEAR (m.c80Db, 300.0f, 0.01f);
    EXPECT_FLOAT_EQ (m.d50Pct, 100.0f);
    EXPECT_EQ (m.tsMs, 0.0f);

    h[0] = 0.0f;
    h[2400] = 0.5f;
    m = earlyLateEnergyRatios (h.data(), size (h), fs);
    EXPECT_NEAR (m.c50Db, -300.0f - 20.0f * std::log10 (0.5f), 0.01f);
    EXPECT_NEAR (m.c80Db, 300.0f + 20.0f * std::log10 (0.5f), 0.01f);
    EXPECT_EQ (m.d50Pct, 0.0f);
    EXPECT_FLOAT_EQ (m.tsMs, 50.0f);

    for (const auto& [count, rate] : { std::pair { 0, fs }, std::pair { -3, fs }, std::pair { 9600, 0.0 } })
    {
        m = earlyLateEnergyRatios (h.data(), count, rate);
        EXPECT_EQ (m.c50Db, 0.0f);
        EXPECT_EQ (m.c80Db, 0.0f);
        EXPECT_EQ (m.d50Pct, 0.0f);
        EXPECT_EQ (m.tsMs, 0.0f);
    }
}

//==================================================================================================
// Goertzel and STI

TEST (RoomAcoustics, GoertzelGivesTheDftMagnitude)
{
    // A cosine of a whole number of periods has |X| = n/2 at its own frequency and 0 at another
    // bin; a constant has |X| = n at 0 Hz; any frequency works, not only bins.
    const double fs = 1000.0;
    const int n = 1000;
    std::vector<double> cosine (n), constant (n, 1.0);
    for (int i = 0; i < n; ++i)
        cosine[static_cast<size_t> (i)] = std::cos (2.0 * pi * 50.0 * i / fs + 0.3);

    EXPECT_NEAR (goertzelMagnitude (cosine.data(), n, 50.0, fs), 500.0, 1e-8);
    EXPECT_NEAR (goertzelMagnitude (cosine.data(), n, 80.0, fs), 0.0, 1e-8);
    EXPECT_NEAR (goertzelMagnitude (constant.data(), n, 0.0, fs), 1000.0, 1e-8);

    // |sum of e^(-j w i)| for i < n is |sin(n w / 2) / sin(w / 2)|.
    const auto w = 2.0 * pi * 0.63 / fs;
    EXPECT_NEAR (goertzelMagnitude (constant.data(), n, 0.63, fs), std::abs (std::sin (n * w / 2.0) / std::sin (w / 2.0)), 1e-8);

    EXPECT_EQ (goertzelMagnitude (cosine.data(), 0, 50.0, fs), 0.0);
}

TEST (RoomAcoustics, StiRatingWords)
{
    struct Case { float sti; const char* rating; };
    for (const auto& c : { Case { 1.0f, "Excellent" }, Case { 0.75f, "Excellent" }, Case { 0.7499f, "Good" },
                           Case { 0.6f, "Good" }, Case { 0.5999f, "Fair" }, Case { 0.45f, "Fair" }, Case { 0.4499f, "Poor" },
                           Case { 0.3f, "Poor" }, Case { 0.2999f, "Bad" }, Case { 0.0f, "Bad" } })
        EXPECT_STREQ (stiRating (c.sti), c.rating) << c.sti;
}

TEST (RoomAcoustics, StiNotMeasurable)
{
    const std::vector<float> silence (48000, 0.0f);
    const auto h = idealDecay (0.5, 1.0, 48000.0);

    struct Case { const char* what; const float* samples; int count; double fs; };
    for (const auto& c : { Case { "63 samples", h.data(), 63, 48000.0 }, Case { "silence", silence.data(), 48000, 48000.0 },
                           Case { "no sample rate", h.data(), size (h), 0.0 }, Case { "no samples", h.data(), 0, 48000.0 } })
    {
        SCOPED_TRACE (c.what);
        const auto r = computeSti (c.samples, c.count, c.fs);
        EXPECT_EQ (r.sti, 0.0f);
        EXPECT_EQ (r.rating, "N/A");
    }

    // 64 samples are enough: a lone impulse transmits every modulation, whatever the length (a
    // power of two included, where an unpadded circular band filter would wrap each band's
    // pre-ringing onto the end of the analysed response).
    for (const int count : { 64, 40000, 65535, 65536, 65537 })
    {
        SCOPED_TRACE (count);
        std::vector<float> impulse (static_cast<size_t> (count), 0.0f);
        impulse[0] = 1.0f;
        const auto r = computeSti (impulse.data(), count, 48000.0);
        EXPECT_GT (r.sti, 0.98f);
        EXPECT_EQ (r.rating, "Excellent");
    }
}

TEST (RoomAcoustics, StiSkipsBandsAboveNyquist)
{
    // A lone impulse (every band transmits fully) plus a slowly decaying 7 kHz tone, which only the
    // 8 kHz band (5657..11314 Hz) sees and which smears its modulations. At 16 kHz that band's upper
    // edge lies above Nyquist and it is skipped; at 24 kHz it counts.
    const auto withTone = [] (double fs)
    {
        std::vector<float> h (static_cast<size_t> (2.0 * fs), 0.0f);
        h[0] = 1.0f;
        const auto k = ln1e6 / 2.0;
        for (size_t i = 0; i < h.size(); ++i)
        {
            const auto t = static_cast<double> (i) / fs;
            h[i] += static_cast<float> (0.1 * std::sin (2.0 * pi * 7000.0 * t) * std::exp (-k * t / 2.0));
        }
        return h;
    };

    const auto at16k = withTone (16000.0);
    const auto at24k = withTone (24000.0);
    const auto skipped = computeSti (at16k.data(), size (at16k), 16000.0);
    const auto counted = computeSti (at24k.data(), size (at24k), 24000.0);

    EXPECT_GT (skipped.sti, 0.95f);
    EXPECT_LT (counted.sti, 0.95f); // one band of seven with a 2 s reverberation
    EXPECT_GT (counted.sti, 0.8f);
}

TEST (RoomAcoustics, StiOfAnEchoMatchesItsModulationTransfer)
{
    // Two equal impulses d seconds apart (the first 0.1 s in, so that no band loses the ringing
    // before it). Every band's squared response is two equal bursts, whose modulation transfer is
    // m(F) = |1 + e^(-j 2 pi F d)| / 2 = |cos(pi F d)|: 1 where F d is whole (the apparent SNR clamps
    // at +15 dB), 0 where it is a half (clamped at -15 dB), and the same in every band.
    const auto expectedSti = [] (double d)
    {
        double sum = 0.0;
        for (const auto f : stiModulationFrequencies)
        {
            const auto m = std::clamp (std::abs (std::cos (pi * f * d)), 1e-6, 1.0);
            sum += std::clamp (10.0 * std::log10 (m / (1.0 - m + 1e-9)), -15.0, 15.0);
        }
        return std::clamp ((sum / static_cast<double> (stiModulationFrequencies.size()) + 15.0) / 30.0, 0.0, 1.0);
    };

    const double fs = 48000.0;
    for (const double d : { 0.5, 0.2, 0.05 })
    {
        SCOPED_TRACE (::testing::Message() << d << " s echo");
        std::vector<float> h (static_cast<size_t> (fs), 0.0f);
        h[4800] = 1.0f;
        h[4800 + static_cast<size_t> (d * fs)] = 1.0f;

        const auto r = computeSti (h.data(), size (h), fs);
        EXPECT_NEAR (r.sti, expectedSti (d), 0.01);
        EXPECT_EQ (r.rating, stiRating (r.sti));
    }
}

TEST (RoomAcoustics, ApproximateStiAgainstTheExactStiOfAnIdealDecay)
{
    struct Case { double t60; double exact; };
    const Case cases[] = { { 0.3, 0.827 }, { 0.5, 0.736 }, { 1.0, 0.588 }, { 2.0, 0.437 }, { 4.0, 0.303 } };
    constexpr unsigned seeds = 4;

    // One carrier realisation is one room: the narrow low bands hold few independent values within
    // the decay, so their modulation transfer scatters around the expected envelope's.
    std::printf ("[ STI of an ideal exponential decay, 48 kHz, 2 x T60 long (-120 dB): approximate (computeSti) vs exact ]\n");
    std::printf ("  T60 s   exact   seed 1   mean of %u seeds   min..max        mean - exact\n", seeds);

    double previous = 1.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "T60 " << c.t60 << " s");
        const auto exact = exactSti (c.t60);
        EXPECT_NEAR (exact, c.exact + 0.0005, 0.0005); // the closed form, truncated to 0.001 above

        const double fs = 48000.0;
        double sum = 0.0, lowest = 1.0, highest = 0.0, first = 0.0;
        for (unsigned seed = 1; seed <= seeds; ++seed)
        {
            const auto h = idealDecay (c.t60, 2.0 * c.t60, fs, seed);
            const auto r = computeSti (h.data(), size (h), fs);
            const auto sti = static_cast<double> (r.sti);

            // Sanity only: in range and rated by its own value.
            EXPECT_GT (r.sti, 0.0f);
            EXPECT_LT (r.sti, 1.0f);
            EXPECT_EQ (r.rating, stiRating (r.sti));

            first = seed == 1 ? sti : first;
            sum += sti;
            lowest = std::min (lowest, sti);
            highest = std::max (highest, sti);
        }

        const auto mean = sum / seeds;
        std::printf ("  %5.1f   %5.3f   %6.3f   %17.3f   %5.3f..%5.3f   %+12.3f\n", c.t60, exact, first, mean, lowest, highest,
                     mean - exact);

        // ...and falling as the room gets more live.
        EXPECT_LT (mean, previous);
        previous = mean;
    }
}

//==================================================================================================
// Octave-band decay times

TEST (RoomAcoustics, OctaveBandDecayTimesFollowEachBand)
{
    // Decaying tones at band centres, e^(-k t / 2) sin(2 pi fc t): after the band filter's own
    // transient (its poles decay 20 to 500 times faster) each band passes its tone's envelope, whose
    // energy e^(-k t) falls 60 dB in T60. Two Q 1.4142 sections pass a tone three octaves off centre
    // at -42 dB (a single section, or a Q of 0.7, would let a slower neighbour bend the curve), so
    // each band reads its own decay in closed form.
    struct Tone { float hz; double t60; };
    const std::vector<std::vector<Tone>> responses {
        { { 63.0f, 1.5 }, { 1000.0f, 0.5 } },
        { { 125.0f, 0.5 }, { 1000.0f, 1.5 } },
        { { 250.0f, 1.8 }, { 2000.0f, 0.6 } },
        { { 250.0f, 0.8 }, { 4000.0f, 1.2 } },
        { { 500.0f, 1.0 }, { 8000.0f, 0.4 } },
    };

    const double fs = 48000.0;
    for (const auto& tones : responses)
    {
        double longest = 0.0;
        for (const auto& t : tones)
            longest = std::max (longest, t.t60);

        std::vector<float> h (static_cast<size_t> (3.0 * longest * fs), 0.0f);
        for (const auto& t : tones)
        {
            const auto k = ln1e6 / t.t60;
            for (size_t i = 0; i < h.size(); ++i)
            {
                const auto time = static_cast<double> (i) / fs;
                h[i] += static_cast<float> (std::sin (2.0 * pi * static_cast<double> (t.hz) * time) * std::exp (-k * time / 2.0));
            }
        }

        const auto bands = octaveBandDecayTimes (h.data(), size (h), fs, size (h));
        ASSERT_EQ (bands.size(), bandDecayCentres.size());
        for (size_t b = 0; b < bands.size(); ++b)
            EXPECT_EQ (bands[b].centreHz, bandDecayCentres[b]);

        for (const auto& t : tones)
        {
            SCOPED_TRACE (::testing::Message() << t.hz << " Hz, T60 " << t.t60 << " s");
            const auto& band = *std::find_if (bands.begin(), bands.end(), [&] (const BandDecay& d) { return d.centreHz == t.hz; });
            EXPECT_TRUE (band.t20Valid);
            EXPECT_TRUE (band.t30Valid);
            EXPECT_NEAR (band.t20Ms, 1000.0 * t.t60, 0.02 * 1000.0 * t.t60);
            EXPECT_NEAR (band.t30Ms, 1000.0 * t.t60, 0.02 * 1000.0 * t.t60);
        }
    }

    // A point limit that stops short of -25 dB invalidates both fits (the screen's usable length).
    const auto h = idealDecay (1.0, 3.0, fs);
    for (const auto& band : octaveBandDecayTimes (h.data(), size (h), fs, static_cast<int> (0.3 * fs)))
    {
        SCOPED_TRACE (band.centreHz);
        EXPECT_FALSE (band.t20Valid);
        EXPECT_FALSE (band.t30Valid);
        EXPECT_EQ (band.t20Ms, 0.0f);
        EXPECT_EQ (band.t30Ms, 0.0f);
    }
}

TEST (RoomAcoustics, OctaveBandListFollowsTheSampleRate)
{
    const auto h = idealDecay (0.5, 1.0, 48000.0);

    struct Case { double fs; float lastCentre; size_t count; };
    for (const auto& c : { Case { 44100.0, 8000.0f, 8 }, Case { 22050.0, 8000.0f, 8 }, Case { 16000.0, 4000.0f, 7 },
                           Case { 8000.0, 2000.0f, 6 } })
    {
        SCOPED_TRACE (c.fs);
        const auto bands = octaveBandDecayTimes (h.data(), size (h), c.fs, size (h));
        ASSERT_EQ (bands.size(), c.count);
        EXPECT_EQ (bands.back().centreHz, c.lastCentre);
    }

    EXPECT_TRUE (octaveBandDecayTimes (h.data(), 31, 48000.0, 100).empty());
    EXPECT_EQ (octaveBandDecayTimes (h.data(), 32, 48000.0, 100).size(), 8u);
    EXPECT_TRUE (octaveBandDecayTimes (h.data(), 0, 48000.0, 100).empty());
    EXPECT_TRUE (octaveBandDecayTimes (h.data(), size (h), 0.0, 100).empty());
}

} // namespace room_acoustics_test
