/*
 * Turns a sweep recording of each side into an arrival time and a smoothed spectrum, then compares
 * the two sides. analyseSide goes from the recording through the impulse response and a windowed
 * transform to bin powers, and smoothSide averages those onto the display grid. findRegions and
 * computeVerdict then work index by index on both smoothed curves, so both sides and the
 * comparison must use the same grid. Because the bin powers stay in the result, smoothSide can be
 * run again with another resolution without a new transform. The remaining functions derive texts,
 * zoom limits and hit positions from their arguments alone.
 */
#include "levels/imaging/ImagingAnalysis.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "levels/LateralPosition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Imaging
{
    namespace
    {
        // Marks a grid point without a value. It fails every ordinary comparison, so readers test
        // for it with isnan.
        float notANumber() { return std::numeric_limits<float>::quiet_NaN(); }

        // The smallest power of two at least n, and at least 2; with its order.
        int powerOfTwoOrder (int n)
        {
            int order = 1;
            while ((1 << order) < n)
                ++order;
            return order;
        }

        juce::String oneDecimal (float v) { return LevelText::oneDecimal (static_cast<double> (v)); }
    }

    // Points b to the octave from 20 Hz up. With b = 3 there are 30 points, the last near 16255
    // Hz; b below 1 counts as 1.
    std::vector<float> displayGrid (int b)
    {
        std::vector<float> grid;
        const int denominator = std::max (1, b);

        for (int k = 0;; ++k)
        {
            // Computed from k each time rather than by repeated multiplication, so rounding errors
            // do not build up along the grid.
            const float f = 20.0f * std::pow (2.0f, static_cast<float> (k) / static_cast<float> (denominator));
            if (f > 20020.0f)
                break;
            grid.push_back (f);
        }

        return grid;
    }

    // Half a second beyond the sweep leaves room for the delay and the decay: 96000 samples at 48
    // kHz become 120000.
    int captureTarget (int sweepLength, double sampleRate)
    {
        return sweepLength + static_cast<int> (0.5 * sampleRate);
    }

    double passTimeLimitMs (int sweepLength, double sampleRate)
    {
        // A rate of zero or less would break the division below. At 48 kHz a sweep of 96000
        // samples gives 2500 + 2000 = 4500 ms.
        const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
        return static_cast<double> (captureTarget (sweepLength, rate)) * 1000.0 / rate + 2000.0;
    }

    // On an early return the result is not marked valid, though arrivalMs may already be filled
    // in, so callers must check valid first.
    SideResult analyseSide (const std::vector<float>& recording, const SweepSignal& sweep, double sampleRate,
                            int b, const std::vector<float>& grid)
    {
        SideResult result;
        const auto n = static_cast<int> (sweep.sweep.size());

        if (static_cast<int> (recording.size()) < n || sweep.inverse.empty())
            return result;

        const auto ir = computeImpulseResponse (recording, sweep);
        if (! ir.valid || ir.samples.empty())
            return result;

        // Zero delay puts the peak at sample n - 1. With n = 96000 at 48 kHz a peak at 96239 is
        // 240 samples late, i.e. 5 ms.
        result.arrivalMs = static_cast<float> ((static_cast<double> (ir.peakPosition) - static_cast<double> (std::max (1, n) - 1))
                                               * 1000.0 / sampleRate);

        const auto irLength = static_cast<int> (ir.samples.size());
        // From 5 ms before the peak to 300 ms after it, cut to what the response holds. At 48 kHz
        // that is up to 240 + 14400 = 14640 samples.
        const int start = std::max (0, ir.peakIndex - static_cast<int> (0.005 * sampleRate));
        const int end = std::min (irLength, ir.peakIndex + static_cast<int> (0.3 * sampleRate));
        const int length = end - start;

        if (length < 64)
            return result;

        // 14640 samples need order 14, a transform of 16384; the rest of the frame stays zero as
        // padding.
        const int order = powerOfTwoOrder (length);
        const int size = 1 << order;

        // The direct sound and the first 0.2 s of the room at full weight; the last 30 % of the
        // window fades out so that the cut adds no ripple of its own.
        const int taperStart = static_cast<int> (0.7 * length);
        const int taperLength = length - taperStart;
        AlignedFloats frame (2 * static_cast<std::size_t> (size));
        std::fill (frame.get(), frame.get() + 2 * size, 0.0f);

        for (int i = 0; i < length; ++i)
        {
            float w = 1.0f;
            if (i > taperStart)
                w = static_cast<float> (0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * (i - taperStart)
                                                               / std::max (1, taperLength))));
            frame[static_cast<std::size_t> (i)] = ir.samples[static_cast<std::size_t> (start + i)] * w;
        }

        // The transform runs in place: the frame is both input and output, and comes back as pairs
        // of real and imaginary parts.
        forwardRealSpectrum (frame.get(), static_cast<std::size_t> (length), order, frame.get());

        // Bins 0 to size / 2 - 1; the one at half the sample rate is left out.
        result.power.resize (static_cast<std::size_t> (size / 2));
        for (std::size_t k = 0; k < result.power.size(); ++k)
        {
            const float re = frame[2 * k];
            const float im = frame[2 * k + 1];
            result.power[k] = re * re + im * im;
        }

        // smoothSide needs both the bin width and the valid flag, and would leave the whole curve
        // without values if called before they are set.
        result.binWidth = sampleRate / size;
        result.valid = true;
        smoothSide (result, b, grid);
        return result;
    }

    void smoothSide (SideResult& result, int b, const std::vector<float>& grid)
    {
        // Done before any early return, so the curve matches the grid's length even when there is
        // nothing to average.
        result.smoothed.assign (grid.size(), notANumber());

        const double w = result.binWidth;
        const auto bins = static_cast<int> (result.power.size());
        if (! result.valid || bins == 0 || w <= 0.0)
            return;

        // Half the smoothing width as a ratio, applied below and above each grid frequency. For b
        // = 3 it is 1.1225, so 1000 Hz averages about 891 to 1122 Hz; with 2.93 Hz bins those are
        // bins 305 to 383.
        const double a = std::pow (2.0, 1.0 / (2.0 * std::max (1, b)));
        const int lastBin = std::max (1, bins - 1);

        for (std::size_t i = 0; i < grid.size(); ++i)
        {
            const double f = static_cast<double> (grid[i]);
            // Starting at bin 1 keeps the constant offset in bin 0 out of the curve.
            const int lo = std::clamp (static_cast<int> (std::ceil (f / a / w)), 1, lastBin);
            int hi = std::clamp (static_cast<int> (std::floor (f * a / w)), 1, lastBin);
            // Narrow bands at low frequencies can fall between two bins. For 20 Hz with b = 24 and
            // 2.93 Hz bins lo is 7 and hi is 6, and the point then takes bin 7 alone.
            if (hi < lo)
                hi = lo;

            double sum = 0.0;
            int count = 0;
            for (int k = lo; k <= hi && k < bins; ++k, ++count)
                sum += static_cast<double> (result.power[static_cast<std::size_t> (k)]);

            const double mean = count > 0 ? sum / count : 0.0;
            // The mean is taken over power and only then turned into dB. The small addend limits
            // silence to -200 dB instead of minus infinity.
            result.smoothed[i] = static_cast<float> (10.0 * std::log10 (mean + 1e-20));
        }
    }

    // Collects runs of neighbouring grid points where the same side is louder, then puts the
    // weightiest first.
    std::vector<Region> findRegions (const SideResult& left, const SideResult& right, const std::vector<float>& grid)
    {
        std::vector<Region> regions;
        if (! left.valid || ! right.valid)
            return regions;

        const auto& l = left.smoothed;
        const auto& r = right.smoothed;
        const std::size_t count = std::min ({ l.size(), r.size(), grid.size() });

        float maxL = -1e9f, maxR = -1e9f;
        for (std::size_t i = 0; i < count; ++i)
        {
            if (! std::isnan (l[i]))
                maxL = std::max (maxL, l[i]);
            if (! std::isnan (r[i]))
                maxR = std::max (maxR, r[i]);
        }

        // Far below a side's own maximum the curve is the room's noise, not the speaker.
        const auto qualifies = [&] (std::size_t i)
        {
            return ! std::isnan (l[i]) && ! std::isnan (r[i]) && l[i] > maxL - 25.0f && r[i] > maxR - 25.0f
                && std::abs (l[i] - r[i]) >= 1.5f;
        };

        // A run must span a quarter octave, a ratio of 1.189. The factor 0.999 allows for
        // rounding: at 12 points per octave, four points span exactly that ratio and should count.
        const double quarterOctave = 0.999 * std::pow (2.0, 0.25);

        for (std::size_t i = 0; i < count;)
        {
            if (! qualifies (i))
            {
                ++i;
                continue;
            }

            const bool leftLouder = l[i] - r[i] > 0.0f;
            double sum = 0.0;
            int points = 0;
            std::size_t j = i;

            // A change of the louder side ends the run even if the next point qualifies; that
            // point then opens a run of its own. Since point i qualifies, j always moves past it
            // and the outer loop advances.
            for (; j < count && qualifies (j) && (l[j] - r[j] > 0.0f) == leftLouder; ++j, ++points)
                sum += static_cast<double> (l[j] - r[j]);

            if (points >= 2 && static_cast<double> (grid[j - 1]) / static_cast<double> (grid[i]) >= quarterOctave)
                regions.push_back ({ grid[i], grid[j - 1], static_cast<float> (sum / points), points });

            i = j;
        }

        // The weight is mean difference times points: 2 dB over 10 points (20) goes before 6 dB
        // over 3 points (18). Equal weights keep their ascending frequency order.
        std::stable_sort (regions.begin(), regions.end(), [] (const Region& a, const Region& b)
        {
            return std::abs (a.meanDifferenceDb) * static_cast<float> (a.points)
                 > std::abs (b.meanDifferenceDb) * static_cast<float> (b.points);
        });

        return regions;
    }

    Verdict computeVerdict (const SideResult& left, const SideResult& right, const std::vector<float>& grid)
    {
        Verdict v;
        if (! left.valid || ! right.valid)
        {
            v.headline = u8 ("측정 전");
            return v;
        }

        double sum = 0.0;
        int count = 0;
        const std::size_t n = std::min ({ left.smoothed.size(), right.smoothed.size(), grid.size() });
        for (std::size_t i = 0; i < n; ++i)
        {
            const float l = left.smoothed[i], r = right.smoothed[i];
            // The grid is spaced evenly in octaves, so each octave between 100 Hz and 10 kHz has
            // about the same say in the mean.
            if (grid[i] >= 100.0f && grid[i] <= 10000.0f && ! std::isnan (l) && ! std::isnan (r))
            {
                sum += static_cast<double> (l - r);
                ++count;
            }
        }

        // Both differences are left minus right, so a positive dL means the left is louder and a
        // positive dt means it arrives later. Without usable points dL is 0 and the arrival times
        // alone decide.
        const float dL = count > 0 ? static_cast<float> (sum / count) : 0.0f;
        const float dt = left.arrivalMs - right.arrivalMs;
        v.position = lateralImagePosition (dt, dL);

        // Either difference alone is enough to leave the centre; exactly 1 dB or 0.05 ms still
        // counts as centred.
        if (std::abs (dL) > 1.0f || std::abs (dt) > 0.05f)
        {
            v.headline = u8 (v.position >= 0.0f ? "오른쪽" : "왼쪽") + u8 ("으로 치우쳐 있습니다");
            v.tone = Tone::warning;
        }
        else
        {
            v.headline = u8 ("중앙 - 대시보드 정중앙에서 들립니다");
            v.tone = Tone::good;
        }

        // Levels with one decimal and times with two, as the level and time-alignment screens
        // write them; the side is said in words, so the numbers carry no sign.
        v.detail = u8 ("레벨차 ") + oneDecimal (std::abs (dL)) + u8 (" dB (")
                 + u8 (dL < 0.0f ? "오른쪽이 큼" : "왼쪽이 큼") + u8 (")   ·   ")
                 + u8 ("도달차 ") + LevelText::fixed (std::abs (static_cast<double> (dt)), 2) + u8 (" ms (")
                 + u8 (dt > 0.0f ? "오른쪽이 빠름" : "왼쪽이 빠름") + u8 (")");
        return v;
    }

    // The geometric mean, the middle on a logarithmic axis: 100 to 400 Hz gives 200, not 250.
    float bandCentreHz (const Region& region)
    {
        return std::sqrt (region.fromHz * region.toHz);
    }

    // A null pointer means that no region is selected and gives the prompt to choose one.
    juce::String auditionLabel (const Region* selected)
    {
        if (selected == nullptr)
            return u8 ("목록에서 대역을 고르면 그 주파수를 들려줍니다");

        return LevelText::hertz (static_cast<double> (bandCentreHz (*selected))) + u8 (" 사인파로 듣기");
    }

    juce::String regionRangeText (const Region& region)
    {
        return LevelText::hertzRange (static_cast<double> (region.fromHz), static_cast<double> (region.toHz));
    }

    juce::String regionAdviceText (const Region& region)
    {
        // The sign only chooses the wording below; the same magnitude serves as the measured
        // excess and as the suggested cut.
        const auto a = oneDecimal (std::abs (region.meanDifferenceDb));

        if (region.meanDifferenceDb > 0.0f)
            return u8 ("왼쪽이 ") + a + u8 (" dB 큼  ·  ") + u8 ("왼쪽을 ") + a + u8 (" dB 내리거나 ")
                 + u8 ("오른쪽을 ") + u8 ("그만큼 올리세요");

        return u8 ("오른쪽이 ") + a + u8 (" dB 큼  ·  ") + u8 ("오른쪽을 ") + a + u8 (" dB 내리거나 ")
             + u8 ("왼쪽을 ") + u8 ("그만큼 올리세요");
    }

    // Scales the visible span around its logarithmic centre; a factor below 1 zooms in. 20 to
    // 20000 Hz with 0.5 becomes about 112 to 3557 Hz. Both limits of the view must be above zero.
    FrequencyView zoomFrequency (FrequencyView view, float factor)
    {
        const double l = std::log10 (static_cast<double> (view.lowHz));
        const double u = std::log10 (static_cast<double> (view.highHz));
        const double c = (l + u) / 2.0;
        const double s = (u - l) / 2.0 * static_cast<double> (factor);

        // The ends are held at 10 Hz and 24 kHz separately, so zooming out against one limit
        // shifts the centre.
        return { static_cast<float> (std::pow (10.0, std::max (c - s, 1.0))),
                 static_cast<float> (std::pow (10.0, std::min (c + s, std::log10 (24000.0)))) };
    }

    float zoomDbRange (float range, float factor)
    {
        return std::clamp (range * factor, 1.0f, 48.0f);
    }

    std::vector<int> dbGridLines (float range)
    {
        std::vector<int> lines;
        const int step = range <= 12.0f ? 3 : 6;
        const int limit = static_cast<int> (range);

        // Lines within half a dB of the edge are dropped: a range of 12 gives -9 to 9 in steps of
        // 3, a range of 24 gives -18 to 18 in steps of 6.
        for (int d = -limit; d <= limit; ++d)
            if (d % step == 0 && static_cast<float> (std::abs (d)) <= range - 0.5f)
                lines.push_back (d);

        return lines;
    }

    Corner readoutBoxCorner (float pointX, float pointY, float plotTop, float plotRight)
    {
        // Above and to the right of the point by default; each axis flips on its own when the box
        // would cross the plot's right or top edge.
        Corner c { pointX + 10.0f, pointY - 58.0f };
        if (c.x + readoutWidth > plotRight)
            c.x = pointX - 128.0f;
        if (c.y < plotTop)
            c.y = pointY + 10.0f;
        return c;
    }

    // Judges the size alone, so -2 dB is a warning like +2 dB; exactly 3 dB is already bad.
    Tone deviationTone (float meanDb)
    {
        const float m = std::abs (meanDb);
        if (m < 1.0f)
            return Tone::good;
        if (m < 3.0f)
            return Tone::warning;
        return Tone::bad;
    }

    int regionRowAt (int y, int listHeight, int regionCount)
    {
        const int innerHeight = std::max (0, listHeight - 24);
        // In a list at least 48 high the rows start at 36; a lower list shrinks the 24 above them.
        const int top = 12 + std::min (24, innerHeight);
        // Needed before the division, which truncates towards zero: with top at 36, y = 35 would
        // otherwise land in row 0.
        if (y < top)
            return -1;

        const int k = (y - top) / regionRowHeight;
        return k < regionCount ? k : -1;
    }
}
