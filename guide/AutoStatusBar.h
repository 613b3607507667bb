#pragma once

#include "guide/flow/AutoFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The bar under the current screen while AUTO mode is on: the step counter, the step's title, a
// stripe in the colour of the step's state and five buttons. It only reports clicks; the main
// component decides what they do. An empty callback does nothing.
class AutoStatusBar : public juce::Component
{
public:
    AutoStatusBar();

    std::function<void()> onPrevious;     // "◀ 이전"
    std::function<void()> onConfirmNext;  // "확인하고 다음 ▶"
    std::function<void()> onShowGuide;    // "안내 다시 보기"
    std::function<void()> onShowSteps;    // "전체 단계"
    std::function<void()> onExit;         // "AUTO 종료"

    // "단계 <index + 1> / <total>", with "  ·  필수" for a required step; the previous button is
    // enabled from the second step on.
    void setStep (int index, int total, const juce::String& title, bool required);

    // The state of the current step, shown by the stripe; Unknown until set.
    void setState (AutoFlow::Verdict::State newState);
    AutoFlow::Verdict::State getState() const noexcept { return state; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Label stepLabel, titleLabel;
    juce::TextButton previousButton, confirmButton, guideButton, stepsButton, exitButton;
    AutoFlow::Verdict::State state = AutoFlow::Verdict::Unknown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoStatusBar)
};
