/*
 * Turns a block of samples into a windowed spectrum and reads distortion figures off it.
 * computeSpectrum() comes first. Its result goes to measureThd() or measureImd(), which sum the
 * energy in narrow bands through bandAmplitude() and bandBins(), and resultText() words the
 * outcome. An unusable input travels as an empty spectrum: its bands are empty, their amplitude is
 * 0, and the measurement ends as noSignal. No state is kept between calls.
 */
#include "distortion/readings/ToneDistortionAnalysis.h"

#include "core/RealFft.h"
#include "core/LevelText.h"
#include "core/Utf8.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace ToneDistortion
{
    namespace
    {
        // The reference must not be zero; both callers have checked it against signalFloor. The
        // small term keeps the logarithm finite: an amplitude of 0 reads as -240 dB. With 0.0025
        // against 0.25 the ratio is 0.01, so -40 dB and 1 %.
        Bar makeBar (int order, float hz, float amplitude, float reference)
        {
            const float ratio = amplitude / reference;
            return { order, hz, amplitude, 20.0f * std::log10 (ratio + 1.0e-12f), 100.0f * ratio };
        }
    }

    Spectrum computeSpectrum (const std::vector<float>& samples, double sampleRate)
    {
        Spectrum spectrum;
        const auto n = static_cast<int> (samples.size());
        if (n < 2)
            return spectrum;

        // Rounds up to a power of two: 24000 samples give log2 of about 14.55, so order 15 and
        // 32768 points, which at 48 kHz makes bins about 1.46 Hz wide.
        const int order = static_cast<int> (std::ceil (std::log2 (static_cast<double> (n))));
        if (order > RealFft::maxOrder)
            return spectrum;

        const int size = 1 << order;
        // Twice the transform size, because the result overwrites the input as real and imaginary
        // pairs. The zeros past the samples are the padding.
        std::vector<float> buffer (2 * static_cast<size_t> (size), 0.0f);

        const float twoPi = juce::MathConstants<float>::twoPi;
        // The window spans the n samples, not the padded size, so it has faded out where the
        // padding begins.
        for (int i = 0; i < n; ++i)
            buffer[static_cast<size_t> (i)] = 0.5f * samples[static_cast<size_t> (i)]
                                              * (1.0f - std::cos (twoPi * static_cast<float> (i) / static_cast<float> (n)));

        RealFft::transform (order).forward (buffer.data());

        spectrum.magnitudes.resize (static_cast<size_t> (size / 2 + 1));
        const float scale = 2.0f / static_cast<float> (n);
        for (size_t k = 0; k < spectrum.magnitudes.size(); ++k)
            spectrum.magnitudes[k] = std::hypot (buffer[2 * k], buffer[2 * k + 1]) * scale;

        spectrum.fftSize = size;
        spectrum.binWidth = static_cast<float> (sampleRate) / static_cast<float> (size);
        return spectrum;
    }

    Bins bandBins (const Spectrum& spectrum, float hz)
    {
        // The negated comparison also turns away a NaN bin width.
        if (spectrum.fftSize <= 0 || ! (spectrum.binWidth > 0.0f) || ! std::isfinite (hz))
            return {};

        // With bins of 1.4648 Hz, 1000 Hz lies at 682.67: centre 683, half width ceil (3.41) = 4,
        // bins 679 to 687. At 100 Hz the 0.5 % is under one bin, so the minimum of 2 applies and
        // gives bins 66 to 70.
        const float position = hz / spectrum.binWidth;
        const int centre = static_cast<int> (std::round (position));
        const int half = std::max (2, static_cast<int> (std::ceil (0.005f * position)));
        const int first = std::max (1, centre - half);
        const int last = std::min (centre + half, spectrum.fftSize / 2);
        return first <= last ? Bins { first, last } : Bins {};
    }

    float bandAmplitude (const Spectrum& spectrum, float hz)
    {
        const auto bins = bandBins (spectrum, hz);
        double sum = 0.0;
        for (int k = bins.first; k <= bins.last; ++k)
        {
            const auto m = static_cast<double> (spectrum.magnitudes[static_cast<size_t> (k)]);
            sum += m * m;
        }

        return static_cast<float> (std::sqrt (sum));
    }

    Result measureThd (const Spectrum& spectrum, float f1, double sampleRate)
    {
        Result result;
        const float h1 = bandAmplitude (spectrum, f1);
        // Written as a negation so that a NaN amplitude also ends as noSignal, the default outcome
        // of a Result.
        if (! (h1 >= signalFloor))
            return result;

        double sum = 0.0;
        for (int j = 2; j <= 10; ++j)
        {
            const float fj = static_cast<float> (j) * f1;
            // Harmonics rise with j, so the first one past half the rate ends the loop. A 5 kHz
            // tone at 48 kHz keeps 10, 15 and 20 kHz and stops at 25 kHz; a 13 kHz tone keeps none
            // and becomes noHarmonic.
            if (static_cast<double> (fj) > sampleRate / 2.0)
                break;

            const float a = bandAmplitude (spectrum, fj);
            result.bars.push_back (makeBar (j, fj, a, h1));
            sum += static_cast<double> (a) * static_cast<double> (a);
        }

        result.outcome = result.bars.empty() ? Outcome::noHarmonic : Outcome::measured;
        result.percent = static_cast<float> (100.0 * std::sqrt (sum) / static_cast<double> (h1));
        return result;
    }

    Result measureImd (const Spectrum& spectrum, float f1, float f2, double sampleRate)
    {
        Result result;
        const float carrier = bandAmplitude (spectrum, f1);
        if (! (carrier >= signalFloor))
            return result;

        double sum = 0.0;
        bool anySideband = false;
        for (int k = 1; k <= 4; ++k)
        {
            const float upper = f1 + static_cast<float> (k) * f2;
            const float lower = f1 - static_cast<float> (k) * f2;
            // A sideband outside the band counts as 0 rather than ending the loop, since its
            // partner on the other side may still be measurable.
            const bool upperIn = static_cast<double> (upper) < sampleRate / 2.0;
            const bool lowerIn = lower > 20.0f;
            const float u = upperIn ? bandAmplitude (spectrum, upper) : 0.0f;
            const float l = lowerIn ? bandAmplitude (spectrum, lower) : 0.0f;
            anySideband = anySideband || upperIn || lowerIn;

            // Both sidebands of an order merge into one bar by root sum of squares: 0.003 and
            // 0.004 give 0.005.
            const float s = std::sqrt (l * l + u * u);
            result.bars.push_back (makeBar (k, upper, s, carrier));
            sum += static_cast<double> (s) * static_cast<double> (s);
        }

        result.percent = static_cast<float> (100.0 * std::sqrt (sum) / static_cast<double> (carrier));
        result.outcome = anySideband ? Outcome::measured : Outcome::noHarmonic;
        // Four bars were pushed whatever was in range, so they are dropped when none of them
        // measured anything.
        if (! anySideband)
            result.bars.clear();

        return result;
    }

    float amplitudeForLevelItem (int item)
    {
        static constexpr float amplitudes[] { 0.5f, 0.25f, 0.125f, 0.063f };
        return amplitudes[std::clamp (item, 1, 4) - 1];
    }

    juce::String noSignalText()
    {
        return u8 ("신호 없음 — 마이크에 시험음이 들어오지 않습니다. 입력과 출력 연결을 확인하세요.");
    }

    juce::String noHarmonicText (Mode mode)
    {
        if (mode == Mode::imd)
            return u8 ("측정할 상호변조 성분이 없습니다 — 측파대가 모두 측정 대역 밖에 있습니다. 주파수를 바꾸세요.");

        return u8 ("측정할 고조파가 없습니다 — 2차 고조파가 샘플레이트의 절반을 넘습니다. 주파수를 낮추세요.");
    }

    juce::String resultText (Mode mode, const Result& result)
    {
        if (result.outcome == Outcome::noSignal)
            return noSignalText();

        if (result.outcome == Outcome::noHarmonic)
            return noHarmonicText (mode);

        const double percent = static_cast<double> (result.percent);
        // The decibels come from the same ratio as the percentage: 1 % is -40 dB, and 0 % stops at
        // -240 dB instead of minus infinity.
        return juce::String (mode == Mode::imd ? "IMD(SMPTE) = " : "THD = ") + LevelText::percent (percent) + "  |  "
             + LevelText::oneDecimal (20.0 * std::log10 (percent / 100.0 + 1.0e-12)) + " dB";
    }
}
