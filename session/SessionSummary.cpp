/*
 * Turns a record into the session screen's wording and decides whether there is enough in it to
 * write. The functions keep no state and only read the record, so the two checks can gate an
 * action before a dialog opens, while the two texts describe a record before saving and after
 * loading.
 */
#include "session/SessionSummary.h"

#include "core/LevelText.h"
#include "core/Utf8.h"

namespace SessionSummary
{
    bool hasResults (const Session::Data& data)
    {
        return ! data.channels.empty() || data.distortion.result.valid || data.acoustics.valid;
    }

    bool hasCsvTable (const Session::Data& data)
    {
        // Room acoustics is left out, so a record with nothing else passes hasResults but fails
        // here.
        return ! data.channels.empty() || data.distortion.result.valid;
    }

    static juce::String present (bool yes)
    {
        return yes ? u8 ("있음") : u8 ("없음");
    }

    juce::String text (const Session::Data& data)
    {
        const auto count = static_cast<int> (data.channels.size());
        auto channels = u8 ("· 측정된 채널: ") + juce::String (count) + u8 ("개");
        if (count > 0)
        {
            juce::StringArray names;
            // Eight channels give the first six names followed by a remainder of 2; with six or
            // fewer the remainder is left off, and with none the brackets are too.
            for (int i = 0; i < juce::jmin (count, 6); ++i)
                names.add (data.channels[static_cast<size_t> (i)].name);
            channels << "  (" << names.joinIntoString (", ");
            if (count > 6)
                channels << u8 (" 외 ") << juce::String (count - 6);
            channels << ")";
        }

        // The offset is shown only when the microphone is marked as calibrated; otherwise its
        // stored value would look like a real correction.
        const auto mic = data.micCalibrated ? LevelText::fixed (static_cast<double> (data.micCalOffset), 1) + " dB"
                                            : u8 ("없음");
        juce::StringArray lines;
        lines.add (u8 ("저장 대상"));
        lines.add (channels);
        lines.add (u8 ("· 왜율 측정: ") + present (data.distortion.result.valid));
        lines.add (u8 ("· 실내 음향: ") + present (data.acoustics.valid));
        lines.add (u8 ("· 측정 기준: 출력 ") + LevelText::fixed (static_cast<double> (data.outputRefDBFS), 1)
                   + u8 (" dBFS · 마이크 보정 ") + mic);
        return lines.joinIntoString ("\n");
    }

    juce::String loadedText (const Session::Data& data, const juce::File& file)
    {
        auto text = u8 ("불러왔습니다: ") + file.getFileName() + u8 ("   측정 채널 ")
                    + juce::String (static_cast<int> (data.channels.size())) + u8 ("개")
                    + u8 ("   (측정일 ") + data.createdAt + ")";
        // Any format number of 1 or below gets the note about missing calibration settings.
        if (data.loadedFormat <= 1)
            text << u8 ("   · 1.x 파일: 보정 설정이 없어 이 측정을 '보정 전'으로 둡니다");
        return text;
    }
}
