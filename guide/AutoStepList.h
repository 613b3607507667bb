#pragma once

#include "guide/flow/AutoFlow.h"

#include <functional>
#include <vector>

// The step list window ("AUTO 모드 — 전체 단계"): every step with a dot in the colour of its state
// (grey where the list of states is shorter), the current step tinted. Clicking a step closes the
// window, then calls onPick with the step's index. Nothing opens without a display.
namespace AutoStepList
{
    void show (int current, const std::vector<AutoFlow::Verdict::State>& states, std::function<void (int)> onPick);
}
