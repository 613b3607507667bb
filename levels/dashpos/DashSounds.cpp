/*
 * Synthesises percussive sounds from decaying sine partials and a click of noise, and turns
 * embedded compressed clips into stereo buffers. Each synthetic sound starts as a silent buffer
 * that fixes its length; the layers are added into it, and the fade-in comes last so that it
 * covers them all. makeBandSound then scales the finished sum, which may exceed full scale until
 * that point. The clip path is separate: loadClips sends each table entry through decodeClip,
 * which reads, resamples and widens to two channels in that order. The only state kept between
 * calls is the constant clip table.
 */
#include "levels/dashpos/DashSounds.h"

#include <DashClipData.h>

#include <algorithm>
#include <cmath>

namespace DashPos
{
    namespace
    {
        constexpr double twoPi = 6.283185307179586476925286766559;

        // ratio multiplies the base frequency; tau is the time in seconds in which the partial
        // falls to 1/e (about 37 %) of its amplitude.
        struct Partial
        {
            double ratio;
            float amplitude;
            float tau;
        };

        // The sound lengths and fade times are single-precision constants: the float value times
        // the rate in double, truncated, is what fixes 23039 rather than 23040 samples at 48 kHz.
        int samplesFor (float seconds, double sampleRate)
        {
            return static_cast<int> (static_cast<double> (seconds) * sampleRate);
        }

        // At least one sample, even when the length truncates to zero, so the buffer is never
        // empty.
        std::vector<float> silence (float seconds, double sampleRate)
        {
            return std::vector<float> (static_cast<std::size_t> (std::max (1, samplesFor (seconds, sampleRate))), 0.0f);
        }

        // Adds to what the buffer already holds, so layers can be stacked. With f0 = 440 a ratio
        // of 2.006 sounds at 882.64 Hz.
        template <std::size_t N>
        void addPartials (std::vector<float>& sound, double sampleRate, double f0, const Partial (&partials)[N])
        {
            for (std::size_t i = 0; i < sound.size(); ++i)
            {
                const double t = static_cast<double> (i) / sampleRate;
                float sum = 0.0f;
                for (const auto& p : partials)
                {
                    const auto s = static_cast<float> (std::sin (twoPi * f0 * p.ratio * t));
                    sum += static_cast<float> (std::exp (-t / static_cast<double> (p.tau)) * static_cast<double> (s * p.amplitude));
                }
                sound[i] += sum;
            }
        }

        void fadeIn (std::vector<float>& sound, double sampleRate, float seconds)
        {
            // m is also the divisor below, hence the minimum of one. At 48 kHz 0.002 s gives 96
            // samples: gain 0 at sample 0, 0.5 at sample 48, and sample 96 is already left
            // untouched.
            const int m = std::max (1, samplesFor (seconds, sampleRate));
            const auto n = std::min (static_cast<std::size_t> (m), sound.size());
            for (std::size_t i = 0; i < n; ++i)
                sound[i] *= static_cast<float> (0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * static_cast<double> (i) / m)));
        }

        // A struck tone: the partials ring from the start, a click of noise marks the onset, and a
        // short fade-in keeps the first sample from stepping.
        template <std::size_t N>
        std::vector<float> struckSound (double sampleRate, float seconds, double f0, const Partial (&partials)[N],
                                        float clickSeconds, float clickAmplitude, std::uint64_t clickSeed, float fadeSeconds)
        {
            auto sound = silence (seconds, sampleRate);
            addPartials (sound, sampleRate, f0, partials);
            addNoiseBurst (sound, sampleRate, 0.0, static_cast<double> (clickSeconds), clickAmplitude, clickSeed);
            // Must follow the click: noise starts at full strength on the first sample, and only a
            // fade applied afterwards brings that sample to zero.
            fadeIn (sound, sampleRate, fadeSeconds);
            return sound;
        }
    }

    void addNoiseBurst (std::vector<float>& sound, double sampleRate, double startSeconds, double durationSeconds,
                        float amplitude, std::uint64_t seed)
    {
        // count divides the decay exponent below, so it must not be zero however short the
        // duration.
        const long long count = std::max (1LL, static_cast<long long> (durationSeconds * sampleRate));
        const auto first = static_cast<long long> (startSeconds * sampleRate);
        const auto length = static_cast<long long> (sound.size());
        constexpr std::uint64_t mask48 = (std::uint64_t { 1 } << 48) - 1;
        std::uint64_t state = seed;
        float prev = 0.0f;

        for (long long k = 0; k < count; ++k)
        {
            const long long index = first + k;
            // k keeps counting through skipped samples, so the decay stays tied to the burst's own
            // start even when that lies before the sound.
            if (index < 0 || index >= length)
                continue;

            state = (state * 0x5DEECE66Dull + 0xBull) & mask48;
            const auto bits = static_cast<std::uint32_t> ((state >> 16) & 0xffffffffull);
            // The upper 32 of the 48 state bits become a fraction. Values close to 2^32 round up
            // to 2^32 as a float, and the cap keeps r below 1 for them.
            const float r = std::min (static_cast<float> (bits) * 0x1p-32f, 0.99999988f);
            const float w = 2.0f * r - 1.0f;
            // Taking the difference from the previous value weakens the low frequencies. It can
            // reach almost 2 in magnitude, so amplitude is a scale and not the peak.
            sound[static_cast<std::size_t> (index)] += std::exp (-3.0f * static_cast<float> (k) / static_cast<float> (count)) * (w - prev) * amplitude;
            prev = w;
        }
    }

    std::vector<float> makeMidWooferSound (double sampleRate)
    {
        auto sound = silence (0.85f, sampleRate);

        // A thump whose pitch falls from 381.68 Hz to 146.8 Hz with a 14 ms time constant.
        for (std::size_t i = 0; i < sound.size(); ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            // The phase in cycles is the integral of the falling pitch. Its slope at t = 0 is
            // 146.8 + 3.28832 / 0.014 = 146.8 + 234.88 = 381.68 Hz, so changing the time constant
            // alone also changes the starting pitch.
            const auto s = static_cast<float> (std::sin (twoPi * (146.8 * t + 3.28832 * (1.0 - std::exp (-t / 0.014)))));
            sound[i] += s * static_cast<float> (std::exp (-t / 0.11));
        }

        addNoiseBurst (sound, sampleRate, 0.0, static_cast<double> (0.006f), 0.35f, 5501);
        // Whole multiples of the frequency the thump settles on, so the ringing continues at the
        // thump's final pitch.
        const Partial partials[] = { { 1.0, 0.85f, 0.6f }, { 2.0, 0.4f, 0.34f }, { 3.0, 0.2f, 0.2f }, { 4.0, 0.1f, 0.14f } };
        addPartials (sound, sampleRate, 146.8, partials);
        fadeIn (sound, sampleRate, 0.002f);
        return sound;
    }

    std::vector<float> makeMidrangeSound (double sampleRate)
    {
        const Partial partials[] = { { 1.0, 1.0f, 0.42f }, { 2.006, 0.38f, 0.24f }, { 3.017, 0.2f, 0.16f },
                                     { 4.035, 0.11f, 0.11f }, { 5.06, 0.06f, 0.08f } };
        return struckSound (sampleRate, 0.48f, 440.0, partials, 0.008f, 0.22f, 4402, 0.0015f);
    }

    std::vector<float> makeTweeterSound (double sampleRate)
    {
        // The close pair 2.41 and 2.412 lies 7.6 Hz apart at 3800 Hz and beats at that rate while
        // both ring.
        const Partial partials[] = { { 1.0, 1.0f, 0.3f }, { 2.41, 0.55f, 0.22f }, { 2.412, 0.5f, 0.24f },
                                     { 3.87, 0.28f, 0.15f }, { 5.53, 0.14f, 0.1f } };
        return struckSound (sampleRate, 0.55f, 3800.0, partials, 0.003f, 0.15f, 3303, 0.0008f);
    }

    std::vector<float> makeBandSound (int band, double sampleRate)
    {
        auto sound = band == 0 ? makeMidWooferSound (sampleRate)
                   : band == 1 ? makeMidrangeSound (sampleRate)
                               : makeTweeterSound (sampleRate);

        float peak = 0.0f;
        for (const float v : sound)
            peak = std::max (peak, std::abs (v));

        // Near-silence is left alone, since dividing by a tiny peak would blow it up. A peak of
        // 1.7 gives a gain of 0.5.
        if (peak > 1e-6f)
        {
            const float gain = 0.85f / peak;
            for (auto& v : sound)
                v *= gain;
        }
        return sound;
    }

    PanGains panGains (float panPercent)
    {
        // Maps -100..100 to an angle of 0..pi/2, where the squares of cosine and sine add up to 1.
        // Pan +50 gives 67.5 degrees, so left 0.383 and right 0.924; the clamp keeps both gains
        // from turning negative.
        const float theta = (std::clamp (panPercent, -100.0f, 100.0f) / 100.0f + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
        return { std::cos (theta), std::sin (theta) };
    }

    const ClipTable& embeddedClips()
    {
        // Built on the first call and kept for the program's life, so the returned reference stays
        // valid.
        static const ClipTable table {
            ClipSource { DashClipData::dashclip_left_mp3, static_cast<std::size_t> (DashClipData::dashclip_left_mp3Size) },
            ClipSource { DashClipData::dashclip_leftcentre_mp3, static_cast<std::size_t> (DashClipData::dashclip_leftcentre_mp3Size) },
            ClipSource { DashClipData::dashclip_centre_mp3, static_cast<std::size_t> (DashClipData::dashclip_centre_mp3Size) },
            ClipSource { DashClipData::dashclip_rightcentre_mp3, static_cast<std::size_t> (DashClipData::dashclip_rightcentre_mp3Size) },
            ClipSource { DashClipData::dashclip_right_mp3, static_cast<std::size_t> (DashClipData::dashclip_right_mp3Size) }
        };
        return table;
    }

    juce::AudioBuffer<float> decodeClip (juce::AudioFormatManager& formats, ClipSource source, double targetRate)
    {
        juce::AudioBuffer<float> empty (2, 0);
        if (source.data == nullptr || source.size == 0)
            return empty;

        // The stream reads the caller's bytes in place (the false argument), so they must outlive
        // the reader.
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (source.data, source.size, false)));
        if (reader == nullptr || reader->lengthInSamples < 1)
            return empty;

        const int channels = juce::jlimit (1, 2, static_cast<int> (reader->numChannels));
        const auto n = static_cast<int> (reader->lengthInSamples);
        juce::AudioBuffer<float> decoded (channels, n);
        reader->read (&decoded, 0, n, 0, true, channels > 1);

        juce::AudioBuffer<float> result;
        if (targetRate <= 0.0 || std::abs (reader->sampleRate - targetRate) < 0.5)
        {
            result = std::move (decoded);
        }
        else
        {
            // File samples consumed per output sample: a 96 kHz file at 48 kHz gives 2, and 1001
            // samples become 501, rounded up.
            const double ratio = reader->sampleRate / targetRate;
            const int m = std::max (0, static_cast<int> (std::ceil (n / ratio)));
            result.setSize (channels, m);
            for (int c = 0; c < channels; ++c)
            {
                // One per channel, because the interpolator carries its history from sample to
                // sample and would leak one channel into the next.
                juce::LagrangeInterpolator interpolator;
                interpolator.process (ratio, decoded.getReadPointer (c), result.getWritePointer (c), m);
            }
        }

        if (result.getNumChannels() == 1)
        {
            // The last argument keeps the existing samples while the second channel is added.
            // Doing this after the resampling means a mono file is interpolated once.
            result.setSize (2, result.getNumSamples(), true);
            result.copyFrom (1, 0, result, 0, 0, result.getNumSamples());
        }
        return result;
    }

    Clips loadClips (const ClipTable& table, double targetRate)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        Clips clips;
        // Slot k matches table entry k; a clip that fails to decode leaves an empty buffer there
        // and does not stop the others.
        for (std::size_t k = 0; k < table.size(); ++k)
            clips[k] = decodeClip (formats, table[k], targetRate);

        formats.clearFormats();
        return clips;
    }
}
