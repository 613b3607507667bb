/*
 * Generates a logarithmic sine sweep and, from a reference signal and a path's response to it,
 * estimates that path's delay, gain and polarity. The estimate divides the response's spectrum by
 * the reference's within a band, takes a whole-sample delay from the peak of the resulting impulse
 * response, then refines it below one sample by fitting a line to the phase left over. Gain and
 * polarity come from the same band. Neither function keeps state between calls; unusable arguments
 * give an empty sweep or an early return before any estimate is filled in.
 */
#include "tests/rig/PathEstimate.h"

#include "tests/rig/ComplexFft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace rig
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr double fadeSeconds = 0.01;
    }

    std::vector<float> makeLogSweep (double fs, double seconds, double f1, double f2, float amplitude)
    {
        // The conditions are negated as a whole so that a NaN argument is rejected too.
        if (! (fs > 0.0 && seconds > 0.0 && f1 > 0.0 && f2 >= f1))
            return {};

        const auto length = static_cast<size_t> (std::llround (seconds * fs));
        std::vector<float> sweep (length, 0.0f);
        // Chosen so that f1 e^(rate seconds) = f2: 20 Hz to 20 kHz in 1 s gives ln 1000, about 6.9
        // per second.
        const double rate = std::log (f2 / f1) / seconds;

        for (size_t n = 0; n < length; ++n)
        {
            const double t = static_cast<double> (n) / fs;
            // Phase is the integral of f1 e^(rate t); the limit for f2 == f1 is a plain tone.
            const double phase = rate > 0.0 ? 2.0 * pi * f1 * (std::exp (rate * t) - 1.0) / rate
                                             : 2.0 * pi * f1 * t;
            sweep[n] = static_cast<float> (static_cast<double> (amplitude) * std::sin (phase));
        }

        // At 48 kHz the fade is 480 samples at each end; a sweep under 1920 samples fades over a
        // quarter of its length instead, so the two fades never overlap.
        const auto fade = std::min (static_cast<size_t> (std::llround (fadeSeconds * fs)), length / 4);
        for (size_t n = 0; n < fade; ++n)
        {
            const double g = 0.5 - 0.5 * std::cos (pi * static_cast<double> (n) / static_cast<double> (fade));
            sweep[n] = static_cast<float> (static_cast<double> (sweep[n]) * g);
            sweep[length - 1 - n] = static_cast<float> (static_cast<double> (sweep[length - 1 - n]) * g);
        }

        return sweep;
    }

    PathEstimate estimatePath (const std::vector<float>& reference, const std::vector<float>& response,
                               double fs, double fLo, double fHi)
    {
        PathEstimate result;
        if (reference.empty() || response.empty() || ! (fs > 0.0 && fLo >= 0.0 && fHi > fLo))
            return result;

        // Long enough that the cross-spectrum is a linear, not circular, correlation.
        const auto n = detail::nextPowerOfTwo (reference.size() + response.size());
        std::vector<std::complex<double>> x (n), r (n);
        std::copy (reference.begin(), reference.end(), x.begin());
        std::copy (response.begin(), response.end(), r.begin());
        detail::fft (x, false);
        detail::fft (r, false);

        const auto binOf = [n, fs] (double f) { return f * static_cast<double> (n) / fs; };
        // Bin 0 and bin n/2 stay out, so every bin k used here has a separate mirror bin n - k.
        const auto kLo = std::max<size_t> (1, static_cast<size_t> (std::ceil (binOf (fLo))));
        const auto kHi = std::min (n / 2 - 1, static_cast<size_t> (std::floor (binOf (fHi))));
        if (kHi < kLo)
            return result;

        double maxPower = 0.0;
        for (auto k = kLo; k <= kHi; ++k)
            maxPower = std::max (maxPower, std::norm (x[k]));
        if (maxPower <= 0.0)
            return result;

        // Bins where the reference has no energy say nothing about the path.
        const double floorPower = 1.0e-8 * maxPower;
        std::vector<std::complex<double>> h (n);
        for (auto k = kLo; k <= kHi; ++k)
            if (std::norm (x[k]) > floorPower)
                h[k] = r[k] * std::conj (x[k]) / std::norm (x[k]);

        // Coarse integer delay: the peak of the band-limited impulse response.
        std::vector<std::complex<double>> impulse (n);
        for (auto k = kLo; k <= kHi; ++k)
        {
            // The conjugate mirror makes the inverse transform real, so the peak search needs only
            // real parts. It compares absolute values, so an inverted path's negative peak counts
            // as well.
            impulse[k] = h[k];
            impulse[n - k] = std::conj (h[k]);
        }
        detail::fft (impulse, true);
        size_t peak = 0;
        for (size_t i = 1; i < n; ++i)
            if (std::abs (impulse[i].real()) > std::abs (impulse[peak].real()))
                peak = i;
        // The upper half of the circular result holds negative delays: with n = 1024, a peak at
        // 1020 means -4 samples.
        const double coarse = peak > n / 2 ? static_cast<double> (peak) - static_cast<double> (n)
                                           : static_cast<double> (peak);

        // Weighted least squares of the unwrapped residual phase against frequency. The weight is
        // the inverse of the phase variance under additive noise: |X|^2 |H|^2.
        double sw = 0.0, swx = 0.0, swy = 0.0, swxx = 0.0, swxy = 0.0, magnitudeSum = 0.0;
        size_t used = 0;
        double previousPhase = 0.0, unwrapped = 0.0;
        bool first = true;

        for (auto k = kLo; k <= kHi; ++k)
        {
            if (std::norm (x[k]) <= floorPower)
                continue;

            const double omega = 2.0 * pi * static_cast<double> (k) / static_cast<double> (n);
            // Taking out the coarse delay leaves only a gentle phase slope, which keeps the steps
            // between bins small enough to unwrap.
            const auto residual = h[k] * std::polar (1.0, omega * coarse);
            const double phase = std::arg (residual);

            // Each step is wrapped into -pi to pi, so going from 3.1 to -3.1 counts as about
            // +0.08, not -6.2.
            if (first)
                unwrapped = phase;
            else
                unwrapped += std::remainder (phase - previousPhase, 2.0 * pi);
            previousPhase = phase;
            first = false;

            const double w = std::norm (x[k]) * std::norm (h[k]);
            sw += w;
            swx += w * omega;
            swy += w * unwrapped;
            swxx += w * omega * omega;
            swxy += w * omega * unwrapped;
            magnitudeSum += std::abs (h[k]);
            ++used;
        }

        // Zero when all the weight sits at one frequency, where no slope can be fitted.
        const double determinant = sw * swxx - swx * swx;
        if (used < 2 || ! (sw > 0.0) || ! (determinant > 0.0))
            return result;

        // The fit has a free intercept, so an inverted path's constant half turn does not shift
        // the delay. For a delay of 100.3 with coarse 100 the slope is -0.3, giving 100 + 0.3.
        const double slope = (sw * swxy - swx * swy) / determinant;
        result.delaySamples = coarse - slope;

        double polarity = 0.0;
        for (auto k = kLo; k <= kHi; ++k)
        {
            if (std::norm (x[k]) <= floorPower)
                continue;
            const double omega = 2.0 * pi * static_cast<double> (k) / static_cast<double> (n);
            // With the full delay removed, h lies near the positive real axis, or the negative one
            // if inverted; the sign of the energy-weighted sum decides.
            polarity += std::norm (x[k]) * (h[k] * std::polar (1.0, omega * result.delaySamples)).real();
        }

        const double meanMagnitude = magnitudeSum / static_cast<double> (used);
        if (! (meanMagnitude > 0.0))
            return result;

        result.gainDb = 20.0 * std::log10 (meanMagnitude);
        result.inverted = polarity < 0.0;
        result.valid = std::isfinite (result.delaySamples) && std::isfinite (result.gainDb);
        return result;
    }
}
