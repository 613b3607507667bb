/*
 * Cuts an impulse response into short overlapping spectra, scales them to the strongest cell, and
 * does the arithmetic for showing the result as a heat map. compute takes its slice spacing and
 * transform size from plan, then fills one row of levels per slice. The view functions take a View
 * and return a changed copy, so the caller holds the current one. Those that change frequency pass
 * through withFrequencies, which enforces the limits, while those that change time enforce the
 * shortest span themselves. Cells and pointer positions share one mapping, logarithmic in
 * frequency and linear in time.
 */
#include "timealign/sweep/WaterfallAnalysis.h"

#include "core/FastConversions.h"
#include "core/HannWindows.h"
#include "core/LevelText.h"
#include "core/RealFft.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace WaterfallAnalysis
{
    namespace
    {
        // Ids count from 1 and the table size is deduced, so a longer table needs no change here.
        // With four steps and a fallback of 2, id 3 gives index 2, while ids 0 and 5 both give
        // index 1.
        template <size_t n>
        float choice (const float (&table)[n], int id, int fallbackId)
        {
            const int index = id >= 1 && id <= static_cast<int> (n) ? id - 1 : fallbackId - 1;
            return table[static_cast<size_t> (index)];
        }

        constexpr double shortestSpanMs = static_cast<double> (shortestMs);

        float clampf (double v, double lo, double hi)
        {
            return static_cast<float> (juce::jlimit (lo, hi, v));
        }

        // The left edge is limited first because the right edge's minimum depends on it. The
        // minimum width is applied last and so wins, yet it cannot break the upper limit: the
        // highest left edge, 19000 Hz, asks for only 19950 Hz.
        View withFrequencies (View v, double lo, double hi)
        {
            v.loHz = clampf (lo, lowestHz, highestLeftHz);
            const double lowerHz = static_cast<double> (v.loHz);
            v.hiHz = static_cast<float> (std::max (static_cast<double> (narrowestHzRatio) * lowerHz,
                                                   std::min (hi, static_cast<double> (highestHz))));
            return v;
        }
    }

    float stepMsForId (int id) { return choice (stepChoicesMs, id, defaultStepId); }
    float lengthMsForId (int id) { return choice (lengthChoicesMs, id, defaultLengthId); }

    // At 48 kHz, a 10 ms step and a 500 ms length give a hop of 480 samples and 50 slices. Four
    // hops are 1920 samples, which round up to a 2048-point transform, and the lowest frequency is
    // 2 * 48000 / 2048 = 46.875 Hz.
    Plan plan (float stepMs, float lengthMs, double sampleRate)
    {
        Plan p;
        p.hop = static_cast<int> (static_cast<double> (stepMs) * 0.001 * sampleRate);
        p.sliceCount = stepMs > 0.0f ? static_cast<int> (lengthMs / stepMs) : 0;

        // A hop of zero or less goes straight to the smallest size, so the rounding to a power of
        // two never sees such a value.
        if (4 * p.hop < 2)
            p.fftSize = minFftSize;
        else
            p.fftSize = juce::jlimit (minFftSize, maxFftSize, juce::nextPowerOfTwo (4 * p.hop));

        p.fMinHz = std::max (20.0, 2.0 * sampleRate / p.fftSize);
        return p;
    }

    std::vector<float> frequencies (double fMinHz)
    {
        std::vector<float> f (static_cast<size_t> (frequencyCount));
        for (int j = 0; j < frequencyCount; ++j)
            f[static_cast<size_t> (j)] = static_cast<float> (fMinHz * std::pow (topHz / fMinHz, j / double (frequencyCount - 1)));
        return f;
    }

    Map compute (const std::vector<float>& ir, double sampleRate, float stepMs, float lengthMs)
    {
        Map map;
        map.stepMs = stepMs;
        map.plan = plan (stepMs, lengthMs, sampleRate);
        map.frequencies = frequencies (map.plan.fMinHz);

        const int m = map.plan.fftSize;
        const auto length = static_cast<long long> (ir.size());
        const double binHz = sampleRate / m;

        // The bin under each frequency does not change from slice to slice.
        std::vector<int> bins;
        // The division truncates, so neighbouring low frequencies can share a bin: at 48 kHz and
        // 2048 points, 46.9 and 51.9 Hz both read bin 2. The lower limit skips the DC bin, and
        // frequencies above half the sample rate read the last bin.
        for (const float f : map.frequencies)
            bins.push_back (juce::jlimit (1, m / 2, binHz > 0.0 ? static_cast<int> (static_cast<double> (f) / binHz) : 1));

        RealFft fft (juce::roundToInt (std::log2 (m)));
        float* in = fft.input();

        // Every slice spans the whole transform but the last few, which are as long as what is left
        // of the response. The windows of every length are the process's (the screen recomputes the
        // same response at other steps and lengths): a cosine per sample of each short slice cost
        // more than the slices' transforms.
        std::shared_ptr<const std::vector<double>> window;

        std::vector<float> powers (bins.size());

        // The slice count is only an upper bound. With a hop of 480, a response of 12000 samples
        // yields 25 rows even if 50 were planned. The second condition also guarantees at least
        // one sample per slice, and the 64-bit product avoids int overflow.
        for (int s = 0; s < map.plan.sliceCount && static_cast<long long> (s) * map.plan.hop < length; ++s)
        {
            const auto start = static_cast<long long> (s) * map.plan.hop;
            const int n = static_cast<int> (std::min<long long> (length - start, m));
            if (window == nullptr || window->size() != static_cast<size_t> (n))
                window = HannWindows::periodic (n);
            const auto& w = *window;

            for (int k = 0; k < n; ++k)
                in[k] = static_cast<float> (static_cast<double> (ir[static_cast<size_t> (start + k)]) * w[static_cast<size_t> (k)]);
            // The input buffer is reused for each slice, so without this a short slice would be
            // transformed together with leftovers from earlier use.
            std::fill (in + n, in + m, 0.0f);

            fft.perform();
            const float* out = fft.output();

            // 20 log10(max(1e-10, |X|)) as 10 log10(max(1e-20, |X|^2)), in vector code.
            for (size_t j = 0; j < bins.size(); ++j)
            {
                const double re = out[2 * bins[j]], im = out[2 * bins[j] + 1];
                powers[j] = static_cast<float> (re * re + im * im);
            }

            std::vector<float> row (bins.size());
            FastConversions::dbFromPowers (powers.data(), row.data(), row.size(), 1.0e-20f);
            map.rows.push_back (std::move (row));
        }

        // The peak must be known over all rows before any level is shifted, hence two passes. A
        // NaN never becomes the peak, because std::max keeps its first argument when the
        // comparison is false. With no rows the start value remains and the shift is skipped.
        float mx = -1e30f;
        for (const auto& row : map.rows)
            for (const float v : row)
                mx = std::max (mx, v);

        if (mx > -1e29f)
            for (auto& row : map.rows)
                for (auto& v : row)
                    v -= mx;

        return map;
    }

    juce::String infoText (const Map& map)
    {
        return juce::String (static_cast<int> (map.rows.size())) + u8 ("개 구간  |  ")
             + LevelText::general (static_cast<double> (map.stepMs)) + u8 (" ms/구간  |  ")
             + juce::String (map.plan.fftSize) + u8 ("점 창 (")
             + LevelText::hertz (map.plan.fMinHz) + u8 (" 최소)");
    }

    juce::String delayText (double delayMs)
    {
        // A delay of exactly zero reads "+0.000" whatever the sign of its zero.
        const bool plus = ! (delayMs < 0.0);
        const double shown = delayMs == 0.0 ? 0.0 : delayMs;
        return u8 ("지연 보정 ") + (plus ? "+" : "") + LevelText::fixed (shown, 3, LevelText::NegativeZero::keepMinus) + " ms";
    }

    juce::Colour levelColour (float fraction)
    {
        const double a = juce::jlimit (0.0, 1.0, static_cast<double> (fraction));
        const double r = 255.0 * (((1.22 - 1.22 * a) * a + 0.004) * a + 0.267);
        const double g = 255.0 * ((1.398 - (0.725 - 0.277 * a) * a) * a + 0.005);
        const double b = 255.0 * ((1.747 - (3.534 - 1.958 * a) * a) * a + 0.329);
        // The limit comes before the casts, so that a value outside 0 to 255 cannot wrap round.
        // The cast truncates: at a fraction of 0.5 the channels are 107.5, 142.1 and 143.8, which
        // become 107, 142 and 143.
        auto channel = [] (double v) { return static_cast<juce::uint8> (static_cast<int> (juce::jlimit (0.0, 255.0, v))); };
        return juce::Colour (channel (r), channel (g), channel (b));
    }

    float levelFraction (float db)
    {
        return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
    }

    //==============================================================================================
    juce::Rectangle<float> plotArea (float width, float height)
    {
        return { plotLeft, plotTop, std::max (0.0f, width - 100.0f), std::max (0.0f, height - 36.0f) };
    }

    View dragged (const View& v, float dx, float dy, juce::Rectangle<float> plot)
    {
        const double w = static_cast<double> (plot.getWidth()), h = static_cast<double> (plot.getHeight());
        if (w < 2.0 || h < 2.0)
            return v;

        const double lo = v.loHz, hi = v.hiHz, t0 = v.startMs, t1 = v.endMs;
        // Dragging right lowers both edges by the same ratio, so the picture follows the pointer.
        // From 20 to 20000 Hz, a drag of a third of the width gives a factor of 0.1 and edges of 2
        // and 2000 Hz. The left one is then raised to 10 Hz, so a drag against a limit changes the
        // zoom too.
        const double factor = std::pow (10.0, -std::log10 (hi / lo) * static_cast<double> (dx) / w);
        View out = withFrequencies (v, lo * factor, hi * factor);

        const double shift = (t1 - t0) / h * static_cast<double> (dy);
        const double start = t0 - shift;
        out.startMs = static_cast<float> (start);
        out.endMs = static_cast<float> (std::max (t1 - shift, start + shortestSpanMs));
        return out;
    }

    View wheelTime (const View& v, float y, juce::Rectangle<float> plot, float factor)
    {
        const double start = v.startMs, end = v.endMs, f = factor;
        const double fromTop = static_cast<double> (y) - static_cast<double> (plot.getY());
        // This is the time under the pointer, and both edges move towards or away from it by the
        // factor. With 0 to 200 ms, the pointer a quarter down and a factor of 0.5, it is 50 ms
        // and the view becomes 25 to 125 ms, still with 50 ms at a quarter. The plot must have a
        // height above zero.
        const double tp = start + fromTop / static_cast<double> (plot.getHeight()) * (end - start);

        const double newStart = tp - (tp - start) * f;
        View out = v;
        out.startMs = static_cast<float> (newStart);
        out.endMs = static_cast<float> (std::max ((end - tp) * f + tp, newStart + shortestSpanMs));
        return out;
    }

    View wheelFrequency (const View& v, float x, juce::Rectangle<float> plot, float factor)
    {
        const double lo = v.loHz, hi = v.hiHz, f = factor;
        const double fromLeft = static_cast<double> (x) - static_cast<double> (plot.getX());
        // The same idea on a log axis, where the factor becomes an exponent. With 20 to 20000 Hz
        // and the pointer a third across, it sits on 200 Hz; a factor of 0.5 gives about 63 to
        // 2000 Hz, which leaves 200 Hz in place unless an edge meets a limit.
        const double fp = lo * std::pow (hi / lo, fromLeft / static_cast<double> (plot.getWidth()));
        return withFrequencies (v, fp / std::pow (fp / lo, f), fp * std::pow (hi / fp, f));
    }

    View zoomedFrequency (const View& v, float factor)
    {
        const double lo = v.loHz, hi = v.hiHz, f = factor;
        const double c = std::sqrt (lo * hi);
        return withFrequencies (v, c / std::pow (c / lo, f), c * std::pow (hi / c, f));
    }

    View zoomedTime (const View& v, float factor, float spanMs)
    {
        const double start = v.startMs, end = v.endMs, span = spanMs;
        const double m = 0.5 * (start + end);
        const double h = 0.5 * (end - start) * static_cast<double> (factor);

        // Limits can push the view off its middle. Doubling 0 to 200 ms with a span of 200 ms asks
        // for -100 to 300 ms and gets -50 to 300 ms. The shortest range is applied last, so it
        // wins over the 1.5 span limit.
        const double newStart = std::max (m - h, -0.25 * span);
        View out = v;
        out.startMs = static_cast<float> (newStart);
        out.endMs = static_cast<float> (std::max (newStart + shortestSpanMs, std::min (m + h, 1.5 * span)));
        return out;
    }

    float xForFrequency (const View& v, juce::Rectangle<float> plot, float hz)
    {
        // The floor of 1 Hz keeps the logarithm finite for zero or negative input. The result is
        // not limited to the plot, and cellArea relies on that to tell which cells lie outside.
        const double lo = v.loHz, hi = v.hiHz, f = std::max (1.0, static_cast<double> (hz));
        const double x = static_cast<double> (plot.getX()), w = static_cast<double> (plot.getWidth());
        return static_cast<float> (x + w * std::log10 (f / lo) / std::log10 (hi / lo));
    }

    float yForTime (const View& v, juce::Rectangle<float> plot, float ms)
    {
        const double start = v.startMs, end = v.endMs, t = ms;
        const double y = static_cast<double> (plot.getY()), h = static_cast<double> (plot.getHeight());
        return static_cast<float> (y + h * (t - start) / std::max (0.001, end - start));
    }

    std::optional<juce::Rectangle<float>> cellArea (const View& v, juce::Rectangle<float> plot,
                                                    const std::vector<float>& freqs, size_t i,
                                                    int row, float stepMs)
    {
        // The last frequency only closes the cell before it, so 61 frequencies make 60 cells.
        // Adding to i, rather than subtracting from the size, keeps an empty list from wrapping
        // round.
        if (i + 1 >= freqs.size())
            return std::nullopt;

        const float x0 = xForFrequency (v, plot, freqs[i]);
        const float x1 = xForFrequency (v, plot, freqs[i + 1]);
        const float yTop = yForTime (v, plot, static_cast<float> (row) * stepMs);
        const float yBottom = yForTime (v, plot, static_cast<float> (row + 1) * stepMs);

        if (yBottom < plot.getY() || yTop > plot.getBottom() || x1 < plot.getX() || x0 > plot.getRight())
            return std::nullopt;

        return juce::Rectangle<float> (x0, yTop, std::max (1.0f, x1 - x0 + 1.0f), std::max (1.0f, yBottom - yTop + 1.0f));
    }

    std::vector<AxisLabel> frequencyLabels (const View& v)
    {
        std::vector<AxisLabel> labels;
        for (const int decade : { 10, 100, 1000, 10000 })
            for (const int multiplier : { 1, 2, 5 })
            {
                const int f = decade * multiplier;
                if (static_cast<float> (f) < v.loHz || static_cast<float> (f) > v.hiHz)
                    continue;

                labels.push_back ({ static_cast<float> (f), LevelText::hertzShort (static_cast<double> (f)) });
            }
        return labels;
    }

    std::vector<AxisLabel> timeLabels (const View& v)
    {
        const double start = v.startMs, end = v.endMs;
        const double raw = std::max (0.001, (end - start) / 8.0);
        // The raw spacing is split into a power of ten and a factor of 1 to 10, and the factor is
        // rounded to 1, 2, 5 or 10. A view of 200 ms gives 25, split into 10 and 2.5, so the ticks
        // are 20 ms apart.
        const double p = std::pow (10.0, std::floor (std::log10 (raw)));
        const double r = raw / p;
        const double tick = p * (r < 1.5 ? 1.0 : r < 3.5 ? 2.0 : r < 7.5 ? 5.0 : 10.0);

        std::vector<AxisLabel> labels;
        const double first = std::ceil (start / tick) * tick;

        // Counting ticks rather than adding them up keeps a long range free of drift; the count is
        // about eight, the bound only guards against a view that is not finite.
        for (int k = 0; k < 1000; ++k)
        {
            const double t = first + k * tick;
            // Written as a negation so that a NaN ends the loop at once.
            if (! (t <= end))
                break;

            // One decimal is enough: the shortest view, 1 ms, gives a raw spacing of 0.125 and a
            // tick of 0.1 ms.
            labels.push_back ({ static_cast<float> (t), LevelText::fixed (t, tick < 1.0 ? 1 : 0) + "ms" });
        }
        return labels;
    }
}
