/*
 * Reduces each take's curve to one level, compares the levels with the quietest and words the
 * outcome for table cells. The path is bandLevel per take, entriesFor over all of them, then the
 * two text functions; a level that cannot be had travels along as an empty optional and ends as
 * "--".
 */
#include "session/model/ChannelLevels.h"

#include "core/LevelText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace ChannelLevels
{
    std::optional<float> bandLevel (const Session::Measurement& m)
    {
        // Capped before the cast, so that the count fits an int.
        const auto n = static_cast<int> (std::min<size_t> (m.magDb.size(), 1u << 30));
        if (n < 8)
            return std::nullopt;

        const double fs = m.sampleRate;
        if (! std::isfinite (fs) || fs <= 0.0 || ! m.levelDb.has_value())
            return std::nullopt;

        const int last = n - 1;
        // The n bins span 0 to fs / 2. With 32769 bins at 48 kHz a bin is 0.732 Hz wide, so the
        // band runs from bin 273 to bin 5461.
        const double binHz = fs * 0.5 / std::max (last, 1);
        // Clamped in double first: a huge crafted rate must not overflow the conversion.
        const auto binOf = [&] (double hz)
        {
            const auto bin = std::min (hz / binHz, static_cast<double> (last));
            // Bin 0 (DC) is kept out of the mean.
            return std::max (1, static_cast<int> (bin));
        };
        const int lo = binOf (bandLowHz);
        const int hi = binOf (bandHighHz);
        // Eight bins at 48 kHz are 3429 Hz apart: both edges land on bin 1 and there is no band to
        // average.
        if (hi <= lo)
            return std::nullopt;

        double sum = 0.0;
        for (int i = lo; i <= hi; ++i)
            sum += std::pow (10.0, 0.1 * static_cast<double> (m.magDb[static_cast<size_t> (i)]));

        // Both edge bins are summed, hence the + 1. The 1e-30 keeps log10 finite when the sum is
        // 0.
        return static_cast<float> (10.0 * std::log10 (sum / (hi - lo + 1) + 1e-30) + static_cast<double> (*m.levelDb));
    }

    std::vector<double> gainsToEnter (const std::vector<float>& levels)
    {
        std::vector<double> gains;

        // min_element of an empty list gives end(), which must not be read.
        if (levels.empty())
            return gains;

        const auto quietest = static_cast<double> (*std::min_element (levels.begin(), levels.end()));

        for (auto level : levels)
            gains.push_back (quietest - static_cast<double> (level));

        return gains;
    }

    bool leftAsItIs (double gainDb) noexcept
    {
        return std::abs (gainDb) < unchangedWithinDb;
    }

    std::vector<Entry> entriesFor (const std::vector<std::optional<float>>& levels)
    {
        std::vector<float> known;

        for (const auto& level : levels)
            if (level.has_value())
                known.push_back (*level);

        std::vector<Entry> entries (levels.size());

        if (known.size() < 2)
            return entries;

        // `gains` has entries for known levels only, so k moves on only past those. For 80, none,
        // 82.5 the gains are 0 and -2.5, and the third entry takes gains[1].
        const auto gains = gainsToEnter (known);
        size_t k = 0;

        for (size_t i = 0; i < levels.size(); ++i)
        {
            if (! levels[i].has_value())
                continue;

            entries[i].gainDb = gains[k++];
            entries[i].aboveQuietestDb = -*entries[i].gainDb;
        }

        return entries;
    }

    // The plus sign starts at 0.05, the first value that one decimal rounds to 0.1.
    juce::String aboveQuietestText (const std::optional<double>& db)
    {
        if (! db.has_value() || ! std::isfinite (*db))
            return "--";

        // The quietest channel itself reads "0.0 dB", without a sign.
        return (*db >= 0.05 ? "+" : "") + LevelText::fixed (*db, 1) + " dB";
    }

    juce::String gainText (const std::optional<double>& gainDb)
    {
        if (! gainDb.has_value() || ! std::isfinite (*gainDb))
            return "--";

        return leftAsItIs (*gainDb) ? u8 ("그대로 (기준)") : LevelText::fixed (*gainDb, 1) + " dB";
    }
}
