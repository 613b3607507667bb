#pragma once

#include "session/model/Measurement.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Each channel's level and the gain the installer enters into the car's DSP to match the channels:
// the quietest channel stays as it is and every other one comes down to it (lowering keeps the
// headroom that raising would spend). The guided level-matching check, the reports and the DSP
// input sheet all count it here, so one take reads the same gain everywhere.
//
//     // takes reading 80.0, 82.5 and 80.2 dB over 200 Hz - 4 kHz
//     const auto gains = ChannelLevels::gainsToEnter ({ 80.0f, 82.5f, 80.2f });   // 0, -2.5, -0.2 dB
//     ChannelLevels::leftAsItIs (gains[2]);                                        // true: within 0.3 dB
namespace ChannelLevels
{
    // The band the level is read over: above the subwoofer's and below the tweeter's own range, where
    // every unit of a car system still plays.
    inline constexpr double bandLowHz = 200.0;
    inline constexpr double bandHighHz = 4000.0;

    // A gain this close to 0 dB is no change worth entering.
    inline constexpr double unchangedWithinDb = 0.3;

    // The take's level between 200 Hz and 4 kHz: the power mean of its magDb bins plus the level its
    // normalisation took away (levelDb), so that channels compare at their true levels. None for a
    // curve of fewer than 8 bins, a rate that is not a positive finite number, a band that falls
    // into one bin, or a take without levelDb (one of an older session file): a curve alone reads
    // 0 dB at 1 kHz, which says nothing of its level.
    std::optional<float> bandLevel (const Session::Measurement& m);

    // The quietest level minus each one, dB, in the same order: 0 for the quietest, below 0 for the
    // rest. Computed in double.
    std::vector<double> gainsToEnter (const std::vector<float>& levels);

    bool leftAsItIs (double gainDb) noexcept;

    // One channel of a table: how far it plays above the quietest channel and the gain to enter.
    // Both none for a take without a level, and for every take while fewer than two have one (there
    // is nothing to match then).
    struct Entry
    {
        std::optional<double> aboveQuietestDb;
        std::optional<double> gainDb;
    };

    // One entry per take, in order, for any list of Session::Measurement (a vector, Session::Takes).
    template <typename Takes>
    std::vector<Entry> entriesOf (const Takes& takes);

    std::vector<Entry> entriesFor (const std::vector<std::optional<float>>& levels);

    // The texts of a table cell: "+2.5 dB" above the quietest; "-2.5 dB" to enter, "그대로 (기준)"
    // within 0.3 dB; "--" for none.
    juce::String aboveQuietestText (const std::optional<double>& db);
    juce::String gainText (const std::optional<double>& gainDb);

    template <typename Takes>
    std::vector<Entry> entriesOf (const Takes& takes)
    {
        std::vector<std::optional<float>> levels;

        for (const auto& m : takes)
            levels.push_back (bandLevel (m));

        return entriesFor (levels);
    }
}
