/*
 * Turns a step, its verdict and whether that verdict was confirmed into the buttons of the guide
 * window. One test decides whether the flow may go on, and it swaps the two main actions: staying
 * is the accent choice while work remains, moving on is the accent choice afterwards.
 */
#include "guide/flow/AutoChoices.h"

#include "core/Utf8.h"

namespace AutoFlow
{
    GuideButtons guideButtons (const Step& step, Verdict::State state, bool confirmed)
    {
        const bool hasScreen = *step.screen != 0;
        GuideButtons b;

        if (step.back != nullptr)
            b.back = GuideButton { u8 ("크로스오버로 돌아가기"), GuideAction::BackStep };

        // Unknown stays put even when confirmed, and a Fail passes only on an optional step.
        const bool goesOn = confirmed && (state == Verdict::Pass || state == Verdict::Warn || (state == Verdict::Fail && ! step.required));

        if (! goesOn)
        {
            b.primary = { hasScreen ? u8 ("이 화면으로 이동") : u8 ("확인했습니다"), GuideAction::StayOnStep };
            b.secondary = { step.required ? u8 ("나중에 (필수 단계)") : u8 ("건너뛰기"), GuideAction::NextStep };
            return b;
        }

        // With 19 steps the last index is 18, so "verify" gets the finishing text while its action
        // remains NextStep.
        const bool last = indexOf (juce::String::fromUTF8 (step.key)) == static_cast<int> (steps().size()) - 1;
        b.primary = { last ? u8 ("AUTO 모드 마치기") : u8 ("다음 단계로"), GuideAction::NextStep };

        // A warning or a failure names something to fix: staying says so.
        const bool toFix = state != Verdict::Pass;
        b.secondary = { hasScreen ? (toFix ? u8 ("이 화면에서 고치기") : u8 ("이 화면에 머무르기")) : u8 ("이 단계에 머무르기"),
                        GuideAction::StayOnStep };
        return b;
    }
}
