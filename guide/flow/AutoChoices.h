#pragma once

#include "guide/flow/AutoFlow.h"

#include <optional>

// What the guide window offers, each button named for what it does. The window opens on arriving
// at a step and from "안내 다시 보기" with the step's work ahead: its screen first, or postponing or
// skipping the step. It opens after "확인하고 다음 ▶" with the verdict: a required step that failed
// keeps those choices; after a pass, a warning or an optional step's failure the flow goes on, and
// the installer may still stay to fix what the verdict names.
namespace AutoFlow
{
    // What a button does once the window has closed.
    enum class GuideAction
    {
        StayOnStep,   // the step stays current; its screen is shown when it has one
        NextStep,     // the next step becomes current (past the last one the flow ends)
        BackStep      // the step's back key becomes current
    };

    struct GuideButton
    {
        juce::String text;
        GuideAction action = GuideAction::StayOnStep;
    };

    struct GuideButtons
    {
        GuideButton primary;                // the accent button at the right
        GuideButton secondary;              // at the left
        std::optional<GuideButton> back;    // only for a step with a back key
    };

    // confirmed: the verdict was recorded by confirming the step. An unconfirmed guide (state
    // Unknown, or the first step's checklist judged on arrival) offers the step's work.
    GuideButtons guideButtons (const Step& step, Verdict::State state, bool confirmed);
}
