/*
 * Turns a waveform choice, a frequency and a running phase into audio samples. For each sample,
 * render bends the frequency if vibrato is on, takes a raw value from the white source, the pink
 * filter or shape, scales it by amplitude and then advances the phase. shape depends on its
 * arguments alone and hands the three irregular forms to the helpers above it. Both phases outlive
 * the call, so a periodic waveform continues across block boundaries without a jump.
 */
#include "analysis/scope/ScopeGenerator.h"

#include <cmath>
#include <iterator>

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr double pi = juce::MathConstants<double>::pi;

    double mountainShape (double phi) noexcept
    {
        // Six harmonics with staggered phases, and two partials that are not whole multiples (so
        // they break at the end of each period, as a ridge line does).
        constexpr int harmonics[] = { 1, 2, 3, 5, 7, 11 };
        // Paired with harmonics by index; the loop's bound comes from harmonics, so a shorter
        // weights array would be read past its end.
        constexpr double weights[] = { 0.5, 0.3, 0.2, 0.12, 0.07, 0.04 };

        double s = 0.0;
        for (size_t i = 0; i < std::size (harmonics); ++i)
        {
            const auto k = static_cast<double> (harmonics[i]);
            s += weights[i] * std::sin (k * phi + k * 0.31415 * pi);
        }

        return s + 0.01 * std::sin (41.3 * phi) + 0.018 * std::sin (23.7 * phi);
    }

    // A sine squared with its sign kept, which flattens the zero crossings: a sine of -0.5 gives
    // -0.25. The ripple is added only while p lies between 0.2 and 0.45.
    double seaShape (double phi, double p) noexcept
    {
        const auto s = std::sin (phi);
        auto q = s >= 0.0 ? s * s : -s * s;

        if (p > 0.2 && p < 0.45)
            q += 0.25 * std::sin (8.0 * phi + 0.9424779);

        return q;
    }

    float volcanoShape (float phi, float p) noexcept
    {
        const auto rise = p < 0.15f ? p / 0.15f : 0.0f;
        const auto decay = (p >= 0.15f && p < 0.9f) ? std::exp (-4.5f * (p - 0.15f) / 0.75f) : 0.0f;
        const auto tremor = p >= 0.9f ? 0.08f * std::sin (11.0f * phi + 1.2f) : 0.0f;
        const auto burst = (p > 0.14f && p < 0.22f) ? 0.35f * std::sin (6.0f * phi) : 0.0f;

        // Maps a sum of 0 to -1 and 1.5 to +1; the headroom above 1 is for burst, which overlaps
        // the end of the rise and the start of the decay.
        return (decay + rise + tremor + burst) / 1.5f * 2.0f - 1.0f;
    }
}

float ScopeGenerator::shape (int waveform, float phase) noexcept
{
    const auto p = phase / twoPi;

    switch (waveform)
    {
        case sine:       return std::sin (phase);
        case square:     return phase < juce::MathConstants<float>::pi ? 1.0f : -1.0f;
        // Begins at +1, passes 0 at p = 0.25 and reaches -1 at p = 0.5.
        case triangle:   return 2.0f * std::abs (2.0f * p - 1.0f) - 1.0f;
        case sawRising:  return 1.0f - 2.0f * p;
        case sawFalling: return 2.0f * p - 1.0f;
        case mountain:   return static_cast<float> (mountainShape (static_cast<double> (phase)));
        case sea:        return static_cast<float> (seaShape (static_cast<double> (phase), static_cast<double> (p)));
        case volcano:    return volcanoShape (phase, p);
        default:         return 0.0f;
    }
}

double ScopeGenerator::nextWhite() noexcept
{
    // The unsigned cast moves negative integers into the upper half, so u covers [0, 1) and the
    // result [-1, 1). Without it u would run from -0.5 to 0.5.
    const auto u = static_cast<double> (static_cast<juce::uint32> (random.nextInt())) / 4294967296.0;
    return 2.0 * u - 1.0;
}

void ScopeGenerator::render (float* out, int n, const Settings& settings) noexcept
{
    const auto rate = static_cast<float> (settings.sampleRate);
    const auto vibratoStep = 31.415928f / rate;     // 2π × 5 Hz per second

    for (int i = 0; i < n; ++i)
    {
        auto f = settings.frequency;
        // vibratoPhase moves only while vibrato is on, so switching it back on resumes the swing
        // where it stopped. At 1000 Hz the frequency moves between 995 and 1005 Hz.
        if (settings.vibratoOn)
        {
            f *= 1.0f + 0.005f * std::sin (vibratoPhase);
            vibratoPhase = std::fmod (vibratoPhase + vibratoStep, twoPi);
        }

        const auto increment = f * twoPi / rate;

        float raw;
        if (settings.waveform == whiteNoise)
            raw = static_cast<float> (nextWhite());
        else if (settings.waveform == pinkNoise)
            raw = pink.next (nextWhite());      // the engine's filter: Kellet's, scaled by 0.11
        else
            raw = shape (settings.waveform, phase);

        out[i] = raw * amplitude;
        // Wrapping keeps the phase small, since a float that kept growing would lose the
        // resolution to add the increment accurately.
        phase = std::fmod (phase + increment, twoPi);
    }
}
