#pragma once

#include "guide/flow/AutoFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The step list window ("AUTO 모드 — 전체 단계"): every step with a dot in the colour of its state
// (grey where the list of states is shorter), the current step tinted. Clicking a step closes the
// window, then calls onPick with the step's index. Nothing opens without a display.
namespace AutoStepList
{
    // The window's content: a viewport of 720 x min(rows + 4, 760) over rows of 700 x (16 + 40 per
    // step). A row's click closes the dialog window that holds it, then calls onPick.
    std::unique_ptr<juce::Component> createContent (int current, const std::vector<AutoFlow::Verdict::State>& states,
                                                    std::function<void (int)> onPick);

    void show (int current, const std::vector<AutoFlow::Verdict::State>& states, std::function<void (int)> onPick);
}
