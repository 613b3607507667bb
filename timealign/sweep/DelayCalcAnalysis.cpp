/*
 * Works out from loudspeaker distances and an air temperature the delay each channel needs, and
 * words the numbers as screen texts, a tone and a CSV table. calculate takes its speed from
 * speedMetresPerMs, which speedText prints too, so both agree for the same temperature. delayText,
 * delayTone and csv take a finished delay and calculate nothing themselves; no function keeps
 * state between calls.
 */
#include "timealign/sweep/DelayCalcAnalysis.h"

#include "core/DspDelays.h"
#include "core/LevelText.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace DelayCalcAnalysis
{
    float speedMetresPerMs (float temperatureC) noexcept
    {
        return (temperatureC * 0.606f + 331.3f) / 1000.0f;
    }

    juce::String temperatureText (float temperatureC)
    {
        return u8 ("온도: ") + LevelText::fixed (static_cast<double> (temperatureC), 1) + " C";
    }

    juce::String speedText (float temperatureC)
    {
        return u8 ("음속: ") + LevelText::general (static_cast<double> (speedMetresPerMs (temperatureC) * 1000.0f)) + " m/s";
    }

    juce::String initialSpeedText()
    {
        // No temperature yet: the speed every other distance conversion assumes.
        return u8 ("음속: ") + LevelText::general (DspDelays::speedOfSoundMetresPerSecond) + " m/s";
    }

    juce::String notFarthestHint()
    {
        return u8 ("   (가장 먼 채널을 기준으로 고르세요 -- 음수 지연은 넣을 수 없습니다)");
    }

    float defaultDistanceCm (int position) noexcept
    {
        return 100.0f + 5.0f * static_cast<float> (position);
    }

    Result calculate (const std::vector<float>& distancesCm, int referenceIndex, float temperatureC)
    {
        Result result;

        // The reference lookup and the dereferenced max_element below need at least one distance.
        // referenceIsFarthest keeps its default, true.
        if (distancesCm.empty())
            return result;

        if (referenceIndex < 0 || static_cast<size_t> (referenceIndex) >= distancesCm.size())
            referenceIndex = 0;

        const float c = speedMetresPerMs (temperatureC);
        const float refCm = distancesCm[static_cast<size_t> (referenceIndex)];

        // A hundredth of a centimetre of slack: two channels set to the same distance are both the
        // farthest, whichever of them is the reference.
        const float maxCm = *std::max_element (distancesCm.begin(), distancesCm.end());
        result.referenceIsFarthest = maxCm <= refCm + 0.01f;

        result.delaysMs.reserve (distancesCm.size());
        // Centimetres become metres, and metres over metres per millisecond give milliseconds.
        // With the reference at 300 cm and 20 °C, a channel at 250 cm gets 50 / 100 / 0.34342 =
        // 1.46 ms; one at 350 cm gets -1.46 ms.
        for (const float d : distancesCm)
            result.delaysMs.push_back ((refCm - d) / 100.0f / c);

        return result;
    }

    juce::String delayText (float distanceCm, float delayMs)
    {
        // The sign is chosen before rounding: -0.001 ms gets no plus and reads "-0.00", while the
        // reference itself reads "+0.00".
        return LevelText::general (static_cast<double> (distanceCm)) + u8 (" cm  |  추가 ") + (delayMs >= 0.0f ? "+" : "")
             + LevelText::fixed (static_cast<double> (delayMs), 2, LevelText::NegativeZero::keepMinus) + " ms";
    }

    Tone delayTone (float delayMs) noexcept
    {
        const float magnitude = std::abs (delayMs);
        return magnitude < 0.5f ? Tone::good : magnitude < 3.0f ? Tone::warning : Tone::bad;
    }

    juce::String csvHeader()
    {
        return "Channel,Distance(cm),DelayToAdd(ms)";
    }

    juce::String csv (const std::vector<CsvRow>& rows)
    {
        juce::String text = csvHeader() + "\n";

        for (const auto& row : rows)
            text << csvField (row.name) << "," << LevelText::general (static_cast<double> (row.distanceCm)) << ","
                 << LevelText::fixed (static_cast<double> (row.delayMs), 3, LevelText::NegativeZero::keepMinus) << "\n";

        return text;
    }

    juce::String csvField (const juce::String& name)
    {
        if (! name.containsAnyOf (",\"\r\n"))
            return name;

        // Inner quotes are doubled before the outer pair goes on, or the outer ones would be
        // doubled too: Sub "L" becomes "Sub ""L""".
        return "\"" + name.replace ("\"", "\"\"") + "\"";
    }
}
