#include "analysis/soundmeter/WeightingFilter.h"

#include <cmath>
#include <complex>

namespace
{
    // The pole frequencies of the A and C weightings, Hz.
    constexpr double f1 = 20.598997;
    constexpr double f2 = 107.65265;
    constexpr double f3 = 737.86223;
    constexpr double f4 = 12194.217;

    constexpr double pi = 3.14159265358979323846;

    // The cascade's response at f, from the coefficients as stored, so the scaling to 0 dB at 1 kHz
    // also absorbs what rounding them to floats changed.
    std::complex<double> responseAt (const WeightingFilter& filter, double frequencyHz, double sampleRate)
    {
        const double w = 2.0 * pi * frequencyHz / sampleRate;
        const std::complex<double> z1 (std::cos (w), -std::sin (w));
        const auto z2 = z1 * z1;

        std::complex<double> h (1.0, 0.0);
        for (int i = 0; i < filter.count; ++i)
        {
            const auto& s = filter.sections[static_cast<std::size_t> (i)];
            const auto num = static_cast<double> (s.b0) + static_cast<double> (s.b1) * z1 + static_cast<double> (s.b2) * z2;
            const auto den = 1.0 + static_cast<double> (s.a1) * z1 + static_cast<double> (s.a2) * z2;
            h *= num / den;
        }
        return h;
    }
}

void WeightingFilter::design (int weightingType, double sampleRate)
{
    type = weightingType;
    for (auto& s : sections)
        s.s1 = s.s2 = s.s3 = s.s4 = 0.0f;
    count = 0;

    if (weightingType == z || ! (sampleRate > 0.0))
        return;

    const double k = 2.0 * sampleRate;
    const auto prewarp = [k, sampleRate] (double f) { return k * std::tan (pi * f / sampleRate); };
    const double w1 = prewarp (f1), w2 = prewarp (f2), w3 = prewarp (f3), w4 = prewarp (f4);
    const double k2 = k * k;

    // s^2 / (s + w1)^2: the low corner, common to both.
    addSection (k2, -2.0 * k2, k2, (k + w1) * (k + w1), 2.0 * (k + w1) * (w1 - k), (w1 - k) * (w1 - k));

    if (weightingType == a)
    {
        // s^2 / (s + w4)^2
        addSection (k2, -2.0 * k2, k2, (k + w4) * (k + w4), 2.0 * (k + w4) * (w4 - k), (w4 - k) * (w4 - k));
        // 1 / ((s + w2)(s + w3))
        addSection (1.0, 2.0, 1.0, (k + w3) * (k + w2), (w3 - k) * (k + w2) + (k + w3) * (w2 - k), (w3 - k) * (w2 - k));
    }
    else
    {
        // 1 / (s + w4)^2
        addSection (1.0, 2.0, 1.0, (k + w4) * (k + w4), 2.0 * (w4 - k) * (k + w4), (w4 - k) * (w4 - k));
    }

    // The whole gain goes into the first section; the cascade is run in this order, so its first
    // numerator is huge and its last tiny, which single precision carries without trouble.
    const double gain = std::abs (responseAt (*this, 1000.0, sampleRate));
    if (gain > 1e-12)
    {
        auto& first = sections[0];
        first.b0 = static_cast<float> (static_cast<double> (first.b0) / gain);
        first.b1 = static_cast<float> (static_cast<double> (first.b1) / gain);
        first.b2 = static_cast<float> (static_cast<double> (first.b2) / gain);
    }
}

void WeightingFilter::addSection (double b0, double b1, double b2, double a0, double a1, double a2)
{
    if (count >= maxSections || std::abs (a0) < 1e-30)
        return;

    auto& s = sections[static_cast<std::size_t> (count)];
    s.b0 = static_cast<float> (b0 / a0);
    s.b1 = static_cast<float> (b1 / a0);
    s.b2 = static_cast<float> (b2 / a0);
    s.a1 = static_cast<float> (a1 / a0);
    s.a2 = static_cast<float> (a2 / a0);
    ++count;
}
