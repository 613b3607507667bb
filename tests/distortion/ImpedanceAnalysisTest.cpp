// The impedance arithmetic: what one measurement plays, records and transforms at a rate, the
// divider analysis on the simulated car's speaker and resistor, the resonance search on curves of
// known drivers (the log-frequency search against the linear one), the axis top and the texts.

#include "distortion/readings/ImpedanceAnalysis.h"

#include "core/Utf8.h"
#include "tests/rig/CarModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

using namespace Impedance;

namespace
{
    // Builds a load for the simulated divider from datasheet-style figures. The inductance comes
    // in millihenries and is stored in henries, so 0.5 becomes 0.0005. The tests pass zeros for
    // fs, qms and qes to get a load without a resonance, and ref is the series resistor, 10 Ohm
    // unless a case changes it.
    rig::ImpedanceConfig driver (double re, double leMh, double fs, double qms, double qes, double ref = 10.0)
    {
        rig::ImpedanceConfig z;
        z.enabled = true;
        z.reOhms = re;
        z.leHenry = leMh / 1000.0;
        z.fsHz = fs;
        z.qms = qms;
        z.qes = qes;
        z.refOhms = ref;
        return z;
    }

    // The screen's sweep through the car's divider, recorded from its first sample for the target
    // length as the audio thread records it.
    struct Recording
    {
        // Equal in length and aligned sample by sample, since the analysis compares the two
        // channels with each other.
        std::vector<float> speaker, reference;
    };

    // Each call builds its own model, so no filter or delay state carries over from one case to
    // the next.
    Recording throughDivider (const rig::ImpedanceConfig& z, double rate)
    {
        rig::CarConfig config;
        config.impedance = z;
        rig::CarModel model (config, rate);
        const auto plan = planMeasurement (rate);
        auto played = makeSweep (rate);
        // Appends silence up to the target length so that the delayed end of the response is still
        // recorded: at 48 kHz, 14400 zeros (0.3 s) follow the 96000 sweep samples.
        played.resize (static_cast<size_t> (plan.targetSamples), 0.0f);

        Recording r;
        r.speaker.resize (played.size());
        r.reference.resize (played.size());
        for (size_t at = 0; at < played.size(); at += 256)
        {
            // The last block may be short: 110400 samples make 431 blocks of 256 and one of 64.
            const auto n = std::min<size_t> (256, played.size() - at);
            // Only the first output is driven. The inputs below follow the screen's wiring:
            // speaker first, reference resistor second.
            const float* outs[] { played.data() + at, nullptr };
            float* ins[] { r.speaker.data() + at, r.reference.data() + at };
            model.process (outs, ins, static_cast<int> (n));
        }
        return r;
    }

    // The model's |Z| at every FFT bin of a 2 s measurement from 20 Hz to 20 kHz, as the analysis lists it.
    Curve modelCurve (const rig::ImpedanceConfig& z, double rate = 48000.0)
    {
        Curve c;
        const int m = planMeasurement (rate).fftSize;
        const float binHz = static_cast<float> (rate / m);
        for (int j = 1; j <= m / 2; ++j)
        {
            const float f = static_cast<float> (j) * binHz;
            // Bins outside the band are dropped, so a list index is not a bin number. At 48 kHz a
            // bin is 0.183 Hz wide and the first one kept is j = 110, at about 20.14 Hz.
            if (f < 20.0f || f > 20000.0f)
                continue;
            c.freqs.push_back (f);
            c.ohms.push_back (static_cast<float> (std::abs (rig::impedanceAt (z, static_cast<double> (f)))));
        }
        return c;
    }
}

TEST (ImpedanceAnalysis, PlanAndSweepAtEachRate)
{
    struct Case { double rate; int sweep, target, reserved, fft; };
    // At each rate the sweep lasts 2 s, the target 2.3 s and the reserve adds 4096 samples to the
    // target. The FFT size is a power of two above twice the target: 220800 at 48 kHz gives
    // 262144, and 441600 at 96 kHz gives 524288.
    const Case cases[] = {
        { 48000.0, 96000, 110400, 114496, 262144 },
        { 44100.0, 88200, 101430, 105526, 262144 },
        { 96000.0, 192000, 220800, 224896, 524288 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto plan = planMeasurement (c.rate);
        EXPECT_EQ (plan.sweepSamples, c.sweep);
        EXPECT_EQ (plan.targetSamples, c.target);
        EXPECT_EQ (plan.reservedSamples, c.reserved);
        EXPECT_EQ (plan.fftSize, c.fft);
        // The timeout is in seconds and does not change with the rate. It leaves 1.7 s beyond the
        // 2.3 s capture.
        EXPECT_DOUBLE_EQ (captureTimeoutSeconds (c.rate), 4.0);

        const auto sweep = makeSweep (c.rate);
        ASSERT_EQ (static_cast<int> (sweep.size()), c.sweep);
        EXPECT_EQ (sweep[0], 0.0f);
        float peak = 0.0f;
        for (auto v : sweep)
            peak = std::max (peak, std::abs (v));
        EXPECT_NEAR (peak, 0.5f, 1.0e-3f);
    }
}

TEST (ImpedanceAnalysis, DividerOfTheCarReadsTheModel)
{
    struct Case { const char* name; rig::ImpedanceConfig z; double rate; double lowPct; };
    const Case cases[] = {
        { "8 Ohm resistor", driver (8.0, 0.0, 0.0, 0.0, 0.0), 48000.0, 0.5 },
        { "woofer", driver (3.2, 0.5, 45.0, 4.0, 0.5), 48000.0, 1.0 },
        { "woofer at 44.1 kHz", driver (3.2, 0.5, 45.0, 4.0, 0.5), 44100.0, 1.0 },
        { "woofer behind 47 Ohm", driver (3.2, 0.5, 45.0, 4.0, 0.5, 47.0), 48000.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rec = throughDivider (c.z, c.rate);
        // The analysis must be given the same resistor the model was built with, because a divider
        // yields only the ratio of the load to its reference. The 47 Ohm case shows that the value
        // is really used.
        const auto curve = analyse (rec.speaker, rec.reference, planMeasurement (c.rate).targetSamples, c.rate,
                                    static_cast<float> (c.z.refOhms));
        EXPECT_EQ (curve.fftSize, planMeasurement (c.rate).fftSize);
        ASSERT_GT (curve.freqs.size(), 100000u);
        EXPECT_GE (curve.freqs.front(), 20.0f);
        EXPECT_LE (curve.freqs.back(), 20000.0f);

        // Errors are kept apart at 10 kHz: magnitude has a looser limit above it, and phase is not
        // checked there at all.
        double worstLow = 0.0, worstHigh = 0.0, worstPhase = 0.0;
        for (size_t i = 0; i < curve.freqs.size(); ++i)
        {
            const auto z = rig::impedanceAt (c.z, static_cast<double> (curve.freqs[i]));
            const double pct = 100.0 * std::abs (static_cast<double> (curve.ohms[i]) / std::abs (z) - 1.0);
            (curve.freqs[i] <= 10000.0f ? worstLow : worstHigh) = std::max (curve.freqs[i] <= 10000.0f ? worstLow : worstHigh, pct);
            if (curve.freqs[i] <= 10000.0f)
                worstPhase = std::max (worstPhase, std::abs (static_cast<double> (curve.degrees[i]) - std::arg (z) * 180.0 / M_PI));
        }
        EXPECT_LT (worstLow, c.lowPct);
        EXPECT_LT (worstHigh, 2.5);
        EXPECT_LT (worstPhase, 0.5);
        std::cout << "[ figures  ] " << c.name << ": |Z| worst " << worstLow << " % to 10 kHz, " << worstHigh
                  << " % above; phase worst " << worstPhase << " deg to 10 kHz" << std::endl;

        // Cut at the sweep's length instead, the response to its last milliseconds is lost behind
        // the car's delay: the figure the whole capture avoids.
        const auto cut = analyse (rec.speaker, rec.reference, planMeasurement (c.rate).sweepSamples, c.rate,
                                  static_cast<float> (c.z.refOhms));
        // This figure is only printed. No expectation depends on it.
        double worstCut = 0.0;
        for (size_t i = 0; i < cut.freqs.size(); ++i)
            worstCut = std::max (worstCut, 100.0 * std::abs (static_cast<double> (cut.ohms[i])
                                                             / std::abs (rig::impedanceAt (c.z, static_cast<double> (cut.freqs[i]))) - 1.0));
        std::cout << "[ figures  ] " << c.name << " cut at the sweep's length: |Z| worst " << worstCut << " %" << std::endl;

        const auto summary = summarise (curve);
        EXPECT_TRUE (summary.valid);
        // A load without a resonance still gives a valid summary. Its absence shows as a negative
        // resonanceHz, not through the valid flag.
        if (c.z.resOhms() > 0.0)
            EXPECT_NEAR (summary.resonanceHz, 45.0f, 0.5f);
        else
            EXPECT_LT (summary.resonanceHz, 0.0f);
    }
}

TEST (ImpedanceAnalysis, ShortOrMissingCapturesGiveNoPoints)
{
    // One sample transforms at M = 2, whose only bin is Nyquist: nothing between 20 Hz and 20 kHz.
    EXPECT_TRUE (analyse ({ 0.1f }, { 0.1f }, 96000, 48000.0, 10.0f).ohms.empty());
    // One empty channel is enough to leave no points, and a summary of an empty curve is marked
    // invalid.
    EXPECT_TRUE (analyse ({}, { 0.1f }, 96000, 48000.0, 10.0f).ohms.empty());
    EXPECT_FALSE (summarise ({}).valid);

    // A silent reference keeps |Z| finite.
    const std::vector<float> speaker (4800, 0.25f), silent (4800, 0.0f);
    const auto curve = analyse (speaker, silent, 96000, 48000.0, 10.0f);
    // Without this check an empty curve would pass the loop below unseen. The 4800 samples are far
    // short of the 96000 asked for, yet they must still give points.
    ASSERT_FALSE (curve.ohms.empty());
    for (auto v : curve.ohms)
        ASSERT_TRUE (std::isfinite (v));
}

// The search on the log-frequency grid finds a woofer's resonance where the linear grid's ~200 Hz
// window cannot; where both apply (a 400 Hz driver) they agree.
TEST (ImpedanceAnalysis, ResonanceSearchOnTheLogGrid)
{
    // A negative expectHz means that no resonance may be reported. The linearFinds flag states
    // whether the linear search succeeds on the same curve.
    struct Case { const char* name; rig::ImpedanceConfig z; float expectHz; bool linearFinds; };
    // The last two loads do have a peak that must be refused. With Res = Re Qms / Qes, the 300 Hz
    // one rises by only 0.8 Ohm to about 8.8, under 1.15 x 8 = 9.2. The other, at 22 Hz, lies
    // below 25.2 Hz, where the first third-octave above 20 Hz ends.
    const Case cases[] = {
        { "woofer 45 Hz", driver (3.2, 0.5, 45.0, 4.0, 0.5), 45.0f, false },
        { "subwoofer 28 Hz", driver (3.6, 1.5, 28.0, 6.0, 0.4), 28.0f, false },
        { "midrange 400 Hz", driver (6.0, 0.1, 400.0, 3.0, 0.6), 400.0f, true },
        { "tweeter 1.2 kHz", driver (5.0, 0.03, 1200.0, 2.0, 1.0), 1200.0f, true },
        { "8 Ohm resistor", driver (8.0, 0.0, 0.0, 0.0, 0.0), -1.0f, false },
        { "inductive resistor", driver (6.0, 0.5, 0.0, 0.0, 0.0), -1.0f, false },
        { "peak under 1.15 Z_min", driver (8.0, 0.0, 300.0, 1.0, 10.0), -1.0f, false },
        { "peak in the first third-octave", driver (6.0, 0.0, 22.0, 5.0, 0.5), -1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The curve comes straight from the model, so noise and transform errors play no part and
        // only the searches are tested.
        const auto curve = modelCurve (c.z);
        const float found = findResonanceHz (curve.freqs, curve.ohms);
        const int linear = findResonanceIndexLinear (curve.ohms);

        // The 0.5 % tolerance is finer than the grid. Around 400 Hz the grid points are about
        // 397.4 and 403.2 Hz, both outside the allowed 2 Hz, so the search has to place the peak
        // between them.
        if (c.expectHz < 0.0f)
            EXPECT_LT (found, 0.0f);
        else
            EXPECT_NEAR (found, c.expectHz, 0.005f * c.expectHz);

        // Checked in both directions: the linear search must also fail where the table says it
        // does.
        EXPECT_EQ (linear >= 0, c.linearFinds);
        // EXPECT_EQ does not end the test, so the second condition keeps a -1 from being cast to a
        // huge index.
        if (c.linearFinds && linear >= 0)
        {
            // Within one bin (0.18 Hz) of the linear search's bin.
            EXPECT_NEAR (found, curve.freqs[static_cast<size_t> (linear)], 0.19f);
        }
    }

    // Degenerate lists.
    EXPECT_LT (findResonanceHz (std::vector<float> (15, 100.0f), std::vector<float> (15, 8.0f)), 0.0f);
    // The two searches report "none" differently: a negative frequency there, the index -1 here.
    EXPECT_EQ (findResonanceIndexLinear (std::vector<float> (15, 8.0f)), -1);
    auto grounded = modelCurve (driver (3.2, 0.5, 45.0, 4.0, 0.5));
    // Index 5000 is near 936 Hz, far from the 45 Hz peak, yet this single zero makes the log-grid
    // search give up a resonance it otherwise finds.
    grounded.ohms[5000] = 0.0f;
    EXPECT_LT (findResonanceHz (grounded.freqs, grounded.ohms), 0.0f);
    EXPECT_EQ (findResonanceIndexLinear (grounded.ohms), -1);

    // Two equal peaks: the lower one wins.
    std::vector<float> twin (1000, 5.0f);
    twin[300] = twin[700] = 20.0f;
    EXPECT_EQ (findResonanceIndexLinear (twin), 300);

    // The grid: 1/48 octave from 20 Hz, 479 points up to 20 kHz.
    const auto grid = resampleLog (grounded.freqs, modelCurve (driver (8.0, 0.0, 0.0, 0.0, 0.0)).ohms);
    // 1000:1 spans 9.97 octaves, or 478.4 steps of 1/48, so 478 whole steps and the starting point
    // fit. The last point is near 19.9 kHz; one more would pass 20 kHz.
    ASSERT_EQ (grid.freqs.size(), 479u);
    EXPECT_DOUBLE_EQ (grid.freqs.front(), 20.0);
    EXPECT_NEAR (grid.freqs.back(), 20.0 * std::pow (2.0, 478.0 / 48.0), 1.0e-9);
    // This includes the first grid point: 20 Hz lies just below the curve's first bin at 20.14 Hz
    // and must still read 8 Ohm.
    for (auto v : grid.ohms)
        ASSERT_NEAR (v, 8.0, 1.0e-5);
}

TEST (ImpedanceAnalysis, AxisTopAndTexts)
{
    struct Case { std::vector<float> ohms; float top; };
    // The top is 1.1 times the largest value but at least 32: 40 gives 44, 20 gives 22 and is
    // raised to 32, and 29.1 gives 32.01, just past the minimum. An empty list also gets 32.
    const Case cases[] = { { { 3.0f, 40.0f }, 44.0f }, { { 20.0f }, 32.0f }, { {}, 32.0f }, { { 29.1f, 3.0f }, 32.01f } };
    for (const auto& c : cases)
        EXPECT_NEAR (autoTopOhms (c.ohms), c.top, 1.0e-4f);

    EXPECT_EQ (refLabelText (10.0f), u8 ("기준 저항: 10.0 Ω"));
    EXPECT_EQ (refLabelText (4.7f), u8 ("기준 저항: 4.7 Ω"));
    // The initialiser holds the minimum first, then the resonance. Fs loses a zero decimal (45.04
    // reads 45) while the impedance keeps one; 3.25 below is a tie that rounds up to 3.3.
    EXPECT_EQ (resultText ({ 3.2345f, 45.04f, true }), u8 ("Fs = 45 Hz  |  최소 임피던스 3.2 Ω"));
    EXPECT_EQ (resultText ({ 3.25f, 31.56f, true }), u8 ("Fs = 31.6 Hz  |  최소 임피던스 3.3 Ω"));
    EXPECT_EQ (resultText ({ 8.0f, -1.0f, true }), u8 ("Fs: 측정 범위 안에 공진 없음  |  최소 임피던스 8.0 Ω"));
    EXPECT_EQ (needTwoInputsText(), u8 ("입력 2채널 필요: 입력 1 = 스피커, 입력 2 = 기준 저항 양단"));
    EXPECT_EQ (noReferenceText(), u8 ("기준 채널이 없어 임피던스를 계산할 수 없습니다"));
}
