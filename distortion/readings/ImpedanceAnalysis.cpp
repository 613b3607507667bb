/*
 * Measures a loudspeaker's impedance from two captures of one sweep, the speaker's voltage and the
 * voltage across a reference resistor in series. The plan gives the lengths, the sweep is
 * generated from it, and the two captures are divided bin by bin into a curve of ohms and degrees
 * over frequency. The summary takes the minimum from that raw curve, but finds the resonance on a
 * smoothed copy with log-spaced points, so that noise on single bins does not win. The functions
 * share no state, and a negative frequency or index means that no resonance was found. The rest
 * turns the figures into the screen's Korean texts.
 */
#include "distortion/readings/ImpedanceAnalysis.h"

#include "core/LevelText.h"
#include "core/RealFft.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace Impedance
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr int pointsPerOctave = 48;
        // 48 / 3 = 16 points, so on the log grid a peak has to dominate a third of an octave to
        // each side.
        constexpr int halfWindowPoints = pointsPerOctave / 3;
        constexpr float peakOverMinimum = 1.15f;

        // The smallest power of two not below n: 5 gives 8, 8 stays 8, and anything under 2 gives
        // 1. n may be at most 2^30, the largest power an int holds.
        int nextPowerOfTwo (int n)
        {
            int m = 1;
            while (m < n)
                m <<= 1;
            return m;
        }

        // The rules both searches share, on any grid: a candidate stands above both ends of its
        // window, nothing inside the window exceeds it, and it clears 1.15 x the minimum. The last
        // point never enters a window. Of equal peaks the lowest index wins.
        template <typename Values>
        int searchPeaks (const Values& values, int halfWindow, double minimum)
        {
            const int count = static_cast<int> (values.size());
            int best = -1;
            // These bounds keep the whole window inside the data: with 479 points and a half
            // window of 16, k runs from 16 to 461. A winner therefore has a neighbour on both
            // sides, which findResonanceHz's parabola relies on. With too few points the loop does
            // not run and the result is -1.
            for (int k = halfWindow; k <= count - halfWindow - 2; ++k)
            {
                const double v = static_cast<double> (values[static_cast<size_t> (k)]);
                if (! (v > static_cast<double> (values[static_cast<size_t> (k - halfWindow)])
                       && v > static_cast<double> (values[static_cast<size_t> (k + halfWindow)])))
                    continue;
                // With a minimum of 6 ohms a peak needs at least 6.9, which keeps ripple on a
                // nearly flat curve from passing as a resonance.
                if (v < static_cast<double> (peakOverMinimum) * minimum)
                    continue;

                // Equal values inside the window are allowed, so a flat top still counts; only the
                // two window ends must be strictly lower.
                bool highest = true;
                for (int i = k - halfWindow; i <= k + halfWindow && highest; ++i)
                    highest = static_cast<double> (values[static_cast<size_t> (i)]) <= v;

                if (highest && (best < 0 || v > static_cast<double> (values[static_cast<size_t> (best)])))
                    best = k;
            }
            return best;
        }
    }

    // At 48 kHz the sweep is 96000 samples (2 s), the target adds 0.3 s, and the FFT size is
    // 262144, the next power of two over 192000. analyse() works out its own size from the
    // captured length and reports that one in the curve.
    Plan planMeasurement (double sampleRate)
    {
        Plan plan;
        plan.sweepSamples = static_cast<int> (2.0 * sampleRate);
        plan.targetSamples = plan.sweepSamples + static_cast<int> (0.3 * sampleRate);
        plan.reservedSamples = plan.targetSamples + 4096;
        plan.fftSize = nextPowerOfTwo (2 * plan.sweepSamples);
        return plan;
    }

    // The sweep's 2 s plus 2 s of grace: about 4 s in all, against a capture target of 2.3 s.
    double captureTimeoutSeconds (double sampleRate)
    {
        return static_cast<double> (planMeasurement (sampleRate).sweepSamples) / sampleRate + 2.0;
    }

    std::vector<float> makeSweep (double sampleRate)
    {
        const int n = planMeasurement (sampleRate).sweepSamples;
        std::vector<float> sweep (static_cast<size_t> (std::max (0, n)));
        const double T = static_cast<double> (n) / sampleRate;
        const double L = std::log (sweepEndHz / sweepStartHz);
        // An exponential sweep at half of full scale: the phase's derivative is sweepStartHz x
        // exp(t L / T), which reaches sweepEndHz at t = T. Each octave gets the same time, and the
        // phase starts at 0, so there is no step at the first sample.
        for (int i = 0; i < n; ++i)
            sweep[static_cast<size_t> (i)] = static_cast<float> (
                0.5 * std::sin (2.0 * pi * sweepStartHz * T / L * (std::exp (i / sampleRate * L / T) - 1.0)));
        return sweep;
    }

    // Both captures hold the same sweep, so its spectrum and any delay common to the two cancel in
    // the ratio. Only the first n samples are used, n being the shortest of the two captures and
    // length; with none the curve stays empty.
    Curve analyse (const std::vector<float>& speaker, const std::vector<float>& reference, int length,
                   double sampleRate, float refOhms)
    {
        Curve curve;
        const int n = static_cast<int> (std::min ({ speaker.size(), reference.size(),
                                                    static_cast<size_t> (std::max (0, length)) }));
        if (n < 1)
            return curve;

        // Padding to at least twice the capture: 110400 samples give 262144, which at 48 kHz is a
        // bin every 0.18 Hz.
        const int M = nextPowerOfTwo (2 * n);
        int order = 0;
        while ((1 << order) < M)
            ++order;
        curve.fftSize = M;

        // One transform, used twice: the speaker's spectrum is kept before the reference goes in.
        RealFft fft (std::max (1, order));
        // Fills the whole input each time, so nothing of the previous capture is left in the
        // padding. The output is M / 2 + 1 bins as real and imaginary pairs, hence getSize() + 2
        // floats.
        auto transform = [&] (const std::vector<float>& capture, std::vector<float>& bins)
        {
            float* in = fft.input();
            std::copy (capture.begin(), capture.begin() + n, in);
            std::fill (in + n, in + fft.getSize(), 0.0f);
            fft.perform();
            bins.assign (fft.output(), fft.output() + fft.getSize() + 2);
        };

        std::vector<float> s, r;
        transform (speaker, s);
        transform (reference, r);

        const float binHz = static_cast<float> (sampleRate / M);
        const int last = M / 2;
        const auto expected = static_cast<size_t> (std::max (0.0, (sweepEndHz - sweepStartHz) / static_cast<double> (binHz) + 2.0));
        curve.freqs.reserve (expected);
        curve.ohms.reserve (expected);
        curve.degrees.reserve (expected);

        // Bins are appended in rising frequency, the order that resampleLog's binary searches
        // need.
        for (int j = 1; j <= last; ++j)
        {
            const float f = static_cast<float> (j) * binHz;
            if (f < static_cast<float> (sweepStartHz) || f > static_cast<float> (sweepEndHz))
                continue;

            const double sr = s[static_cast<size_t> (2 * j)], si = s[static_cast<size_t> (2 * j + 1)];
            const double rr = r[static_cast<size_t> (2 * j)], ri = r[static_cast<size_t> (2 * j + 1)];
            const double magS = std::sqrt (sr * sr + si * si);
            const double magR = std::sqrt (rr * rr + ri * ri);

            // S x conj(R): the speaker voltage against the current through R_ref.
            const double re = sr * rr + si * ri;
            // The angle of S x conj(R) is that of S / R without a division: positive where the
            // speaker voltage leads the current, wrapped to ±180 degrees.
            const double im = si * rr - sr * ri;

            curve.freqs.push_back (f);
            // The tiny terms keep an empty reference bin from dividing by zero; a bin silent in
            // both captures reads as refOhms.
            curve.ohms.push_back (static_cast<float> ((magS + 1.0e-12) / (magR + 1.0e-12) * static_cast<double> (refOhms)));
            curve.degrees.push_back (static_cast<float> (std::atan2 (im, re) * 180.0 / pi));
        }

        return curve;
    }

    // valid only says that the curve has points; resonanceHz may still be -1.
    Summary summarise (const Curve& curve)
    {
        Summary summary;
        if (curve.ohms.empty())
            return summary;

        summary.valid = true;
        summary.zMinOhms = *std::min_element (curve.ohms.begin(), curve.ohms.end());
        summary.resonanceHz = findResonanceHz (curve.freqs, curve.ohms);
        return summary;
    }

    LogGrid resampleLog (const std::vector<float>& freqs, const std::vector<float>& ohms)
    {
        LogGrid grid;
        const auto count = std::min (freqs.size(), ohms.size());
        if (count < 2)
            return grid;

        const double edge = std::pow (2.0, 0.5 / pointsPerOctave);
        // From 20 Hz to 20 kHz this is floor(478.4) + 1 = 479 points. The 1e-9 keeps a whole
        // number of steps from being rounded down to one fewer.
        const auto points = static_cast<int> (std::floor (pointsPerOctave * std::log2 (sweepEndHz / sweepStartHz) + 1.0e-9)) + 1;
        grid.freqs.reserve (static_cast<size_t> (points));
        grid.ohms.reserve (static_cast<size_t> (points));
        const auto fBegin = freqs.begin(), fEnd = freqs.begin() + static_cast<std::ptrdiff_t> (count);

        for (int k = 0; k < points; ++k)
        {
            const double f = sweepStartHz * std::pow (2.0, static_cast<double> (k) / pointsPerOctave);
            // The cell reaches half a grid step to each side of f, about 0.7 %. With bins 0.18 Hz
            // apart it holds some 79 of them at 1 kHz but only one or two at 20 Hz.
            const auto lo = std::lower_bound (fBegin, fEnd, static_cast<float> (f / edge));
            const auto hi = std::upper_bound (fBegin, fEnd, static_cast<float> (f * edge));
            double value = 0.0;

            if (hi - lo >= 3)
            {
                for (auto it = lo; it != hi; ++it)
                    value += static_cast<double> (ohms[static_cast<size_t> (it - fBegin)]);
                value /= static_cast<double> (hi - lo);
            }
            else
            {
                // Too few bins this low: between the two bins either side of f.
                auto above = std::lower_bound (fBegin, fEnd, static_cast<float> (f));
                // f lies above the last bin, so the last pair is used; the clamp on t then holds
                // the end value instead of extrapolating. Below the first bin i0 equals i1 and the
                // first value is held.
                if (above == fEnd)
                    --above;
                const auto i1 = static_cast<size_t> (above - fBegin);
                const auto i0 = i1 > 0 ? i1 - 1 : i1;
                const double f0 = freqs[i0], f1 = freqs[i1];
                const double t = f1 > f0 ? std::clamp ((f - f0) / (f1 - f0), 0.0, 1.0) : 0.0;
                value = static_cast<double> (ohms[i0]) + t * (static_cast<double> (ohms[i1]) - static_cast<double> (ohms[i0]));
            }

            grid.freqs.push_back (f);
            grid.ohms.push_back (value);
        }

        return grid;
    }

    float findResonanceHz (const std::vector<float>& freqs, const std::vector<float>& ohms)
    {
        const auto count = std::min (freqs.size(), ohms.size());
        if (count < 16)
            return -1.0f;

        const double minimum = *std::min_element (ohms.begin(), ohms.begin() + static_cast<std::ptrdiff_t> (count));
        // Written as a negation so that a NaN minimum is refused along with zero and negative
        // ones.
        if (! (minimum > 0.0))
            return -1.0f;

        const auto grid = resampleLog (freqs, ohms);
        const int k = searchPeaks (grid.ohms, halfWindowPoints, minimum);
        if (k < 0)
            return -1.0f;

        // The peak between grid points: a parabola through the winner and its neighbours over
        // log frequency, where the grid is uniform.
        const double y0 = grid.ohms[static_cast<size_t> (k - 1)], y1 = grid.ohms[static_cast<size_t> (k)],
                     y2 = grid.ohms[static_cast<size_t> (k + 1)];
        // For 10, 12, 11 the curvature is -3 and the offset 0.5 x (-1) / (-3) = 0.17 steps,
        // raising the frequency by 0.24 %. A flat top has no curvature and keeps the grid point;
        // the clamp keeps the result within the winner's own cell.
        const double curvature = y0 - 2.0 * y1 + y2;
        double offset = 0.0;
        if (std::abs (curvature) > 1.0e-12)
            offset = std::clamp (0.5 * (y0 - y2) / curvature, -0.5, 0.5);

        return static_cast<float> (grid.freqs[static_cast<size_t> (k)] * std::pow (2.0, offset / pointsPerOctave));
    }

    int findResonanceIndexLinear (const std::vector<float>& ohms)
    {
        const int count = static_cast<int> (ohms.size());
        if (count < 16)
            return -1;

        const float minimum = *std::min_element (ohms.begin(), ohms.end());
        if (! (minimum > 0.0f))
            return -1;

        // The window is 1 % of the points to each side, at least 3: 1000 points give 10, 200 give
        // 3. It is a fixed number of points on the caller's own grid, and the index returned
        // refers to that grid.
        return searchPeaks (ohms, std::max (3, count / 100), static_cast<double> (minimum));
    }

    float autoTopOhms (const std::vector<float>& ohms)
    {
        if (ohms.empty())
            return 32.0f;
        // 10 % of headroom over the highest point: a 50 ohm peak gives 55, while peaks up to about
        // 29 ohms leave the top at 32.
        return std::max (32.0f, 1.1f * *std::max_element (ohms.begin(), ohms.end()));
    }

    juce::String refLabelText (float ohms)
    {
        return u8 ("기준 저항: ") + LevelText::oneDecimal (static_cast<double> (ohms)) + u8 (" Ω");
    }

    juce::String resultText (const Summary& summary)
    {
        // Any negative resonance is shown as none found within the measured range; the minimum
        // impedance is shown either way.
        const auto fs = summary.resonanceHz >= 0.0f ? "Fs = " + LevelText::hertz (static_cast<double> (summary.resonanceHz))
                                                    : u8 ("Fs: 측정 범위 안에 공진 없음");
        return fs + u8 ("  |  최소 임피던스 ") + LevelText::oneDecimal (static_cast<double> (summary.zMinOhms)) + u8 (" Ω");
    }

    juce::String measuringText() { return u8 ("임피던스 측정 중..."); }
    juce::String doneText() { return u8 ("완료"); }
    juce::String noInputText() { return u8 ("입력 신호가 녹음되지 않았습니다 -- 입력 장치와 채널을 확인하세요"); }
    // The input order named here is that of analyse's parameters: speaker first, then reference.
    juce::String needTwoInputsText() { return u8 ("입력 2채널 필요: 입력 1 = 스피커, 입력 2 = 기준 저항 양단"); }
    juce::String noReferenceText() { return u8 ("기준 채널이 없어 임피던스를 계산할 수 없습니다"); }
    juce::String noPointsText() { return u8 ("녹음이 너무 짧아 20 Hz ~ 20 kHz 구간을 계산할 수 없습니다"); }
    juce::String hintText() { return u8 ("기준 저항을 연결한 뒤 측정을 누르세요"); }
}
