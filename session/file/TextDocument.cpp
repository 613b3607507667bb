#include "session/file/TextDocument.h"

#include "core/DspDelays.h"
#include "core/LevelText.h"
#include "core/Utf8.h"

#include <cmath>
#include <limits>

namespace Session
{
    int truncatedInt (double value) noexcept
    {
        if (std::isnan (value))
            return 0;

        // Both limits are exact doubles; a value beyond them would make the cast undefined.
        constexpr double lowest = static_cast<double> (std::numeric_limits<int>::min());
        constexpr double highest = static_cast<double> (std::numeric_limits<int>::max());

        if (value <= lowest)
            return std::numeric_limits<int>::min();

        if (value >= highest)
            return std::numeric_limits<int>::max();

        return static_cast<int> (value);
    }

    juce::String wholeNumberText (double value)
    {
        if (std::isnan (value))
            return "--";

        return juce::String (truncatedInt (value));
    }

    juce::String worstReadingText (double percent, double hz)
    {
        if (percent == 0.0 && hz == 0.0)
            return u8 ("측정 한계 아래");

        return LevelText::percent (percent) + " @ " + LevelText::hertz (hz);
    }

    juce::String bandCentreLabel (double hz)
    {
        return LevelText::hertzShort (hz);
    }

    std::vector<double> delaysToAddMs (const Takes& channels)
    {
        std::vector<DspDelays::Arrival> arrivals;
        arrivals.reserve (channels.size());

        for (const auto& m : channels)
            arrivals.push_back ({ m.delayMs });

        return DspDelays::delaysToAdd (arrivals);
    }

    juce::String delayToAddText (double differenceMs)
    {
        if (differenceMs > 0.005)
            return "+" + LevelText::fixed (differenceMs, 2) + " ms";

        return u8 ("기준 (0)");
    }

    std::string withCrLf (const std::string& text)
    {
        std::string out;
        out.reserve (text.size() + text.size() / 16);

        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                out += '\r';

            out += text[i];
        }

        return out;
    }

    juce::String minuteText (juce::Time time)
    {
        const auto two = [] (int n) { return juce::String (n).paddedLeft ('0', 2); };

        return juce::String (time.getYear()).paddedLeft ('0', 4) + "-" + two (time.getMonth() + 1) + "-"
             + two (time.getDayOfMonth()) + " " + two (time.getHours()) + ":" + two (time.getMinutes());
    }

    juce::StringArray failedRequiredSteps (const SavedAutoProgress& progress)
    {
        constexpr int failed = 2;
        juce::StringArray names;

        for (size_t i = 0; i < progress.states.size(); ++i)
        {
            const auto& s = progress.states[i];

            if (s.required && s.state == failed && s.title.isNotEmpty())
                names.add (juce::String (static_cast<int> (i) + 1) + ". " + s.title);
        }

        return names;
    }
}
