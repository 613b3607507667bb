/*
 * Designs the filter sections for a channel's crossover and parametric settings and works out
 * their magnitude in dB, at one frequency or along a whole curve. For the curve, both cascades and
 * the bands are gathered into one list of sections, whose squared magnitudes are multiplied at
 * each bin before being turned into dB. The single-frequency functions evaluate one cascade or
 * band alone. Nothing is kept between calls, so the functions need no set order.
 */
#include "tuning/xover/XoverAnalysis.h"

#include "core/OutputFilters.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586476925;

    // The sections of one channel as the engine designs them, each with its order.
    struct DesignedChannel
    {
        std::vector<Biquad> sections;
        // Runs parallel to sections: the curve reads both with the same index, so every push to
        // one needs a push to the other.
        std::vector<bool> firstOrder;
    };

    void addCascade (DesignedChannel& channel, float hz, int slope, int type, bool highPass, double fs)
    {
        CascadeSections sections {};
        const auto count = designCascade (sections, hz, slope, type, highPass, fs);
        const auto plan = cascadePlan (slope, type);

        for (int k = 0; k < count; ++k)
        {
            channel.sections.push_back (sections[static_cast<size_t> (k)]);
            // The first-order section follows the second-order ones, so its index equals their
            // number: with one second-order section ahead of it, k = 1 is flagged.
            channel.firstOrder.push_back (plan.firstOrder && k == plan.numSecondOrder);
        }
    }

    Biquad designBand (const PeqBand& band, double fs)
    {
        Biquad section;
        designPeaking (section, band.freqHz, band.gainDb, std::max (band.q, OutputFilters::minParametricQ), fs);
        return section;
    }

    DesignedChannel designChannel (const XoverSettings& settings, double fs)
    {
        DesignedChannel channel;
        addCascade (channel, settings.hpfHz, settings.hpfSlope, settings.hpfType, true, fs);
        addCascade (channel, settings.lpfHz, settings.lpfSlope, settings.lpfType, false, fs);

        for (const auto& band : settings.peq)
        {
            const auto section = designBand (band, fs);

            // A pass-through band costs the engine nothing and changes no point of the curve.
            if (! section.isUnity())
            {
                channel.sections.push_back (section);
                channel.firstOrder.push_back (false);
            }
        }

        return channel;
    }
}

float crossoverSectionQ (int type, int order, int section) noexcept
{
    // Each order adds 6 dB per octave, so order 4 asks for the plan of slope 24. Orders below 1
    // are planned as order 1.
    const auto plan = cascadePlan (std::max (order, 1) * 6, type);

    if (section < 0 || section >= plan.numSecondOrder)
        return 0.0f;

    return plan.q[static_cast<size_t> (section)];
}

float highPassCascadeDb (float f, float cutoffHz, int slope, int type, double sampleRate)
{
    return static_cast<float> (crossoverMagnitudeDb (f, sampleRate, cutoffHz, slope, type, true));
}

float lowPassCascadeDb (float f, float cutoffHz, int slope, int type, double sampleRate)
{
    return static_cast<float> (crossoverMagnitudeDb (f, sampleRate, cutoffHz, slope, type, false));
}

float peakingBandDb (float f, const PeqBand& band, double sampleRate)
{
    const auto section = designBand (band, sampleRate);
    return section.isUnity() ? 0.0f : static_cast<float> (secondOrderMagnitudeDb (section, f, sampleRate));
}

void crossoverResponseCurve (const XoverSettings& settings, double sampleRate,
                             std::vector<float>& freqsHz, std::vector<float>& levelsDb)
{
    const auto fs = sampleRate > 0.0 ? sampleRate : xoverFallbackSampleRate;
    // At 48 kHz a bin is about 2.93 Hz wide, which puts the last point, 8192, at 24 kHz.
    const auto binHz = static_cast<float> (fs / static_cast<double> (xoverCurveFftSize));
    const auto channel = designChannel (settings, fs);

    freqsHz.resize (static_cast<size_t> (xoverCurvePoints));
    levelsDb.resize (static_cast<size_t> (xoverCurvePoints));
    freqsHz[0] = 0.0f;
    levelsDb[0] = 0.0f;

    for (size_t i = 1; i < freqsHz.size(); ++i)
    {
        const auto f = static_cast<float> (i) * binHz;
        // The sines and cosines depend only on the frequency, so they are worked out once per
        // point and shared by all sections.
        const auto w = twoPi * static_cast<double> (f) / fs;
        const auto c1 = std::cos (w), s1 = std::sin (w);
        const auto c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);

        // |H|^2 of every section multiplied together and one logarithm per point. A deep stop band
        // of several cascades can underflow a double, so the product is folded into the sum of
        // logarithms before it gets that small.
        double power = 1.0;
        double db = 0.0;

        for (size_t k = 0; k < channel.sections.size(); ++k)
        {
            const auto& s = channel.sections[k];
            const auto b0 = static_cast<double> (s.b0), b1 = static_cast<double> (s.b1);
            const auto a1 = static_cast<double> (s.a1);
            const auto b2 = channel.firstOrder[k] ? 0.0 : static_cast<double> (s.b2);
            const auto a2 = channel.firstOrder[k] ? 0.0 : static_cast<double> (s.a2);

            // Numerator and denominator on the unit circle, with a leading denominator coefficient
            // of 1. The imaginary parts have their sign flipped, which squaring cancels.
            const auto nRe = b0 + b1 * c1 + b2 * c2, nIm = b1 * s1 + b2 * s2;
            const auto dRe = 1.0 + a1 * c1 + a2 * c2, dIm = a1 * s1 + a2 * s2;
            power *= (nRe * nRe + nIm * nIm) / std::max (dRe * dRe + dIm * dIm, 1.0e-300);

            if (power < 1.0e-200)
            {
                // A product of 1e-210 moves about -2100 dB into the sum and restarts at 1; a later
                // section of 1e-3 then adds -30 dB. The small addend keeps the logarithm finite
                // when the product is exactly zero.
                db += 10.0 * std::log10 (power + 1.0e-300);
                power = 1.0;
            }
        }

        db += 10.0 * std::log10 (power + 1.0e-300);
        freqsHz[i] = f;
        levelsDb[i] = static_cast<float> (db);
    }
}

bool crossoverBandOf (const XoverSettingsMap& settings, const juce::String& channelId, ChannelTarget::Band& out)
{
    const auto it = settings.find (channelId);

    if (it == settings.end())
        return false;

    const auto& s = it->second;

    // On false, out keeps whatever the caller had in it. With only one filter on, the other's
    // frequency is still copied at 0 or less, so readers of the band must check each one.
    if (s.hpfHz <= 0.0f && s.lpfHz <= 0.0f)
        return false;

    out.hpHz = s.hpfHz;
    out.lpHz = s.lpfHz;
    out.hpSlope = s.hpfSlope;
    out.lpSlope = s.lpfSlope;
    out.hpType = s.hpfType;
    out.lpType = s.lpfType;
    return true;
}
