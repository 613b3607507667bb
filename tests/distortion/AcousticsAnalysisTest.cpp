// The room acoustics arithmetic: the analyser configuration from the two boxes, the decay analysis
// of one impulse response with its failure cases, the decay curve cut at a noise floor, the STI and
// band step on every fifteenth tick, the band lists at low rates and the label texts.

#include "distortion/readings/AcousticsAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace Acoustics;

namespace
{
    // A decaying noise tail behind a direct sound at `peak`: the same kind of response the car's
    // reverberant path has, with its decay time known exactly.
    TransferResult decayingResponse (double t60Seconds, double fs, int length, int peak = 100, unsigned seed = 7)
    {
        TransferResult r;
        r.sampleRate = fs;
        r.valid = true;
        r.irPeakIndex = static_cast<float> (peak);
        r.impulseResponse.assign (static_cast<size_t> (length), 0.0f);
        std::mt19937 rng (seed);
        std::normal_distribution<double> gauss;
        const double decayPerSample = std::log (1000.0) / (t60Seconds * fs);
        r.impulseResponse[static_cast<size_t> (peak)] = 1.0f;
        for (int i = peak + 1; i < length; ++i)
            r.impulseResponse[static_cast<size_t> (i)]
                = static_cast<float> (0.1 * gauss (rng) * std::exp (-decayPerSample * (i - peak)));
        return r;
    }

    float windowMsFor (const TransferResult& r)
    {
        return static_cast<float> (static_cast<double> (r.impulseResponse.size()) * 1000.0 / r.sampleRate);
    }
}

TEST (AcousticsAnalysis, ConfigurationFromTheBoxes)
{
    struct Case { int fftId, irId; double fs; int order; float windowMs; };
    const Case cases[] {
        { 5, 4, 48000.0, 16, 1140.5f },    // the defaults: 1500 ms does not fit the frame
        { 6, 6, 48000.0, 17, 2301.1f },    // "FFT 131072", "2700ms"
        { 1, 1, 48000.0, 12, 52.5f },      // "FFT 4096", "200ms"
        { 6, 3, 48000.0, 17, 1000.0f },    // fits as chosen
        { 1, 2, 96000.0, 12, 20.0f },      // the limit's own floor of 20 ms wins over the 50 ms floor
        { 3, 0, 48000.0, 14, 200.0f },     // an id out of range reads as the nearest item
        { 3, 9, 48000.0, 14, 270.13f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fftId << " " << c.irId << " " << c.fs);
        const auto config = configFor (c.fftId, c.irId, c.fs);
        EXPECT_EQ (config.fftOrder, c.order);
        EXPECT_NEAR (config.irPostMs, c.windowMs, 0.05f);
        EXPECT_FLOAT_EQ (config.averaging, 0.92f);
        EXPECT_EQ (config.minFrames, 20);
        EXPECT_FLOAT_EQ (config.irPreMs, 20.0f);
        EXPECT_EQ (config.windowType, 0);
    }

    auto analyser = makeTransferAnalyser();
    apply (configFor (6, 6, 48000.0), *analyser);
    EXPECT_EQ (analyser->fftOrder.load(), 17);
    EXPECT_NEAR (analyser->irPostMs.load(), 2301.1f, 0.05f);
    EXPECT_FLOAT_EQ (analyser->irPreMs.load(), 20.0f);
    EXPECT_FLOAT_EQ (analyser->averaging.load(), 0.92f);
    EXPECT_EQ (analyser->minFrames.load(), 20);
}

TEST (AcousticsAnalysis, DecayTimesOfAKnownTailAndTheSplitsFromThePeak)
{
    const double fs = 48000.0;
    for (const double t60 : { 0.3, 1.0 })
    {
        SCOPED_TRACE (t60);
        const auto r = decayingResponse (t60, fs, static_cast<int> (fs * 2.0 * t60) + 100);
        const auto d = analyseDecay (r, windowMsFor (r));
        ASSERT_TRUE (d.analysed);
        EXPECT_EQ (d.tail.size(), r.impulseResponse.size() - 100);
        // The fade at the end of the analyser's window is a quarter of the window or of the response.
        EXPECT_EQ (analyseDecay (r, 1.0e6f).usable, static_cast<int> (d.tail.size()) - static_cast<int> (r.impulseResponse.size()) / 4);
        EXPECT_EQ (analyseDecay (r, 100.0f).usable, static_cast<int> (d.tail.size()) - 4800 / 4);
        EXPECT_FLOAT_EQ (d.curve.front(), 0.0f);
        for (const auto* fit : { &d.edt, &d.t20, &d.t30 })
        {
            ASSERT_TRUE (fit->valid);
            EXPECT_NEAR (fit->rtMs, t60 * 1000.0, t60 * 1000.0 * 0.06);
        }

        // The splits count from the peak, not from the response's first sample: read from the
        // decay curve of a tail without a floor, the ratios are the tail's own.
        const auto fromPeak = earlyLateEnergyRatios (d.tail.data(), static_cast<int> (d.tail.size()), fs);
        EXPECT_NEAR (d.clarity.c50Db, fromPeak.c50Db, 0.001f);
        EXPECT_NEAR (d.clarity.c80Db, fromPeak.c80Db, 0.001f);
        EXPECT_NEAR (d.clarity.d50Pct, fromPeak.d50Pct, 0.001f);
        EXPECT_NEAR (d.clarity.tsMs, fromPeak.tsMs, 0.01f);
    }
}

// A decay that runs into a floor of steady noise, as the averaged estimate of a long response has
// one: integrated over the whole tail, the floor's energy flattens the curve and T30 reads far too
// long; ended where the envelope meets the floor, T30 holds the true decay. A tail without a floor
// keeps the plain backward integration.
TEST (AcousticsAnalysis, DecayCurveEndsWhereTheEnvelopeMeetsTheNoiseFloor)
{
    const double fs = 48000.0;
    struct Case { double t60; double floorDb; double seconds; };
    for (const auto c : { Case { 1.0, -38.0, 2.3 }, Case { 1.0, -45.0, 2.3 }, Case { 0.3, -38.0, 1.5 }, Case { 0.5, -42.0, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.t60 << " s into " << c.floorDb << " dB");
        auto tail = decayingResponse (c.t60, fs, static_cast<int> (c.seconds * fs), 0).impulseResponse;
        tail.front() = 0.1f;   // the direct sound as loud as the decay's start, so the floor is relative to both
        std::mt19937 rng (11);
        std::normal_distribution<double> gauss;
        const double floorRms = 0.1 * std::pow (10.0, c.floorDb / 20.0);
        for (auto& x : tail)
            x += static_cast<float> (floorRms * gauss (rng));

        const int usable = static_cast<int> (tail.size()) * 3 / 4;
        const auto curve = decayCurveToNoiseFloor (tail, usable, fs);
        ASSERT_EQ (curve.size(), tail.size());
        EXPECT_FLOAT_EQ (curve.front(), 0.0f);
        EXPECT_TRUE (std::is_sorted (curve.rbegin(), curve.rend()));

        const auto cut = fitDecayRate (curve, fs, -5.0f, -35.0f, usable);
        ASSERT_TRUE (cut.valid);
        EXPECT_NEAR (cut.rtMs, c.t60 * 1000.0, c.t60 * 1000.0 * 0.04);

        const auto whole = fitDecayRate (schroederDecayCurve (tail.data(), static_cast<int> (tail.size())), fs, -5.0f, -35.0f, usable);
        EXPECT_TRUE (! whole.valid || static_cast<double> (whole.rtMs) > c.t60 * 1000.0 * 1.25) << whole.rtMs;
    }

    // A clean decay's last part is only its own faint end; cut there, it reads as the plain curve.
    const auto clean = decayingResponse (0.3, fs, static_cast<int> (0.6 * fs), 0).impulseResponse;
    const auto plain = fitDecayRate (schroederDecayCurve (clean.data(), static_cast<int> (clean.size())), fs, -5.0f, -35.0f, 1 << 30);
    const auto cut = fitDecayRate (decayCurveToNoiseFloor (clean, static_cast<int> (clean.size()), fs), fs, -5.0f, -35.0f, 1 << 30);
    ASSERT_TRUE (plain.valid && cut.valid);
    EXPECT_NEAR (cut.rtMs, plain.rtMs, 0.02f * plain.rtMs);
    // Too short for eight 10 ms blocks: the plain curve too.
    const std::vector<float> brief (100, 0.5f);
    EXPECT_EQ (decayCurveToNoiseFloor (brief, 100, fs), schroederDecayCurve (brief.data(), 100));
}

TEST (AcousticsAnalysis, ResponsesThatCannotBeAnalysedLeaveTheStateAlone)
{
    State state;
    const auto good = decayingResponse (0.3, 48000.0, 30000);
    ASSERT_TRUE (update (state, good, windowMsFor (good)).decay.analysed);
    const auto before = state.result;

    auto invalid = good;
    invalid.valid = false;
    auto empty = good;
    empty.impulseResponse.clear();
    auto shortTail = good;
    shortTail.irPeakIndex = static_cast<float> (good.impulseResponse.size() - 15);   // 15 samples from the peak on
    auto beyond = good;
    beyond.irPeakIndex = 1.0e9f;   // clamped to the last sample: a tail of 1

    for (const auto* r : { &invalid, &empty, &shortTail, &beyond })
    {
        EXPECT_FALSE (update (state, *r, 1000.0f).decay.analysed);
        EXPECT_EQ (state.updateCounter, 1);
        EXPECT_FLOAT_EQ (state.result.t20Ms, before.t20Ms);
    }

    auto sixteen = good;
    sixteen.irPeakIndex = static_cast<float> (good.impulseResponse.size() - 16);
    EXPECT_TRUE (update (state, sixteen, 1000.0f).decay.analysed);
}

TEST (AcousticsAnalysis, FailedFitsAndAllEarlyEnergy)
{
    // Decays by less than 10 dB within the response: every fit fails, the labels read "--".
    State state;
    TransferResult flat;
    flat.valid = true;
    flat.sampleRate = 48000.0;
    flat.impulseResponse.assign (4800, 0.0f);
    for (size_t i = 0; i < flat.impulseResponse.size(); ++i)
        flat.impulseResponse[i] = (i % 2 == 0 ? 1.0f : -1.0f) * static_cast<float> (std::exp (-0.0001 * static_cast<double> (i)));
    ASSERT_TRUE (update (state, flat, 100.0f).decay.analysed);
    EXPECT_TRUE (state.result.valid);
    EXPECT_EQ (state.result.edtMs, 0.0f);
    EXPECT_EQ (state.result.t20Ms, 0.0f);
    EXPECT_EQ (state.result.t30Ms, 0.0f);
    const auto texts = labelTexts (state);
    EXPECT_EQ (texts[0], "EDT: --");
    EXPECT_EQ (texts[1], "T20: --");
    EXPECT_EQ (texts[2], "T30: --");

    // All the energy within the first 50 ms: C50 runs into the guards, D50 is 100 %.
    TransferResult early;
    early.valid = true;
    early.sampleRate = 48000.0;
    early.impulseResponse.assign (48000, 0.0f);
    early.irPeakIndex = 10.0f;
    for (int i = 10; i < 10 + 1000; ++i)
        early.impulseResponse[static_cast<size_t> (i)] = static_cast<float> (std::exp (-0.01 * (i - 10)));
    const auto d = analyseDecay (early, 1000.0f);
    ASSERT_TRUE (d.analysed);
    EXPECT_GT (d.clarity.c50Db, 250.0f);
    EXPECT_FLOAT_EQ (d.clarity.d50Pct, 100.0f);
}

TEST (AcousticsAnalysis, StiAndBandsComeOnEveryFifteenthAnalysedTick)
{
    State state;
    const auto r = decayingResponse (0.3, 48000.0, 40000);
    const auto before = labelTexts (state);
    // Until it has a value the STI reads as not read, not as 0 with the rating "N/A".
    EXPECT_EQ (before[7], juce::String::fromUTF8 ("STI (근사): --"));

    for (int tick = 1; tick <= 14; ++tick)
    {
        const auto t = update (state, r, windowMsFor (r));
        ASSERT_TRUE (t.decay.analysed);
        EXPECT_FALSE (t.stiAndBandsComputed) << tick;
    }
    EXPECT_EQ (state.result.sti, 0.0f);
    EXPECT_EQ (labelTexts (state)[7], juce::String::fromUTF8 ("STI (근사): --"));
    EXPECT_TRUE (state.result.bandCentres.empty());

    const auto fifteenth = update (state, r, windowMsFor (r));
    EXPECT_TRUE (fifteenth.stiAndBandsComputed);
    EXPECT_EQ (state.updateCounter, 0);

    const auto& tail = fifteenth.decay.tail;
    const auto expected = computeSti (tail.data(), static_cast<int> (tail.size()), 48000.0);
    EXPECT_FLOAT_EQ (state.sti, expected.sti);
    EXPECT_FLOAT_EQ (state.result.sti, expected.sti);
    EXPECT_EQ (state.rating, expected.rating);
    EXPECT_EQ (labelTexts (state)[7], juce::String::fromUTF8 ("STI (근사): ") + juce::String (expected.sti, 2) + " - " + expected.rating);

    ASSERT_EQ (state.bands.size(), 8u);
    ASSERT_EQ (state.result.bandCentres.size(), 8u);
    ASSERT_EQ (state.result.bandT20Ms.size(), 8u);
    for (size_t k = 0; k < 8; ++k)
    {
        EXPECT_EQ (state.result.bandCentres[k], bandDecayCentres[k]);
        EXPECT_EQ (state.result.bandT20Ms[k], state.bands[k].t20Valid ? state.bands[k].t20Ms : 0.0f);
    }
    for (size_t k = 2; k < 7; ++k)   // 250 Hz to 4 kHz: the tail is white, every band decays alike
        EXPECT_NEAR (state.result.bandT20Ms[k], 300.0f, 45.0f) << bandDecayCentres[k];

    // The next tick keeps the STI and the bands.
    EXPECT_FALSE (update (state, r, windowMsFor (r)).stiAndBandsComputed);
    EXPECT_FLOAT_EQ (state.result.sti, expected.sti);
    EXPECT_EQ (state.result.bandCentres.size(), 8u);
}

// Deferred, the fifteenth tick only says the step is due and keeps the last STI; the step computed
// on its tail and applied afterwards leaves the state as the tick that computes it itself.
TEST (AcousticsAnalysis, TheDeferredStiStepEndsInTheSameState)
{
    State inTick, deferred;
    const auto r = decayingResponse (0.3, 48000.0, 40000);
    Tick last;
    for (int tick = 1; tick <= ticksPerSti; ++tick)
    {
        update (inTick, r, windowMsFor (r));
        last = update (deferred, r, windowMsFor (r), StiStep::deferred);
        EXPECT_FALSE (last.stiAndBandsComputed);
        EXPECT_EQ (last.stiAndBandsDue, tick == ticksPerSti) << tick;
    }
    EXPECT_EQ (deferred.result.sti, 0.0f);
    EXPECT_TRUE (deferred.result.bandCentres.empty());

    applyStiAndBands (deferred, stiAndBandsOfTail (last.decay.tail, last.decay.sampleRate, last.decay.usable));
    EXPECT_EQ (deferred.sti, inTick.sti);
    EXPECT_EQ (deferred.rating, inTick.rating);
    EXPECT_EQ (deferred.result.sti, inTick.result.sti);
    EXPECT_EQ (deferred.result.bandCentres, inTick.result.bandCentres);
    EXPECT_EQ (deferred.result.bandT20Ms, inTick.result.bandT20Ms);
    EXPECT_EQ (labelTexts (deferred), labelTexts (inTick));
}

// A decay that outgrows the window (1 s in 0.5 s: T20's end and 10 dB more do not fit) withdraws
// every figure read from it at once, the STI and the band times of an earlier tick too, and says
// why in the hint; an STI computed on an earlier tail that lands meanwhile is not entered, and none
// is due on the outgrown tails. A decay the window holds again reads them all.
TEST (AcousticsAnalysis, ADecayThatOutgrewTheWindowWithdrawsEveryFigureReadFromIt)
{
    State state;
    const auto held = decayingResponse (0.3, 48000.0, 40000);
    const auto outgrown = decayingResponse (1.0, 48000.0, 24100);
    for (int tick = 1; tick <= ticksPerSti; ++tick)
        update (state, held, windowMsFor (held));
    ASSERT_GT (state.result.sti, 0.0f);
    const auto earlier = stiAndBandsOfTail (analyseDecay (held, windowMsFor (held)).tail, 48000.0, 30000);

    for (int tick = 1; tick <= ticksPerSti; ++tick)
    {
        SCOPED_TRACE (tick);
        const auto t = update (state, outgrown, windowMsFor (outgrown), StiStep::deferred);
        ASSERT_TRUE (t.decay.analysed);
        EXPECT_TRUE (t.decay.outgrown);
        EXPECT_FALSE (t.stiAndBandsDue || t.stiAndBandsComputed);
        applyStiAndBands (state, earlier);

        const auto& r = state.result;
        EXPECT_TRUE (r.valid && r.windowOutgrown && ! r.clarityRead());
        EXPECT_EQ (r.edtMs + r.t20Ms + r.t30Ms + r.sti + r.c50Db + r.c80Db + r.d50Pct + r.tsMs, 0.0f);
        ASSERT_EQ (r.bandT20Ms.size(), 8u);
        for (size_t k = 0; k < 8; ++k)
            EXPECT_TRUE (r.bandT20Ms[k] == 0.0f && ! state.bands[k].t20Valid && ! state.bands[k].t30Valid) << k;
        const juce::String withheld[] { "EDT: --", "T20: --", "T30: --", "C50: --", "C80: --", "D50: --", "Ts: --",
                                        juce::String::fromUTF8 ("STI (근사): --") };
        const auto texts = labelTexts (state);
        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ (texts[k], withheld[k]) << k;
        EXPECT_EQ (hintText (state), juce::String::fromUTF8 ("잔향이 창보다 깁니다 — 창 길이를 늘리세요"));
    }

    for (int tick = 1; tick <= ticksPerSti; ++tick)
        update (state, held, windowMsFor (held));
    EXPECT_FALSE (state.result.windowOutgrown);
    EXPECT_TRUE (state.result.clarityRead());
    EXPECT_GT (state.result.sti, 0.0f);
    EXPECT_GT (state.result.edtMs, 0.0f);
    EXPECT_GT (state.result.bandT20Ms[4], 0.0f);
    EXPECT_TRUE (labelTexts (state)[3].endsWith (" dB"));
}

// Ticks on the screen's workspace read what fresh ticks read, whatever the workspace last held: a
// longer tail, a shorter one, a result that cannot be analysed.
TEST (AcousticsAnalysis, TicksOnAKeptWorkspaceReadAsFreshOnes)
{
    State fresh, kept;
    Workspace workspace;
    TransferResult invalid;
    const TransferResult responses[] = { decayingResponse (0.3, 48000.0, 40000), decayingResponse (0.8, 48000.0, 90000),
                                         invalid, decayingResponse (0.5, 48000.0, 30000) };

    for (const auto& r : responses)
    {
        const auto a = update (fresh, r, windowMsFor (r));
        auto b = update (kept, r, windowMsFor (r), StiStep::inTick, workspace);
        EXPECT_EQ (b.decay.analysed, a.decay.analysed);
        EXPECT_EQ (b.decay.tail, a.decay.tail);
        EXPECT_EQ (b.decay.curve, a.decay.curve);
        EXPECT_EQ (b.decay.usable, a.decay.usable);
        EXPECT_EQ (b.decay.t30.rtMs, a.decay.t30.rtMs);
        EXPECT_EQ (b.decay.clarity.c80Db, a.decay.clarity.c80Db);
        EXPECT_EQ (labelTexts (kept), labelTexts (fresh));
        workspace.decay = std::move (b.decay);
    }
}

TEST (AcousticsAnalysis, BandsAndStiAtLowRates)
{
    struct Case { double fs; size_t bands; float lastBand; };
    for (const auto c : { Case { 48000.0, 8, 8000.0f }, Case { 22050.0, 8, 8000.0f }, Case { 16000.0, 7, 4000.0f } })
    {
        SCOPED_TRACE (c.fs);
        const auto r = decayingResponse (0.3, c.fs, static_cast<int> (c.fs * 0.6));
        const auto d = analyseDecay (r, windowMsFor (r));
        const auto bands = bandsOfTail (d.tail, c.fs, d.usable);
        ASSERT_EQ (bands.size(), c.bands);
        EXPECT_EQ (bands.back().centreHz, c.lastBand);
        EXPECT_GT (stiOfTail (d.tail, c.fs).sti, 0.0f);
    }

    // Too short for either step.
    EXPECT_TRUE (bandsOfTail (std::vector<float> (31, 0.5f), 48000.0, 31).empty());
    EXPECT_EQ (stiOfTail (std::vector<float> (63, 0.5f), 48000.0).rating, "N/A");
    EXPECT_EQ (stiOfTail (std::vector<float> (63, 0.5f), 48000.0).sti, 0.0f);
    EXPECT_TRUE (bandsOfTail (std::vector<float> (1000, 0.5f), 0.0, 1000).empty());
}

TEST (AcousticsAnalysis, RatingsAtTheirEdgesAndLabelFormats)
{
    struct Case { float sti; const char* word; };
    for (const auto c : { Case { 0.75f, "Excellent" }, Case { 0.7499f, "Good" }, Case { 0.6f, "Good" }, Case { 0.45f, "Fair" },
                          Case { 0.3f, "Poor" }, Case { 0.2999f, "Bad" }, Case { 0.0f, "Bad" } })
        EXPECT_STREQ (stiRating (c.sti), c.word) << c.sti;

    State state;
    state.result = { true, 450.0f, 1234.0f, 0.0f, 3.04f, -1.26f, 66.6f, 42.26f, 0.5f, {}, {} };
    state.sti = 0.514f;
    state.rating = "Fair";
    const auto texts = labelTexts (state);
    const juce::String expected[] { "EDT: 0.45 s", "T20: 1.23 s", "T30: --", "C50: 3.0 dB", "C80: -1.3 dB",
                                    "D50: 67 %", "Ts: 42.3 ms", juce::String::fromUTF8 ("STI (근사): 0.51 - Fair") };
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ (texts[k], expected[k]) << k;

    const auto initial = initialLabelTexts();
    EXPECT_EQ (initial[0], "EDT: --");
    EXPECT_EQ (initial[7], juce::String::fromUTF8 ("STI (근사): --"));

    juce::StringArray names;
    for (const auto hz : bandDecayCentres)
        names.add (bandName (hz));
    EXPECT_EQ (names, juce::StringArray ({ "63", "125", "250", "500", "1k", "2k", "4k", "8k" }));
}

namespace
{
    // The impulse response the analyser hands over for a decay of known time: an exponential
    // envelope of random sign (its backward integral is a closed form), the Hann frames'
    // autocorrelation over it, an optional floor of steady noise `noiseDb` under the peak, 20 ms
    // before the peak and the fade over the window's last quarter.
    TransferResult analysedDecay (double t60, double fs, int fftBoxId, float postMs, double noiseDb, unsigned seed)
    {
        const int frame = 1 << (fftBoxId + fftOrderOffset);
        const int pre = static_cast<int> (0.02 * fs);
        const int post = static_cast<int> (std::trunc (static_cast<double> (postMs) * fs / 1000.0));
        const int length = pre + post;
        TransferResult r;
        r.sampleRate = fs;
        r.valid = true;
        r.irPeakIndex = static_cast<float> (pre);
        r.magnitudeDb.assign (static_cast<size_t> (frame / 2 + 1), 0.0f);
        r.impulseResponse.assign (static_cast<size_t> (length), 0.0f);
        std::mt19937 rng (seed);
        std::normal_distribution<double> gauss;
        const double a = std::log (1000.0) / (t60 * fs);
        const double noiseRms = std::pow (10.0, noiseDb / 20.0);
        const int fade = std::min (length / 4, post / 4);
        for (int i = pre; i < length; ++i)
        {
            const int k = i - pre;
            const double sign = gauss (rng) < 0.0 ? -1.0 : 1.0;
            double x = sign * std::exp (-a * k) * hannLagGain (k, frame);
            if (noiseDb > -200.0)
                x += noiseRms * gauss (rng);
            if (i >= length - fade)
                x *= 0.5 * (1.0 + std::cos (3.14159265358979323846 * (i - (length - fade)) / fade));
            r.impulseResponse[static_cast<size_t> (i)] = static_cast<float> (x);
        }
        return r;
    }

    // fitDecayRate over the plain backward integral of the envelope exp(-ai) with the analyser's
    // fade over the last `fade` of `count` samples: the sum of squares of the random-sign tail above
    // without its sign or noise, and without the frame window where that can be taken out.
    DecayFit plainFit (double t60, double fs, int count, int fade, int frame, float startDb, float endDb, int maxPoints)
    {
        const double a = std::log (1000.0) / (t60 * fs);
        std::vector<float> envelope (static_cast<size_t> (count));
        bool beyond = false;
        for (int i = 0; i < count; ++i)
        {
            beyond = beyond || hannLagGain (i, frame) < minLagGain;
            double x = std::exp (-a * i) * (beyond ? hannLagGain (i, frame) : 1.0);
            if (i >= count - fade)
                x *= 0.5 * (1.0 + std::cos (3.14159265358979323846 * (i - (count - fade)) / fade));
            envelope[static_cast<size_t> (i)] = static_cast<float> (x);
        }
        return fitDecayRate (schroederDecayCurve (envelope.data(), count), fs, startDb, endDb, maxPoints);
    }
}

// Decays of 0.15 to 1.2 s at the three rates through every IR window the screen offers at its
// default frame: a clean decay (or one over a floor 60 dB down) reads as its closed-form backward
// integral; a floor 40 dB down is taken out to within 3 % of T20 where the window holds 45 dB; the frames' own decay is taken
// out, so T20 and T30 hold 3 % of the truth; a fit whose end the window cannot hold is not read,
// and the decay is flagged.
TEST (AcousticsAnalysis, DecayTimesOverDecaysRatesAndWindows)
{
    double worstClean = 0.0, worstTruth = 0.0, worstNoisy = 0.0;
    int read = 0, flagged = 0, clarityRead = 0;
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (int irId = 1; irId <= 6; ++irId)
            for (const double t60 : { 0.15, 0.3, 0.6, 1.2 })
                for (const double noiseDb : { -300.0, -60.0, -40.0 })
                {
                    const int fftId = 5;   // the default frame, FFT 65536
                    const auto config = configFor (fftId, irId, fs);
                    SCOPED_TRACE (testing::Message() << t60 << " s at " << fs << " Hz, window " << config.irPostMs
                                                     << " ms, noise " << noiseDb << " dB");
                    const auto r = analysedDecay (t60, fs, fftId, config.irPostMs, noiseDb, 5);
                    const auto d = analyseDecay (r, config.irPostMs);
                    ASSERT_TRUE (d.analysed);
                    // T20 and T30 are read where the window holds their ends and 10 dB more, and the frame 1 / 0.45
                    // of the decay.
                    const double usableS = d.usable / fs;
                    const double frameS = (1 << (fftId + fftOrderOffset)) / fs;
                    const bool holdsFrame = t60 <= 0.45 * frameS;
                    const bool holdsT20 = t60 * 35.0 / 60.0 <= usableS && holdsFrame, holdsT30 = t60 * 45.0 / 60.0 <= usableS && holdsFrame;
                    const bool nearEdge = std::abs (t60 * 35.0 / 60.0 / usableS - 1.0) < 0.03 || std::abs (t60 * 45.0 / 60.0 / usableS - 1.0) < 0.03
                                       || std::abs (t60 / (0.45 * frameS) - 1.0) < 0.03;
                    if (! nearEdge)
                    {
                        EXPECT_EQ (d.t20.valid, holdsT20);
                        EXPECT_EQ (d.t30.valid, holdsT30);
                        EXPECT_EQ (d.longerThanWindow, ! holdsT30);
                        EXPECT_EQ (d.outgrown, ! holdsT20);
                    }
                    // A decay that outgrew the window leaves nothing read from it.
                    EXPECT_EQ (d.edt.valid, ! d.outgrown);
                    if (d.outgrown)
                    {
                        EXPECT_EQ (d.clarity.c50Db, 0.0f);
                        EXPECT_EQ (d.clarity.tsMs, 0.0f);
                    }
                    else if (noiseDb <= -60.0)
                    {
                        // The energy ratios are the decay's own, the frames' decay taken out: C50 in
                        // closed form, 10 log10 ((1 - b^n) / b^n) for the energy b^k of lag k and n
                        // samples in 50 ms.
                        const double b = std::exp (-2.0 * std::log (1000.0) / (t60 * fs));
                        const double late = std::pow (b, std::trunc (0.05 * fs));
                        EXPECT_NEAR (d.clarity.c50Db, 10.0 * std::log10 ((1.0 - late) / late), 0.1);
                        ++clarityRead;
                    }
                    flagged += d.longerThanWindow ? 1 : 0;
                    if (! d.t20.valid)
                        continue;
                    ++read;
                    const double truth = t60 * 1000.0;
                    if (noiseDb <= -60.0)
                    {
                        const int length = static_cast<int> (r.impulseResponse.size());
                        const int pre = static_cast<int> (0.02 * fs);
                        const int fade = std::min (length / 4, (length - pre) / 4);
                        const DecayFit* fits[] { &d.edt, &d.t20, &d.t30 };
                        const float ranges[][2] { { 0.0f, -10.0f }, { -5.0f, -25.0f }, { -5.0f, -35.0f } };
                        for (int k = 0; k < 3; ++k)
                        {
                            if (! fits[k]->valid)
                                continue;
                            const auto plain = plainFit (t60, fs, length - pre, fade, 1 << (fftId + fftOrderOffset), ranges[k][0], ranges[k][1], d.usable);
                            ASSERT_TRUE (plain.valid);
                            const double e = std::abs (static_cast<double> (fits[k]->rtMs / plain.rtMs) - 1.0);
                            worstClean = std::max (worstClean, e);
                            // A floor 60 dB down, raised up to 20 dB where the frame window is
                            // taken out, lifts the curve's end by up to 0.6 %.
                            EXPECT_LT (e, noiseDb > -200.0 ? 0.006 : 0.005) << k << " " << fits[k]->rtMs << " against " << plain.rtMs;
                        }
                        for (const auto* fit : { &d.t20, &d.t30 })
                        {
                            if (! fit->valid)
                                continue;
                            const double e = std::abs (static_cast<double> (fit->rtMs) / truth - 1.0);
                            worstTruth = std::max (worstTruth, e);
                            EXPECT_LT (e, 0.03) << fit->rtMs;
                        }
                    }
                    else if (holdsT30)
                    {
                        // Where the window does not hold 45 dB of the decay, its end and a floor 40 dB
                        // down are not told apart: those edge cases are left to the figures.
                        const double e = std::abs (static_cast<double> (d.t20.rtMs) / truth - 1.0);
                        worstNoisy = std::max (worstNoisy, e);
                        EXPECT_LT (e, 0.03) << d.t20.rtMs;
                    }
                }
    std::printf ("worst: clean against closed form %.2f %%, against truth %.2f %%, 40 dB floor T20 %.2f %%; T20 read %d, flagged %d, C50 read %d\n",
                 worstClean * 100.0, worstTruth * 100.0, worstNoisy * 100.0, read, flagged, clarityRead);
    EXPECT_GT (clarityRead, 0);
}
