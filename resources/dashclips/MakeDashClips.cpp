// Writes the dashboard position screen's five reference clips as 16-bit stereo WAV files at
// 44.1 kHz, one phrase placed at left, left-centre, centre, right-centre and right. The build encodes
// them as MP3 (plain stereo, so each channel keeps its level) and embeds them; no audio is kept in
// the repository.
//
// The phrase is four plucked tones rising over a G major chord and a soft tick before the first and
// after the last tone, 2.4 s in all. A clip takes the phrase times the constant-power pan gains of
// its point (the screen's own law) and delays the farther channel by up to a quarter of a
// millisecond, the small interaural difference a sound at that place would have. Everything is
// computed from fixed numbers (the tick's noise from a fixed-seed generator), so every build writes
// the same files.
//
// Usage: MakeDashClips <output folder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    constexpr int sampleRate = 44100;
    constexpr double pi = 3.14159265358979323846;

    // One plucked string: a few harmonics, the higher ones dying faster, with a 2 ms attack.
    void addPluck (std::vector<double>& out, double startSeconds, double f0, double amplitude)
    {
        const auto first = static_cast<std::size_t> (startSeconds * sampleRate);
        const double harmonicLevels[] = { 1.0, 0.5, 0.3, 0.18, 0.1, 0.05 };
        for (std::size_t i = first; i < out.size(); ++i)
        {
            const double t = static_cast<double> (i - first) / sampleRate;
            const double attack = std::min (1.0, t / 0.002);
            double v = 0.0;
            for (int h = 0; h < 6; ++h)
            {
                const double n = h + 1.0;
                if (f0 * n >= 16000.0)
                    break;
                v += harmonicLevels[h] * std::exp (-t * (2.2 + 1.6 * n)) * std::sin (2.0 * pi * f0 * n * t);
            }
            out[i] += amplitude * attack * v;
        }
    }

    // A soft tick: 4 ms of differenced white noise decaying by e^-4.
    void addTick (std::vector<double>& out, double startSeconds, double amplitude, std::uint32_t seed)
    {
        const auto first = static_cast<std::size_t> (startSeconds * sampleRate);
        const int count = sampleRate * 4 / 1000;
        std::uint32_t state = seed;
        double prev = 0.0;
        for (int k = 0; k < count && first + static_cast<std::size_t> (k) < out.size(); ++k)
        {
            state = state * 1664525u + 1013904223u;
            const double w = static_cast<double> (state >> 8) / 8388608.0 - 1.0;
            out[first + static_cast<std::size_t> (k)] += amplitude * std::exp (-4.0 * k / count) * (w - prev);
            prev = w;
        }
    }

    std::vector<double> makePhrase()
    {
        std::vector<double> phrase (static_cast<std::size_t> (2.4 * sampleRate), 0.0);
        addTick (phrase, 0.05, 0.25, 7);
        addPluck (phrase, 0.15, 196.00, 0.5);
        addPluck (phrase, 0.55, 246.94, 0.45);
        addPluck (phrase, 0.95, 293.66, 0.45);
        addPluck (phrase, 1.35, 392.00, 0.4);
        addTick (phrase, 2.05, 0.2, 11);

        double peak = 0.0;
        for (const double v : phrase)
            peak = std::max (peak, std::abs (v));
        for (auto& v : phrase)
            v *= 0.7 / peak;
        return phrase;
    }

    void put16 (std::FILE* f, std::uint32_t v, int bytes)
    {
        for (int b = 0; b < bytes; ++b)
            std::fputc (static_cast<int> ((v >> (8 * b)) & 0xffu), f);
    }

    bool writeStereoWav (const std::string& path, const std::vector<double>& left, const std::vector<double>& right)
    {
        std::FILE* f = std::fopen (path.c_str(), "wb");
        if (f == nullptr)
            return false;

        const auto frames = static_cast<std::uint32_t> (left.size());
        const std::uint32_t dataBytes = frames * 4u;
        std::fputs ("RIFF", f);
        put16 (f, 36u + dataBytes, 4);
        std::fputs ("WAVEfmt ", f);
        put16 (f, 16u, 4);
        put16 (f, 1u, 2);
        put16 (f, 2u, 2);
        put16 (f, static_cast<std::uint32_t> (sampleRate), 4);
        put16 (f, static_cast<std::uint32_t> (sampleRate) * 4u, 4);
        put16 (f, 4u, 2);
        put16 (f, 16u, 2);
        std::fputs ("data", f);
        put16 (f, dataBytes, 4);

        for (std::size_t i = 0; i < left.size(); ++i)
            for (const double v : { left[i], right[i] })
            {
                const auto s = static_cast<std::int32_t> (std::lround (std::clamp (v, -1.0, 1.0) * 32767.0));
                put16 (f, static_cast<std::uint32_t> (s), 2);
            }

        return std::fclose (f) == 0;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const std::string folder = argv[1];
    const char* names[] = { "left", "leftcentre", "centre", "rightcentre", "right" };
    const auto phrase = makePhrase();

    for (int k = 0; k < 5; ++k)
    {
        // The screen's pan law, in single precision as the screen computes it.
        const float pan = -1.0f + 0.5f * static_cast<float> (k);
        const float theta = (pan + 1.0f) * static_cast<float> (pi / 4.0);
        const double gainLeft = static_cast<double> (std::cos (theta));
        const double gainRight = static_cast<double> (std::sin (theta));

        // The channel away from the sound hears it later: 0.25 ms at the far sides.
        const auto delay = static_cast<std::size_t> (std::lround (static_cast<double> (std::abs (pan)) * 0.00025 * sampleRate));
        std::vector<double> left (phrase.size(), 0.0), right (phrase.size(), 0.0);
        for (std::size_t i = 0; i < phrase.size(); ++i)
        {
            const double near = phrase[i];
            const double late = i >= delay ? phrase[i - delay] : 0.0;
            left[i] = gainLeft * (pan > 0.0f ? late : near);
            right[i] = gainRight * (pan < 0.0f ? late : near);
        }

        const std::string path = folder + "/dashclip_" + names[k] + ".wav";
        if (! writeStereoWav (path, left, right))
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
