/*
 * Builds the texts the session's documents print: whole numbers, readings with units, delays,
 * refusals, times, line ends and the list of failed steps. The functions keep no state and can be
 * called in any order. Decimals are handed to LevelText, and wholeNumberText leaves the range
 * handling to truncatedInt.
 */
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
        // NaN fails both comparisons below and would reach the cast, so it is taken out first.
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
        // Asked before truncatedInt, which would turn NaN into a plausible 0.
        if (std::isnan (value))
            return "--";

        return juce::String (truncatedInt (value));
    }

    juce::String worstReadingText (double percent, double hz)
    {
        // Both must be 0: 0 % at 1000 Hz is still written as a reading.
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
        // From 0.005 on, two decimals round to 0.01: 0.004 takes the reference text, 0.006 reads
        // "+0.01 ms". A negative difference takes the reference text too.
        if (differenceMs > 0.005)
            return "+" + LevelText::fixed (differenceMs, 2) + " ms";

        return u8 ("기준 (0)");
    }

    juce::String refusalText (DocumentFile::Outcome outcome, const juce::String& subject, const juce::String& otherwise)
    {
        if (outcome != DocumentFile::Outcome::diskFull)
            return otherwise;

        return u8 ("디스크 공간이 부족해 ") + subject + u8 (" 저장할 수 없습니다. 공간을 비우거나 다른 위치에 저장하세요.");
    }

    juce::String levelNote()
    {
        return u8 ("‘레벨 차’는 200 Hz~4 kHz 평균 레벨이 가장 작은 채널보다 큰 만큼이고, ‘DSP 게인’은 그만큼 내려 "
                   "맞출 값입니다 (0.3 dB 안쪽은 그대로). 레벨을 알 수 없는 채널은 --로 둡니다.");
    }

    std::string withCrLf (const std::string& text)
    {
        std::string out;
        out.reserve (text.size() + text.size() / 16);

        for (size_t i = 0; i < text.size(); ++i)
        {
            // Looks back in the input, not in `out`: an LF after another LF still gets its CR, and
            // an existing CR LF passes unchanged. Testing i == 0 first keeps text[i - 1] inside
            // the text.
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                out += '\r';

            out += text[i];
        }

        return out;
    }

    juce::String minuteText (juce::Time time)
    {
        const auto two = [] (int n) { return juce::String (n).paddedLeft ('0', 2); };

        // getMonth counts from 0, hence the + 1.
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

            // The number is the place in the whole list, not among the failures: failures at
            // indexes 0 and 7 read "1." and "8.".
            if (s.required && s.state == failed && s.title.isNotEmpty())
                names.add (juce::String (static_cast<int> (i) + 1) + ". " + s.title);
        }

        return names;
    }
}
