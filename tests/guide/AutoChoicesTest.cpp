// What the guide window's buttons say and do, for every step and every way the window opens: a
// button that reads "이 화면으로 이동" shows the screen and keeps the step; one that goes on says so;
// after a warning the installer can stay to fix it.
#include "guide/flow/AutoChoices.h"

#include "core/Utf8.h"

#include <gtest/gtest.h>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace auto_choices_test
{

namespace
{
    using State = AutoFlow::Verdict::State;
    using Action = AutoFlow::GuideAction;

    const AutoFlow::Step& step (const char* key) { return AutoFlow::steps()[static_cast<size_t> (AutoFlow::indexOf (key))]; }

    struct Expected
    {
        const char* primary;
        Action primaryAction;
        const char* secondary;
        Action secondaryAction;
    };

    void expect (const AutoFlow::GuideButtons& b, const Expected& e)
    {
        EXPECT_EQ (b.primary.text, u8 (e.primary));
        EXPECT_EQ (b.primary.action, e.primaryAction) << e.primary;
        EXPECT_EQ (b.secondary.text, u8 (e.secondary));
        EXPECT_EQ (b.secondary.action, e.secondaryAction) << e.secondary;
    }
}

TEST (AutoGuideButtons, SayWhatTheyDoForEachWayTheWindowOpens)
{
    struct Case
    {
        const char* key;
        State state;
        bool confirmed;
        Expected expected;
    };

    const Case cases[] = {
        // Arriving at a step, or its guide again: the work ahead, or postponing / skipping it.
        { "reflevel", State::Unknown, false, { "이 화면으로 이동", Action::StayOnStep, "나중에 (필수 단계)", Action::NextStep } },
        { "noise", State::Unknown, false, { "이 화면으로 이동", Action::StayOnStep, "건너뛰기", Action::NextStep } },
        { "mic_seat", State::Unknown, false, { "확인했습니다", Action::StayOnStep, "건너뛰기", Action::NextStep } },
        // The first step's checklist, judged on arrival, is not yet confirmed.
        { "prep", State::Warn, false, { "확인했습니다", Action::StayOnStep, "나중에 (필수 단계)", Action::NextStep } },

        // A required step that failed: its screen, or postponing it.
        { "polarity", State::Fail, true, { "이 화면으로 이동", Action::StayOnStep, "나중에 (필수 단계)", Action::NextStep } },

        // Through: on to the next step, or stay there.
        { "reflevel", State::Pass, true, { "다음 단계로", Action::NextStep, "이 화면에 머무르기", Action::StayOnStep } },
        { "reflevel", State::Warn, true, { "다음 단계로", Action::NextStep, "이 화면에서 고치기", Action::StayOnStep } },
        { "chtarget", State::Fail, true, { "다음 단계로", Action::NextStep, "이 화면에서 고치기", Action::StayOnStep } },
        { "leftright", State::Warn, true, { "다음 단계로", Action::NextStep, "이 화면에서 고치기", Action::StayOnStep } },
        { "prep", State::Warn, true, { "다음 단계로", Action::NextStep, "이 단계에 머무르기", Action::StayOnStep } },
        { "prep", State::Pass, true, { "다음 단계로", Action::NextStep, "이 단계에 머무르기", Action::StayOnStep } },
        // Past the last step the flow ends.
        { "verify", State::Pass, true, { "AUTO 모드 마치기", Action::NextStep, "이 화면에 머무르기", Action::StayOnStep } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " state " + juce::String (static_cast<int> (c.state)) + (c.confirmed ? " confirmed" : ""));
        expect (AutoFlow::guideButtons (step (c.key), c.state, c.confirmed), c.expected);
    }
}

TEST (AutoGuideButtons, OnlyTheUnitCheckGoesBackAndEveryStepHasTwoDistinctChoices)
{
    for (const auto& s : AutoFlow::steps())
        for (const auto state : { State::Pass, State::Warn, State::Fail, State::Unknown })
            for (const bool confirmed : { false, true })
            {
                SCOPED_TRACE (s.key);
                const auto b = AutoFlow::guideButtons (s, state, confirmed);
                EXPECT_NE (b.primary.text, b.secondary.text);
                EXPECT_NE (b.primary.action, b.secondary.action);
                ASSERT_EQ (b.back.has_value(), juce::String (s.key) == "unitcheck");
                if (b.back.has_value())
                {
                    EXPECT_EQ (b.back->text, u8 ("크로스오버로 돌아가기"));
                    EXPECT_EQ (b.back->action, Action::BackStep);
                }
            }
}

} // namespace auto_choices_test
