#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace Session
{
    // One channel's sweep result: what the time-alignment screen hands to every other screen, the
    // session file and the reports. The session file stores each field under its own name.
    struct Measurement
    {
        juce::String id;                // channel id in the channel catalogue
        juce::String name;              // the channel's name when the record was made
        juce::uint32 colour = 0;        // ARGB trace colour

        // From 5 ms before the main peak to 250 ms after it (less where the deconvolution ended),
        // scaled so that the largest absolute sample is 1, sign kept.
        std::vector<float> ir;

        // Bins 0 .. N/2 of the deconvolution size N (bin k at k * sampleRate / N Hz), unsmoothed.
        // magDb has the microphone correction applied and reads 0 dB at the 1 kHz bin; phaseDeg is
        // wrapped to [-180, 180) and referred to the impulse peak. Records read from files may hold
        // any lengths: readers check sizes.
        std::vector<float> magDb;
        std::vector<float> phaseDeg;

        double sampleRate = 48000.0;
        float delayMs = 0.0f;           // arrival time, the interface's own latency taken off
        // The latency taken off: the loopback calibration's round trip, else the device's own report.
        // Unknown for records of session files, which do not store it.
        std::optional<float> latencyMs;
        float snrDb = 0.0f;             // -20 .. 120
        bool polarityPositive = true;   // the impulse peak sample is not negative
        bool polarityCertain = true;    // peak clarity above 0.25
        bool clipped = false;           // the input overloaded (averaged takes: in any pass)

        // What the normalisations of magDb took away (the window's peak scaling and the 1 kHz
        // reading): magDb + levelDb is the response as recorded, referred to 48 kHz, so channels
        // can be compared and summed at their true levels. A path of unity gain reads about
        // +35.7 dB (SweepAnalysis::Result::levelDb). Unknown for records of older session files.
        std::optional<float> levelDb;
    };

    // Both curves present: what counts as a result outside the time-alignment screen (the session
    // file, the reports and every screen built on a channel's response).
    inline bool hasCurves (const Measurement& record) noexcept
    {
        return ! record.magDb.empty() && ! record.phaseDeg.empty();
    }
}
