/*
 * Predicts how two measured channels add up around their crossover and searches for the delay and
 * polarity of the second that make the sum strongest. Both recompute and autoAlign check the
 * selection, put the two records on a common frequency grid at their relative levels, and find the
 * band where both are strong. recompute draws the curves and rates the settings it is given, while
 * autoAlign tries a whole range of settings. Both measure gain against the same baseline, no delay
 * and no inversion, so their figures can be compared. No state is kept between calls.
 */
#include "timealign/sweep/XoverAlignAnalysis.h"

#include "core/LevelText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace XoverAlignAnalysis
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;
        // Stands for a band with nothing to average. Real results are means of magnitudes and so
        // never negative, which keeps this value below them all in a comparison.
        constexpr float noBandSum = -1.0e9f;

        juce::String twoDecimals (float value)
        {
            return LevelText::fixed (value, 2, LevelText::NegativeZero::keepMinus);
        }

        juce::String oneDecimal (float value)
        {
            return LevelText::fixed (value, 1, LevelText::NegativeZero::keepMinus);
        }

        float levelDb (double magnitude)
        {
            return static_cast<float> (20.0 * std::log10 (magnitude + 1.0e-9));
        }

        // The small term on both sides avoids a division by zero and the logarithm of zero; two
        // silent levels give 0 dB. Both arguments are linear magnitudes, so doubling one is about
        // +6 dB.
        float gainDb (float level, float reference)
        {
            return static_cast<float> (20.0 * std::log10 ((static_cast<double> (level) + 1.0e-9)
                                                          / (static_cast<double> (reference) + 1.0e-9)));
        }

        // The id is a position in the list counted from 1, not the record's own id field. There is
        // no range check, so validSelection must have accepted the id first.
        const Measured& record (const std::vector<Measured>& records, int id)
        {
            return records[static_cast<size_t> (id - 1)];
        }

        // Both selected records on the grid, at their relative levels where known.
        struct Pair
        {
            Curve a, b;
            LevelOffsets offsets;

            bool usable() const { return ! a.empty() && ! b.empty(); }
        };

        Pair curvesOf (const Measured& a, const Measured& b)
        {
            Pair pair;
            // The offsets need both records, so they are worked out before either curve is built.
            pair.offsets = levelOffsets (a, b);
            pair.a = makeCurve (a, pair.offsets.a);
            pair.b = makeCurve (b, pair.offsets.b);
            return pair;
        }
    }

    std::vector<Measured> fromResults (const std::vector<Session::Measurement>& results)
    {
        std::vector<Measured> records;
        records.reserve (results.size());

        // The values are matched to the fields of Measured by position, so the order here must
        // follow the order of its declaration.
        for (const auto& m : results)
            records.push_back ({ m.id, m.name, m.colour, m.magDb, m.phaseDeg, m.sampleRate, m.delayMs, m.levelDb });

        return records;
    }

    //==============================================================================================
    float gridFrequency (int index)
    {
        return 20.0f * std::pow (1000.0f, static_cast<float> (index) / static_cast<float> (gridPoints - 1));
    }

    Curve makeCurve (const Measured& record, float offsetDb)
    {
        Curve curve;
        const auto n = std::min (record.magDb.size(), record.phaseDeg.size());

        // An empty curve is the sign of failure, which Pair::usable turns into an early return in
        // the callers.
        if (n < 4)
            return curve;

        const auto last = static_cast<long long> (n - 1);
        // The bins are taken to run evenly from 0 Hz to half the sample rate, with the last one
        // exactly there. For 4097 bins at 48 kHz the spacing is 5.86 Hz, so 1000 Hz falls at 170.7
        // and reads bin 171.
        const double binHz = record.sampleRate * 0.5 / static_cast<double> (std::max<long long> (last, 1));

        curve.freqHz.reserve (gridPoints);
        curve.mag.reserve (gridPoints);
        curve.phaseRad.reserve (gridPoints);

        for (int i = 0; i < gridPoints; ++i)
        {
            const float f = gridFrequency (i);
            // The nearest bin is read without interpolation. The limits skip the DC bin and make
            // grid frequencies above half the sample rate repeat the last one.
            const auto k = static_cast<size_t> (std::clamp (std::llround (static_cast<double> (f) / binHz), 1LL, last));

            curve.freqHz.push_back (f);
            curve.mag.push_back (std::pow (10.0f, (record.magDb[k] + offsetDb) / 20.0f));
            curve.phaseRad.push_back (static_cast<float> (static_cast<double> (record.phaseDeg[k]) * pi / 180.0));
        }

        return curve;
    }

    LevelOffsets levelOffsets (const Measured& a, const Measured& b)
    {
        if (! a.levelDb.has_value() || ! b.levelDb.has_value())
            return {};

        // The louder channel stays as it is and the other is lowered, so neither offset is above
        // zero. Levels of -12 and -18 dB give offsets of 0 and -6 dB.
        const auto louder = std::max (*a.levelDb, *b.levelDb);
        return { true, *a.levelDb - louder, *b.levelDb - louder };
    }

    Band findOverlapBand (const Curve& a, const Curve& b)
    {
        if (a.empty() || a.mag.size() != b.mag.size())
            return {};

        float maxA = 0.0f, maxB = 0.0f;
        for (size_t i = 0; i < a.mag.size(); ++i)
        {
            maxA = std::max (maxA, a.mag[i]);
            maxB = std::max (maxB, b.mag[i]);
        }

        const auto relative = [] (float mag, float max)
        {
            // Each curve is judged against its own peak, so a difference in overall level between
            // the channels does not hide an overlap. The tiny terms give a silent curve -400 dB
            // instead of an invalid number.
            return 20.0 * std::log10 (static_cast<double> (mag) / (static_cast<double> (max) + 1.0e-20) + 1.0e-20);
        };

        Band band;
        bool any = false;

        for (size_t i = 0; i < a.mag.size(); ++i)
        {
            const auto levelA = relative (a.mag[i], maxA);
            const auto levelB = relative (b.mag[i], maxB);

            // Both channels must be within 15 dB of their peaks and less than 10 dB apart. Levels
            // of -3 and -12 dB count as overlap, while -3 and -14 dB do not, although each passes
            // the first test.
            if (levelA > -15.0 && levelB > -15.0 && std::abs (levelA - levelB) < 10.0)
            {
                if (! any)
                    band.lo = a.freqHz[i];

                // The band runs from the first to the last matching point, so points between them
                // that fail the test still belong to it.
                band.hi = a.freqHz[i];
                any = true;
            }
        }

        return band;
    }

    double sumMagnitude (const Curve& a, const Curve& b, size_t index, float delayMs, bool invertB)
    {
        const double f = a.freqHz[index];
        // A positive delay makes B lag by an angle that grows with frequency. At 1000 Hz, 0.5 ms
        // is half a turn, so two equal channels that were in phase cancel, and inverting B makes
        // them add to double.
        const auto turnB = static_cast<double> (b.phaseRad[index]) - 2.0 * pi * f * static_cast<double> (delayMs) * 0.001;
        const auto sumA = std::polar (static_cast<double> (a.mag[index]), static_cast<double> (a.phaseRad[index]));
        const auto sumB = std::polar (static_cast<double> (b.mag[index]), turnB);
        return std::abs (invertB ? sumA - sumB : sumA + sumB);
    }

    float bandSumLevel (const Curve& a, const Curve& b, float delayMs, bool invertB, float lo, float hi)
    {
        if (a.empty() || b.empty() || a.freqHz.size() != b.freqHz.size()
            || a.mag.size() != a.freqHz.size() || b.mag.size() != b.freqHz.size())
            return noBandSum;

        double total = 0.0;
        int count = 0;

        for (size_t i = 0; i < a.freqHz.size(); ++i)
            if (a.freqHz[i] >= lo && a.freqHz[i] <= hi)
            {
                // Linear magnitudes are averaged, not decibels, so a deep notch at one point
                // cannot dominate the mean. Since the grid is log spaced, equal frequency ratios
                // carry about equal weight.
                total += sumMagnitude (a, b, i, delayMs, invertB);
                ++count;
            }

        return count > 0 ? static_cast<float> (total / count) : noBandSum;
    }

    //==============================================================================================
    bool validSelection (const std::vector<Measured>& records, int idA, int idB)
    {
        const auto n = static_cast<int> (records.size());
        return idA >= 1 && idA <= n && idB >= 1 && idB <= n && idA != idB;
    }

    View recompute (const std::vector<Measured>& records, int idA, int idB, float delayMs, bool invertB)
    {
        View view;

        if (! validSelection (records, idA, idB))
        {
            view.kind = View::Kind::noSelection;
            // With two or more records the user only has to choose differently; with fewer,
            // another measurement is needed first.
            view.resultLine = records.size() >= 2 ? chooseTwoText() : measureTwoText();
            return view;
        }

        const auto& recordA = record (records, idA);
        const auto& recordB = record (records, idB);
        const auto pair = curvesOf (recordA, recordB);

        if (! pair.usable())
            return view;

        view.kind = View::Kind::analysed;
        view.levelsKnown = pair.offsets.known;

        Trace plain { {}, {}, Colours::plainSum, u8 ("보정 전 합"), 1.2f };
        Trace alone[2] { { {}, {}, Colours::channelA, recordA.name, 1.5f },
                         { {}, {}, Colours::channelB, recordB.name, 1.5f } };
        Trace corrected { {}, {}, Colours::correctedSum, u8 ("합산"), 2.6f };

        for (size_t i = 0; i < pair.a.freqHz.size(); ++i)
        {
            alone[0].y.push_back (levelDb (pair.a.mag[i]));
            alone[1].y.push_back (levelDb (pair.b.mag[i]));
            corrected.y.push_back (levelDb (sumMagnitude (pair.a, pair.b, i, delayMs, invertB)));
            plain.y.push_back (levelDb (sumMagnitude (pair.a, pair.b, i, 0.0f, false)));
        }

        // The traces go into the view in this order, the uncorrected sum first and the corrected
        // one last. Each is moved out, so the local traces must not be read after this loop.
        for (auto* trace : { &plain, &alone[0], &alone[1], &corrected })
        {
            trace->x = pair.a.freqHz;
            view.traces.push_back (std::move (*trace));
        }

        view.band = findOverlapBand (pair.a, pair.b);

        if (view.band.exists())
        {
            // Both levels use the band found from the curves alone, which delay and polarity do
            // not affect. The gain therefore reflects the settings and not a shift of the band.
            const auto now = bandSumLevel (pair.a, pair.b, delayMs, invertB, view.band.lo, view.band.hi);
            const auto before = bandSumLevel (pair.a, pair.b, 0.0f, false, view.band.lo, view.band.hi);
            view.resultLine = gainLine (view.band, gainDb (now, before), invertB);
        }
        else
        {
            view.resultLine = noOverlapText();
        }

        return view;
    }

    float Alignment::gainDb() const
    {
        // The qualification is needed because the plain name would find this member, which takes
        // no arguments, and hide the helper in the namespace.
        return XoverAlignAnalysis::gainDb (best, plain);
    }

    Alignment autoAlign (const std::vector<Measured>& records, int idA, int idB)
    {
        Alignment result;

        if (! validSelection (records, idA, idB))
            return result;

        const auto pair = curvesOf (record (records, idA), record (records, idB));

        if (! pair.usable())
            return result;

        result.band = findOverlapBand (pair.a, pair.b);

        if (! result.band.exists())
        {
            result.outcome = Alignment::Outcome::noBand;
            return result;
        }

        result.outcome = Alignment::Outcome::found;

        // The search is exhaustive, with 2 * (2 * searchSteps + 1) evaluations. The summed level
        // can have several peaks over delay, so climbing from one start could stop at a lesser
        // one.
        for (const bool inverted : { false, true })
            for (int step = -searchSteps; step <= searchSteps; ++step)
            {
                // Multiplying the step number avoids accumulated rounding and makes the middle
                // step exactly zero.
                const auto delay = static_cast<float> (step) * searchStepMs;
                const auto v = bandSumLevel (pair.a, pair.b, delay, inverted, result.band.lo, result.band.hi);
                ++result.evaluations;

                // Strictly greater means that the first of equal results stays: normal polarity
                // before inverted, and within one polarity the most negative delay.
                if (v > result.best)
                {
                    result.best = v;
                    result.delayMs = delay;
                    result.inverted = inverted;
                }
            }

        // This setting was also among those tried, as step 0 without inversion, so the best level
        // is at least as high and the reported gain does not come out negative.
        result.plain = bandSumLevel (pair.a, pair.b, 0.0f, false, result.band.lo, result.band.hi);
        return result;
    }

    //==============================================================================================
    juce::String measureTwoText() { return u8 ("타임 얼라인먼트 › 측정에서 두 개 이상의 채널을 측정하세요."); }
    juce::String chooseTwoText() { return u8 ("서로 다른 두 채널을 선택하세요."); }

    juce::String noOverlapText()
    {
        return u8 ("두 채널이 겹치는 대역이 없습니다 — 크로스오버가 서로 떨어져 있으면 정합할 것이 없습니다.");
    }

    juce::String cannotAlignText() { return u8 ("겹치는 대역이 없어 자동 정합을 할 수 없습니다."); }

    juce::String bandText (Band band)
    {
        return LevelText::hertzRange (static_cast<double> (band.lo), static_cast<double> (band.hi));
    }

    juce::String gainLine (Band band, float gain, bool invertB)
    {
        auto line = u8 ("겹침 대역 ") + bandText (band)
                  + u8 ("      현재 설정 합산 이득 ") + oneDecimal (gain) + " dB";

        if (invertB)
            line += u8 ("  (B 극성 반전)");

        return line;
    }

    juce::String recommendationLine (const juce::String& nameB, const Alignment& alignment)
    {
        const auto gain = alignment.gainDb();

        // The number formatter adds no plus sign, so it is put in here for a gain of zero or more.
        // gainLine shows its gain without one.
        return u8 ("권장: ") + nameB + u8 (" 에 지연 ") + twoDecimals (alignment.delayMs) + " ms"
             + (alignment.inverted ? u8 (" + 극성 반전") : u8 (" (극성 그대로)"))
             + u8 ("   →  겹침 대역 ") + bandText (alignment.band)
             + u8 (" 합산 ") + (gain >= 0.0f ? "+" : "") + oneDecimal (gain) + " dB";
    }

    juce::String levelNote (bool levelsKnown)
    {
        if (levelsKnown)
            return u8 ("두 채널을 측정된 레벨 그대로 합산합니다.");

        return u8 ("측정 레벨이 없는 채널이 있어 상대 레벨을 알 수 없습니다 — 두 채널 모두 1 kHz를 0 dB로 맞춰 "
                   "합산했습니다. 다시 측정하면 실제 레벨로 합산합니다.");
    }
}
