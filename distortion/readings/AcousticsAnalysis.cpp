#include "distortion/readings/AcousticsAnalysis.h"

#include "core/LevelText.h"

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

    std::vector<float> decayCurveToNoiseFloor (const std::vector<float>& tail, int usable, double sampleRate, FrameLag frame)
    {
        std::vector<float> curve;
        std::vector<double> energy;
        decayCurveToNoiseFloor (tail, usable, sampleRate, curve, energy, frame);
        return curve;
    }

    double FrameLag::floorGain (int i) const
    {
        if (frame <= 0)
            return 1.0;
        const double g = hannLagGain (peakLag + i, frame);
        return 1.0 / (g * g);
    }

    void decayCurveToNoiseFloor (const std::vector<float>& tail, int usable, double sampleRate,
                                 std::vector<float>& curve, std::vector<double>& energy, FrameLag frame)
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

        const auto square = [&] (int i) { return static_cast<double> (tail[static_cast<size_t> (i)]) * static_cast<double> (tail[static_cast<size_t> (i)]); };
        const auto power = [&] (int from, int to)
        {
            auto sum = 0.0;
            for (int i = from; i < to; ++i)
                sum += square (i);
            return sum / static_cast<double> (std::max (to - from, 1));
        };

        // The estimate's noise is steady before the frame window's decay is divided out; after it,
        // it rises as that decay falls. The floor is measured where it is steady.
        const int tenthFrom = span - std::max (span / 10, 1);
        auto floor = 0.0;
        for (int i = tenthFrom; i < span; ++i)
            floor += square (i) / frame.floorGain (i);
        floor /= static_cast<double> (span - tenthFrom);
        const auto floorDbAt = [&] (double i) { return 10.0 * std::log10 (floor * frame.floorGain (static_cast<int> (i)) + 1e-300); };

        const int blocks = span / block;
        std::vector<double> envelopeDb (static_cast<size_t> (blocks));
        for (int b = 0; b < blocks; ++b)
            envelopeDb[static_cast<size_t> (b)] = 10.0 * std::log10 (power (b * block, (b + 1) * block) + 1e-300);

        if (! (floor > 0.0) || envelopeDb.front() < floorDbAt (0.0) + 20.0)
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
        while (fitted < blocks && envelopeDb[static_cast<size_t> (fitted)] > floorDbAt ((fitted + 0.5) * block) + 10.0)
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
        const auto lineDb = [&] (double i) { return intercept + slope * i; };

        // A clean decay's last tenth is only its own faint end, on the line, not a floor above it:
        // taking it for noise would subtract the decay from itself and shorten every time. What the
        // line holds there is taken out of the floor, and noise is there only where what is left
        // is at least as strong as the line's own part.
        auto lineInTenth = 0.0;
        for (int i = tenthFrom; i < span; ++i)
            lineInTenth += std::pow (10.0, lineDb (i) / 10.0) / frame.floorGain (i);
        lineInTenth /= static_cast<double> (span - tenthFrom);
        if (floor - lineInTenth < lineInTenth)
        {
            whole();
            return;
        }
        floor -= lineInTenth;

        // The cut is where the falling line meets the floor (flat, or rising with the frame
        // window's decay divided out).
        int low = fitted * block, high = span;
        if (lineDb (low) <= floorDbAt (low))
            high = low;
        while (high - low > 1)
        {
            const int mid = low + (high - low) / 2;
            (lineDb (mid) > floorDbAt (mid) ? low : high) = mid;
        }
        const int cut = high;
        const double floorAtCut = floor * frame.floorGain (cut);

        // Energy of the line after sample i >= cut: the floor's power at the cut falling by the
        // line's slope, summed to infinity as an integral.
        const double perSampleDecay = -slope * std::log (10.0) / 10.0;
        const auto lineEnergy = [&] (int i) { return floorAtCut * std::exp (-perSampleDecay * (i - cut)) / perSampleDecay; };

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
                remaining += square (i) - floor * frame.floorGain (i);
                held = std::max (remaining, held);
                energy[static_cast<size_t> (i)] = held;
            }
        }

        const double total = energy.front();
        curve.resize (tail.size());
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = static_cast<float> (10.0 * std::log10 (energy[i] / total + 1e-30));
    }

    ClarityMetrics clarityOfDecayCurve (const std::vector<float>& curve, double sampleRate)
    {
        ClarityMetrics m;
        const auto n = curve.size();
        if (n == 0 || ! (sampleRate > 0.0))
            return m;

        // ln 10 / 10: the natural exponential is the cheaper one, once per sample of the curve.
        constexpr double nepersPerDbOfPower = 0.23025850929940456840;
        const auto remaining = [&] (std::size_t i) { return i < n ? std::exp (nepersPerDbOfPower * static_cast<double> (curve[i])) : 0.0; };
        const auto splitAt = [&] (double seconds)
        {
            return static_cast<std::size_t> (std::clamp (std::trunc (seconds * sampleRate), 0.0, static_cast<double> (n)));
        };
        const double whole = remaining (0);
        const double late50 = remaining (splitAt (0.05));
        const double late80 = remaining (splitAt (0.08));
        auto lagSum = 0.0;
        for (std::size_t i = 1; i < n; ++i)
            lagSum += remaining (i);

        // The same guards as earlyLateEnergyRatios: all early energy reads as a very large ratio.
        m.c50Db = static_cast<float> (10.0 * std::log10 ((whole - late50 + 1e-30) / (late50 + 1e-30)));
        m.c80Db = static_cast<float> (10.0 * std::log10 ((whole - late80 + 1e-30) / (late80 + 1e-30)));
        m.d50Pct = static_cast<float> ((whole - late50) * 100.0 / (whole + 1e-30));
        m.tsMs = static_cast<float> (lagSum * 1000.0 / sampleRate / (whole + 1e-30));
        return m;
    }

    double hannLagGain (double lag, int frame)
    {
        if (frame <= 0)
            return 1.0;
        const double u = std::clamp (std::abs (lag) / static_cast<double> (frame), 0.0, 1.0);
        const double pi = 3.14159265358979323846;
        return (1.0 - u) * (2.0 + std::cos (2.0 * pi * u)) / 3.0 + std::sin (2.0 * pi * u) / (2.0 * pi);
    }

    FrameLag frameLagOf (const TransferResult& result)
    {
        // The frame is what the spectra were taken over; without them it is not known.
        if (result.magnitudeDb.size() < 2)
            return {};
        return { 2 * (static_cast<int> (result.magnitudeDb.size()) - 1),
                 static_cast<double> (result.peakMs) * result.sampleRate / 1000.0 };
    }

    int withoutFrameWindow (std::vector<float>& tail, FrameLag frame)
    {
        const int count = static_cast<int> (tail.size());
        if (frame.frame <= 0)
            return count;

        for (int i = 0; i < count; ++i)
        {
            const double gain = hannLagGain (frame.peakLag + i, frame.frame);
            if (gain < minLagGain)
                return i;
            tail[static_cast<size_t> (i)] = static_cast<float> (static_cast<double> (tail[static_cast<size_t> (i)]) / gain);
        }
        return count;
    }

    bool windowHolds (const Decay& d, double fallDb)
    {
        const DecayFit& rate = d.t20.valid ? d.t20 : d.edt;
        if (! rate.valid)
            return true;
        const double usableMs = d.usable * 1000.0 / d.sampleRate;
        const double frameMs = d.frame > 0 ? d.frame * 1000.0 / d.sampleRate : 0.0;
        return static_cast<double> (rate.rtMs) * fallDb / 60.0 <= usableMs
            && (d.frame <= 0 || static_cast<double> (rate.rtMs) <= longestDecayPerFrame * frameMs);
    }

    double longestHeldDecayMs (const Decay& d, double fallDb)
    {
        const double usableMs = d.usable * 1000.0 / d.sampleRate;
        const double byWindow = usableMs * 60.0 / fallDb;
        const double frameMs = d.frame > 0 ? d.frame * 1000.0 / d.sampleRate : 0.0;
        return d.frame > 0 ? std::min (byWindow, longestDecayPerFrame * frameMs) : byWindow;
    }

    juce::String hintText (const State& state)
    {
        return state.decayLongerThanWindow || state.windowOutgrown ? juce::String::fromUTF8 ("잔향이 창보다 깁니다 — 창 길이를 늘리세요")
                                           : juce::String::fromUTF8 ("핑크노이즈로 긴 임펄스 응답을 잡는 데 몇 초 걸립니다. 감쇠·STI 값은 조금씩 안정됩니다.");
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
        d.decaying.clear();
        d.curve.clear();
        d.usable = 0;
        d.frame = 0;
        d.longerThanWindow = false;
        d.outgrown = false;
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
        // Only the decay times are read from the tail with the window's decay taken out: the
        // bands and the STI read the plain tail as before, and keep its steady floor steady.
        const auto frame = frameLagOf (result);
        d.frame = frame.frame;
        d.decaying.assign (d.tail.begin(), d.tail.end());
        d.usable = std::min (d.usable, withoutFrameWindow (d.decaying, frame));
        decayCurveToNoiseFloor (d.decaying, d.usable, fs, d.curve, energy, frame);
        d.edt = fitDecayRate (d.curve, fs, 0.0f, -10.0f, d.usable);
        d.t20 = fitDecayRate (d.curve, fs, -5.0f, -25.0f, d.usable);
        d.t30 = fitDecayRate (d.curve, fs, -5.0f, -35.0f, d.usable);
        // The energy ratios too are read from the decay with the frame window's decay taken out
        // (left in, it takes more from the late energy than from the early, and raised C50 by 0.3
        // to 0.5 dB on a 0.5 s room) and the estimate's floor left out (integrated, a floor 60 dB
        // down took 0.3 dB off the C50 of a 0.15 s decay).
        d.clarity = clarityOfDecayCurve (d.curve, fs);
        const bool holdsT20 = windowHolds (d, t20FallDb);
        const bool holdsT30 = windowHolds (d, t30FallDb);
        d.t20.valid = d.t20.valid && holdsT20;
        d.t30.valid = d.t30.valid && holdsT30;
        d.longerThanWindow = ! (holdsT20 && holdsT30);
        d.outgrown = ! holdsT20;
        if (d.outgrown)
        {
            d.edt.valid = false;
            d.clarity = {};
        }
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

    namespace
    {
        void withdrawStiAndBands (State& state)
        {
            state.sti = 0.0f;
            state.rating = "N/A";
            for (auto& b : state.bands)
            {
                b.t20Ms = b.t30Ms = 0.0f;
                b.t20Valid = b.t30Valid = false;
            }
            std::fill (state.result.bandT20Ms.begin(), state.result.bandT20Ms.end(), 0.0f);
            state.result.sti = 0.0f;
        }
    }

    void applyStiAndBands (State& state, StiAndBands computed)
    {
        if (state.windowOutgrown)
            return;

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

            state.windowOutgrown = d.outgrown;
            if (d.outgrown)
                withdrawStiAndBands (state);

            if (++state.updateCounter >= ticksPerSti)
            {
                state.updateCounter = 0;
                if (d.outgrown)
                {
                    // Nothing to compute: they would be read from the window the decay outgrew.
                }
                else if (step == StiStep::deferred)
                {
                    tick.stiAndBandsDue = true;
                }
                else
                {
                    applyStiAndBands (state, stiAndBandsOfTail (d.tail, d.sampleRate, d.usable));
                    tick.stiAndBandsComputed = true;
                }
            }

            state.decayLongerThanWindow = d.longerThanWindow;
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
            r.windowOutgrown = d.outgrown;
            r.t20AboveMs = d.outgrown ? static_cast<float> (longestHeldDecayMs (d, t20FallDb)) : 0.0f;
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
            return juce::String (name) + (ms > 0.0f ? LevelText::fixed (static_cast<double> (ms) / 1000.0, 2) + " s" : juce::String ("--"));
        };
        // C50 to Ts have no value that means "not read": the record's mark says so.
        const bool clarity = r.clarityRead();
        const auto read = [clarity] (const char* name, const juce::String& value)
        {
            return juce::String (name) + (clarity ? value : juce::String ("--"));
        };
        const bool stiRead = state.rating != "N/A";

        return { seconds ("EDT: ", r.edtMs),
                 seconds ("T20: ", r.t20Ms),
                 seconds ("T30: ", r.t30Ms),
                 read ("C50: ", LevelText::oneDecimal (static_cast<double> (r.c50Db)) + " dB"),
                 read ("C80: ", LevelText::oneDecimal (static_cast<double> (r.c80Db)) + " dB"),
                 read ("D50: ", juce::String (juce::roundToInt (r.d50Pct)) + " %"),
                 read ("Ts: ", LevelText::oneDecimal (static_cast<double> (r.tsMs)) + " ms"),
                 juce::String::fromUTF8 ("STI (근사): ")
                     + (stiRead ? LevelText::fixed (static_cast<double> (state.sti), 2) + " - " + juce::String (state.rating) : juce::String ("--")) };
    }

    std::array<juce::String, 8> initialLabelTexts()
    {
        return { "EDT: --", "T20: --", "T30: --", "C50: --", "C80: --", "D50: --", "Ts: --",
                 juce::String::fromUTF8 ("STI (근사): --") };
    }

    juce::String bandName (float centreHz)
    {
        return LevelText::hertzShort (static_cast<double> (centreHz));
    }
}
