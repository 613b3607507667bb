#include "distortion/readings/AcousticsAnalysis.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Acoustics
{
    Config configFor (int fftBoxId, int irBoxId, double sampleRate)
    {
        Config c;
        c.fftOrder = fftBoxId + fftOrderOffset;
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

    std::vector<float> decayCurveToNoiseFloor (const std::vector<float>& tail, int usable, double sampleRate)
    {
        std::vector<float> curve;
        std::vector<double> energy;
        decayCurveToNoiseFloor (tail, usable, sampleRate, curve, energy);
        return curve;
    }

    void decayCurveToNoiseFloor (const std::vector<float>& tail, int usable, double sampleRate,
                                 std::vector<float>& curve, std::vector<double>& energy)
    {
        const int n = static_cast<int> (tail.size());
        const auto whole = [&] { curve = schroederDecayCurve (tail.data(), n); };
        const int span = std::clamp (usable, 0, n);
        const int block = static_cast<int> (std::lround (0.01 * std::max (sampleRate, 0.0)));
        if (block < 1 || span / block < 8)
        {
            whole();
            return;
        }

        const auto power = [&] (int from, int to)
        {
            auto sum = 0.0;
            for (int i = from; i < to; ++i)
                sum += static_cast<double> (tail[static_cast<size_t> (i)]) * static_cast<double> (tail[static_cast<size_t> (i)]);
            return sum / static_cast<double> (std::max (to - from, 1));
        };

        const double floor = power (span - std::max (span / 10, 1), span);
        const int blocks = span / block;
        std::vector<double> envelopeDb (static_cast<size_t> (blocks));
        for (int b = 0; b < blocks; ++b)
            envelopeDb[static_cast<size_t> (b)] = 10.0 * std::log10 (power (b * block, (b + 1) * block) + 1e-300);

        const double floorDb = 10.0 * std::log10 (floor + 1e-300);
        if (! (floor > 0.0) || envelopeDb.front() < floorDb + 20.0)
        {
            whole();
            return;
        }

        // The line is fitted from the first block 5 dB under the first (the direct sound and the
        // earliest reflections would steepen it) to the last before the envelope first comes within
        // 10 dB of the floor (nearer to it, the floor's own power lifts the blocks).
        int first = 0;
        while (first < blocks && envelopeDb[static_cast<size_t> (first)] > envelopeDb.front() - 5.0)
            ++first;
        int fitted = first;
        while (fitted < blocks && envelopeDb[static_cast<size_t> (fitted)] > floorDb + 10.0)
            ++fitted;
        if (fitted - first < 3)
        {
            whole();
            return;
        }

        double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
        for (int b = first; b < fitted; ++b)
        {
            const double t = (b + 0.5) * block;
            const double y = envelopeDb[static_cast<size_t> (b)];
            st += t;
            sy += y;
            stt += t * t;
            sty += t * y;
        }
        const double m = static_cast<double> (fitted - first);
        const double slope = (m * sty - st * sy) / (m * stt - st * st);   // dB per sample
        if (! (slope < 0.0))
        {
            whole();
            return;
        }

        const double intercept = (sy - slope * st) / m;
        const int cut = std::clamp (static_cast<int> (std::lround ((floorDb - intercept) / slope)), fitted * block, span);

        // Energy of the line after sample i >= cut: floor x 10^(slope (i - cut) / 10) per sample,
        // summed to infinity as an integral.
        const double perSampleDecay = -slope * std::log (10.0) / 10.0;
        const auto lineEnergy = [&] (int i) { return floor * std::exp (-perSampleDecay * (i - cut)) / perSampleDecay; };

        energy.resize (tail.size());
        auto remaining = lineEnergy (cut);
        auto held = remaining;
        for (int i = n; i-- > 0;)
        {
            if (i >= cut)
                energy[static_cast<size_t> (i)] = lineEnergy (i);
            else
            {
                // The floor's power is in every sample before the cut too; taken out, it does not
                // lift the curve near the cut. Noise can make a stretch fall short of the floor, so
                // the curve is held from rising there.
                remaining += static_cast<double> (tail[static_cast<size_t> (i)]) * static_cast<double> (tail[static_cast<size_t> (i)]) - floor;
                held = std::max (remaining, held);
                energy[static_cast<size_t> (i)] = held;
            }
        }

        const double total = energy.front();
        curve.resize (tail.size());
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = static_cast<float> (10.0 * std::log10 (energy[i] / total + 1e-30));
    }

    Decay analyseDecay (const TransferResult& result, float irPostMs)
    {
        Decay d;
        std::vector<double> energy;
        analyseDecay (result, irPostMs, d, energy);
        return d;
    }

    void analyseDecay (const TransferResult& result, float irPostMs, Decay& d, std::vector<double>& energy)
    {
        d.analysed = false;
        d.tail.clear();
        d.curve.clear();
        d.usable = 0;
        d.sampleRate = 48000.0;
        d.edt = d.t20 = d.t30 = {};
        d.clarity = {};

        const auto& ir = result.impulseResponse;
        if (! result.valid || ir.empty())
            return;

        const int n = static_cast<int> (ir.size());
        const int peak = std::clamp (static_cast<int> (result.irPeakIndex), 0, n - 1);
        const int tail = n - peak;
        if (tail < 16)
            return;

        const double fs = result.sampleRate;
        // The analyser fades the last quarter of its window out; that part would bend the decay.
        const int windowSamples = static_cast<int> (std::trunc (static_cast<double> (irPostMs) * fs / 1000.0));
        d.usable = std::clamp (tail - std::min (n / 4, windowSamples / 4), 0, tail);
        d.sampleRate = fs;
        d.tail.assign (ir.begin() + peak, ir.end());
        decayCurveToNoiseFloor (d.tail, d.usable, fs, d.curve, energy);
        d.edt = fitDecayRate (d.curve, fs, 0.0f, -10.0f, d.usable);
        d.t20 = fitDecayRate (d.curve, fs, -5.0f, -25.0f, d.usable);
        d.t30 = fitDecayRate (d.curve, fs, -5.0f, -35.0f, d.usable);
        d.clarity = earlyLateEnergyRatios (d.tail.data(), tail, fs);
        d.analysed = true;
    }

    StiResult stiOfTail (const std::vector<float>& tail, double sampleRate)
    {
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

    StiAndBands stiAndBandsOfTail (const std::vector<float>& tail, double sampleRate, int usable)
    {
        return { stiOfTail (tail, sampleRate), bandsOfTail (tail, sampleRate, usable) };
    }

    void applyStiAndBands (State& state, StiAndBands computed)
    {
        state.sti = computed.sti.sti;
        state.rating = computed.sti.rating;
        state.bands = std::move (computed.bands);
        state.result.bandCentres.clear();
        state.result.bandT20Ms.clear();
        for (const auto& b : state.bands)
        {
            state.result.bandCentres.push_back (b.centreHz);
            state.result.bandT20Ms.push_back (b.t20Valid ? b.t20Ms : 0.0f);
        }
        state.result.sti = state.sti;
    }

    namespace
    {
        // The rest of a tick once its decay is analysed.
        void finishTick (State& state, Tick& tick, StiStep step)
        {
            const auto& d = tick.decay;
            if (! d.analysed)
                return;

            if (++state.updateCounter >= ticksPerSti)
            {
                state.updateCounter = 0;
                if (step == StiStep::deferred)
                {
                    tick.stiAndBandsDue = true;
                }
                else
                {
                    applyStiAndBands (state, stiAndBandsOfTail (d.tail, d.sampleRate, d.usable));
                    tick.stiAndBandsComputed = true;
                }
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
            r.sti = state.sti;
        }
    }

    Tick update (State& state, const TransferResult& result, float irPostMs, StiStep step)
    {
        Tick tick;
        tick.decay = analyseDecay (result, irPostMs);
        finishTick (state, tick, step);
        return tick;
    }

    Tick update (State& state, const TransferResult& result, float irPostMs, StiStep step, Workspace& workspace)
    {
        Tick tick;
        analyseDecay (result, irPostMs, workspace.decay, workspace.energy);
        tick.decay = std::move (workspace.decay);
        finishTick (state, tick, step);
        return tick;
    }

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

    juce::String bandName (float centreHz)
    {
        if (centreHz < 1000.0f)
            return juce::String (static_cast<int> (centreHz));

        return juce::String (static_cast<int> (centreHz / 1000.0f)) + "k";
    }
}
