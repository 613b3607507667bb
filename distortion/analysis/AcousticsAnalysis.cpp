/*
 * Turns a measured impulse response into room acoustics figures and their label texts. configFor()
 * and apply() set up the analyser; on each tick update() runs analyseDecay() on its result,
 * refreshes the speech index and the bands on some ticks only, and gathers everything in the State
 * that labelTexts() reads. What was computed on an earlier tick stays in the State until it is
 * replaced.
 */
#include "distortion/analysis/AcousticsAnalysis.h"

#include <algorithm>
#include <cmath>

namespace acoustics
{
    // The response length is cut to what the FFT frame can hold. Order 15 at 48 kHz is a frame of
    // 682.7 ms, so the limit is 682.7 * 0.85 - 20 = 560.3 ms: a choice of 1000 ms would become
    // 560.3, one of 100 ms would stay. The outer maximum keeps at least 50 ms, or the limit where
    // that is shorter.
    Config configFor (int fftBoxId, int irBoxId, double sampleRate)
    {
        Config c;
        c.fftOrder = fftBoxId + fftOrderOffset;
        // The clamp keeps the index in the table, also for ID 0, which a ComboBox gives when
        // nothing is selected.
        const auto lengthMs = static_cast<double> (irLengthsMs[static_cast<size_t> (std::clamp (irBoxId, 1, 6) - 1)]);
        const double frameMs = std::ldexp (1.0, c.fftOrder) * 1000.0 / std::max (sampleRate, 1.0);
        const double limit = std::max (20.0, frameMs * 0.85 - 20.0);
        c.irPostMs = static_cast<float> (std::max (std::min (lengthMs, limit), std::min (limit, 50.0)));
        return c;
    }

    void apply (const Config& c, TransferAnalyser& analyser)
    {
        analyser.fftOrder = c.fftOrder;
        analyser.averaging = c.averaging;
        analyser.minFrames = c.minFrames;
        analyser.irPreMs = c.irPreMs;
        analyser.irPostMs = c.irPostMs;
        analyser.windowType = c.windowType;
    }

    // Reads the decay from the peak onwards. An invalid result, an empty response or fewer than 16
    // samples after the peak returns early, before analysed is set, and update() goes by that
    // flag.
    Decay analyseDecay (const TransferResult& result, float irPostMs)
    {
        Decay d;
        const auto& ir = result.impulseResponse;
        if (! result.valid || ir.empty())
            return d;

        const int n = static_cast<int> (ir.size());
        const int peak = std::clamp (static_cast<int> (result.irPeakIndex), 0, n - 1);
        const int tail = n - peak;
        if (tail < 16)
            return d;

        const double fs = result.sampleRate;
        // The analyser fades the last quarter of its window out; that part would bend the decay.
        const int windowSamples = static_cast<int> (std::trunc (static_cast<double> (irPostMs) * fs / 1000.0));
        // With a 400 ms window at 48 kHz, windowSamples is 19200 and a quarter is 4800; for a
        // response of 20000 samples n / 4 is 5000, so 4800 are left out at the end.
        d.usable = std::clamp (tail - std::min (n / 4, windowSamples / 4), 0, tail);
        d.sampleRate = fs;
        d.tail.assign (ir.begin() + peak, ir.end());
        // The curve covers the whole tail, while the three fits below are told to stop at usable.
        d.curve = schroederDecayCurve (d.tail.data(), tail);
        d.edt = fitDecayRate (d.curve, fs, 0.0f, -10.0f, d.usable);
        d.t20 = fitDecayRate (d.curve, fs, -5.0f, -25.0f, d.usable);
        d.t30 = fitDecayRate (d.curve, fs, -5.0f, -35.0f, d.usable);
        d.clarity = earlyLateEnergyRatios (d.tail.data(), tail, fs);
        d.analysed = true;
        return d;
    }

    StiResult stiOfTail (const std::vector<float>& tail, double sampleRate)
    {
        // Written as a negated comparison so that a rate that is not a number is refused along
        // with zero and negative ones.
        if (tail.size() < 64 || ! (sampleRate > 0.0))
            return {};

        return computeSti (tail.data(), static_cast<int> (tail.size()), sampleRate);
    }

    std::vector<BandDecay> bandsOfTail (const std::vector<float>& tail, double sampleRate, int usable)
    {
        if (tail.size() < 32 || ! (sampleRate > 0.0))
            return {};

        return octaveBandDecayTimes (tail.data(), static_cast<int> (tail.size()), sampleRate, usable);
    }

    // A tick without an analysed decay leaves the state as it was, the counter included, so the
    // last good figures stay.
    Tick update (State& state, const TransferResult& result, float irPostMs)
    {
        Tick tick;
        tick.decay = analyseDecay (result, irPostMs);
        const auto& d = tick.decay;
        if (! d.analysed)
            return tick;

        // Counts analysed ticks only. The index and the bands are computed on every ticksPerSti-th
        // one and keep their values in between.
        if (++state.updateCounter >= ticksPerSti)
        {
            state.updateCounter = 0;
            const auto sti = stiOfTail (d.tail, d.sampleRate);
            state.sti = sti.sti;
            state.rating = sti.rating;
            state.bands = bandsOfTail (d.tail, d.sampleRate, d.usable);
            state.result.bandCentres.clear();
            state.result.bandT20Ms.clear();
            for (const auto& b : state.bands)
            {
                state.result.bandCentres.push_back (b.centreHz);
                // A band without a valid fit still gets an entry, so both lists keep the same
                // length and the same order.
                state.result.bandT20Ms.push_back (b.t20Valid ? b.t20Ms : 0.0f);
            }
            tick.stiAndBandsComputed = true;
        }

        auto& r = state.result;
        r.valid = true;
        r.edtMs = d.edt.valid ? d.edt.rtMs : 0.0f;
        r.t20Ms = d.t20.valid ? d.t20.rtMs : 0.0f;
        r.t30Ms = d.t30.valid ? d.t30.rtMs : 0.0f;
        r.c50Db = d.clarity.c50Db;
        r.c80Db = d.clarity.c80Db;
        r.d50Pct = d.clarity.d50Pct;
        r.tsMs = d.clarity.tsMs;
        // Taken from the state, so it can be the value of an earlier tick, unlike the decay
        // figures above it.
        r.sti = state.sti;
        return tick;
    }

    // The order of the eight texts must match initialLabelTexts(), which fills the same places
    // before a result. A T20 of 450 ms reads "T20: 0.45 s".
    std::array<juce::String, 8> labelTexts (const State& state)
    {
        const auto& r = state.result;
        // A failed fit is stored as 0; a fitted time is always positive.
        const auto seconds = [] (const char* name, float ms)
        {
            return juce::String (name) + (ms > 0.0f ? juce::String (ms / 1000.0f, 2) + " s" : juce::String ("--"));
        };

        return { seconds ("EDT: ", r.edtMs),
                 seconds ("T20: ", r.t20Ms),
                 seconds ("T30: ", r.t30Ms),
                 "C50: " + juce::String (r.c50Db, 1) + " dB",
                 "C80: " + juce::String (r.c80Db, 1) + " dB",
                 "D50: " + juce::String (juce::roundToInt (r.d50Pct)) + " %",
                 "Ts: " + juce::String (r.tsMs, 1) + " ms",
                 juce::String::fromUTF8 ("STI (근사): ") + juce::String (state.sti, 2) + " - " + juce::String (state.rating) };
    }

    std::array<juce::String, 8> initialLabelTexts()
    {
        return { "EDT: --", "T20: --", "T30: --", "C50: --", "C80: --", "D50: --", "Ts: --",
                 juce::String::fromUTF8 ("STI (근사): --") };
    }

    // 500 gives "500" and 2000 gives "2k". The fraction is cut off, not rounded, so 31.5 gives
    // "31".
    juce::String bandName (float centreHz)
    {
        if (centreHz < 1000.0f)
            return juce::String (static_cast<int> (centreHz));

        return juce::String (static_cast<int> (centreHz / 1000.0f)) + "k";
    }
}
