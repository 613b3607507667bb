// The polarity, time-alignment, level and left/right checks on two channels measured by the
// time-alignment screen on the simulated car: the values the installer is told to type are the
// ones the car was built with.

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "guide/flow/AutoFlow.h"
#include "tests/timealign/MeasuredOnCar.h"

#include <gtest/gtest.h>

namespace
{
    // Looks the step up by its key and evaluates it on the given context. The index is used as it
    // comes, so the key has to be one of the flow's own.
    AutoFlow::Verdict check (const char* key, const AutoFlow::Context& c)
    {
        return AutoFlow::evaluate (AutoFlow::steps()[static_cast<size_t> (AutoFlow::indexOf (key))], c);
    }

    // Converts the UTF-8 literals into one array, so a comparison covers the number and order of
    // the lines as well as their text.
    juce::StringArray lines (std::initializer_list<const char*> texts)
    {
        juce::StringArray a;
        for (auto* t : texts)
            a.add (u8 (t));
        return a;
    }
}

TEST (AutoChecksThroughCar, TellTheInstallerWhatTheCarWasBuiltWith)
{
    AutoFlow::Context c;
    // One measurement fills the session, and the four checks below read it without measuring
    // again.
    ASSERT_TRUE (carsession::measure (c.session));
    ASSERT_EQ (c.session.channels.size(), 2u);

    const auto polarity = check ("polarity", c);
    EXPECT_EQ (polarity.state, AutoFlow::Verdict::Fail);
    EXPECT_EQ (polarity.headline, u8 ("역상 1개, 판정 불가 0개 — 고친 뒤 다시 측정하세요."));
    EXPECT_EQ (polarity.lines, lines ({ "FL Midwoofer : 역상 → DSP에서 이 채널의 극성을 반전하세요" }));

    const auto timing = check ("timealign", c);
    EXPECT_EQ (timing.state, AutoFlow::Verdict::Warn);
    EXPECT_EQ (timing.headline, u8 ("아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요."));
    // At 343 m/s, 1.00 ms of sound travel is 34.3 cm, so both figures state one difference.
    EXPECT_EQ (timing.lines, lines ({ "기준(가장 먼 유닛): FL Midwoofer  —  지연 0 ms 유지",
                                      "FR Midwoofer : DSP 지연 1.00 ms 입력   (거리차 34.3 cm)" }));

    const auto levels = check ("levelmatch", c);
    EXPECT_EQ (levels.state, AutoFlow::Verdict::Pass);
    EXPECT_EQ (levels.headline, u8 ("채널 간 차이 2.0 dB. 아래 값을 DSP에 넣으면 맞습니다 (내리는 방향입니다)."));
    // The louder right channel comes down by the 2.0 dB; the quieter left is the reference and
    // stays.
    EXPECT_EQ (levels.lines, lines ({ "FL Midwoofer : 그대로 (기준)", "FR Midwoofer : DSP 게인 -2.0 dB" }));

    const auto sides = check ("leftright", c);
    EXPECT_EQ (sides.state, AutoFlow::Verdict::Pass);
    EXPECT_EQ (sides.headline, u8 ("좌/우 평균 레벨 차이 2.0 dB — 3 dB 안쪽입니다."));
    // A difference inside the 3 dB limit leaves nothing to type, hence no lines.
    EXPECT_TRUE (sides.lines.isEmpty());
}
