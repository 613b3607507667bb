// AUTO mode: the main component leads the installer through the fixed steps of AutoFlow::steps one
// at a time. The step and the recorded state of every step live in the session model (so that a
// saved session carries them); this file moves between steps, opens the step's screen and guide,
// runs the step's check when the installer confirms it, and keeps the progress file in step.
#include "shell/MainComponent.h"

#include "core/Utf8.h"
#include "guide/AutoGuideContent.h"
#include "guide/AutoStatusBar.h"
#include "guide/AutoStepList.h"
#include "shell/AutoProgressFile.h"

#include <algorithm>

namespace
{
    int numAutoSteps() { return static_cast<int> (AutoFlow::steps().size()); }

    const AutoFlow::Step& autoStepAt (int index) { return AutoFlow::steps()[static_cast<size_t> (index)]; }

    std::vector<int> allUnknown()
    {
        return std::vector<int> (static_cast<size_t> (numAutoSteps()), static_cast<int> (AutoFlow::Verdict::Unknown));
    }
}

//==================================================================================================
void MainComponent::setAutoActive (bool active)
{
    autoActive = active;

    if (autoBar != nullptr)
        autoBar->setVisible (active);

    if (model.getAutoProgress().active != active)
    {
        auto progress = model.getAutoProgress();
        progress.active = active;
        model.setAutoProgress (progress);
    }

    topBar->setAutoBadge (autoBadgeText());
    resized();
}

void MainComponent::startAutoMode (int step)
{
    if (autoBar == nullptr)
    {
        autoBar = std::make_unique<AutoStatusBar>();

        // The bar belongs to this component, so its buttons may call straight back into it.
        autoBar->onPrevious = [this] { goToAutoStep (getAutoStep() - 1); };
        autoBar->onConfirmNext = [this] { advanceAutoStep(); };
        autoBar->onShowGuide = [this] { showAutoGuide (false); };
        autoBar->onShowSteps = [this] { showAutoSteps(); };
        autoBar->onExit = [this]
        {
            // The progress stays, in memory and in the file, for a later resume.
            setAutoActive (false);
            refreshNavigation();
        };

        addChildComponent (*autoBar);
    }

    auto progress = model.getAutoProgress();

    if (step >= 0)
    {
        progress.states = allUnknown();
    }
    else
    {
        // A missing file, a step that names none and damaged states all read safely (AutoProgressFile).
        const auto saved = AutoProgressFile::read (autoProgressFile());
        progress.states = saved.states;
        step = std::max (0, saved.step);
    }

    progress.step = std::clamp (step, 0, std::max (0, numAutoSteps() - 1));
    model.setAutoProgress (progress);

    setAutoActive (true);
    goToAutoStep (step);
}

void MainComponent::goToAutoStep (int index)
{
    const int n = numAutoSteps();

    if (n == 0)
        return;

    if (index >= n)
    {
        finishAutoMode();
        return;
    }

    auto progress = model.getAutoProgress();
    progress.step = std::clamp (index, 0, n - 1);
    model.setAutoProgress (progress);

    const auto& step = autoStepAt (progress.step);

    if (autoBar != nullptr)
    {
        autoBar->setStep (progress.step, n, juce::String::fromUTF8 (step.title), step.required);
        autoBar->setState (AutoFlow::Verdict::Unknown);
    }

    topBar->setAutoBadge (autoBadgeText()); // at once, not at the badge timer's next tick

    if (*step.screen != 0)
        showPanel (juce::String::fromUTF8 (step.screen));

    saveAutoProgress();

    // Only the checklist before the work is judged on arrival; every other guide opens unjudged.
    showAutoGuide (step.check == AutoFlow::Preparation);
}

void MainComponent::advanceAutoStep()
{
    const int current = getAutoStep();

    if (current < 0 || current >= numAutoSteps())
        return;

    const auto& step = autoStepAt (current);
    const auto verdict = AutoFlow::evaluate (step, buildAutoContext());

    if (autoBar != nullptr)
        autoBar->setState (verdict.state);

    auto progress = model.getAutoProgress();
    if (current < static_cast<int> (progress.states.size()))
        progress.states[static_cast<size_t> (current)] = verdict.state;
    model.setAutoProgress (progress);

    saveAutoProgress();
    refreshNavigation();

    if (verdict.state == AutoFlow::Verdict::Unknown)
        goToAutoStep (current + 1);
    else
        // A required step that fails sends the installer back to its screen first; any other
        // verdict is read and then left for the next step.
        openAutoGuide (verdict, ! (verdict.state == AutoFlow::Verdict::Fail && step.required));
}

void MainComponent::showAutoGuide (bool evaluate)
{
    const int current = getAutoStep();

    if (current < 0 || current >= numAutoSteps())
        return;

    // Shown, never recorded: neither the states nor the bar's stripe change, nothing is saved.
    AutoFlow::Verdict verdict;

    if (evaluate)
        verdict = AutoFlow::evaluate (autoStepAt (current), buildAutoContext());

    openAutoGuide (verdict, false);
}

void MainComponent::openAutoGuide (const AutoFlow::Verdict& verdict, bool firstGoesOn)
{
    // Only a component the user sees opens windows (as with the channel question): the capture
    // mode's component is never on screen.
    if (! isShowing())
        return;

    const int current = getAutoStep();
    const auto& step = autoStepAt (current);
    const juce::Component::SafePointer<MainComponent> safe (this);

    // The window closes itself before any of these runs; by then this component may be gone. The
    // next and back choices read the current step when they run.
    auto openScreen = [safe, screen = juce::String::fromUTF8 (step.screen)]
    {
        if (auto* self = safe.getComponent(); self != nullptr && screen.isNotEmpty())
            self->showPanel (screen);
    };

    auto next = [safe]
    {
        if (auto* self = safe.getComponent())
            self->goToAutoStep (self->getAutoStep() + 1);
    };

    std::function<void()> back;

    if (step.back != nullptr)
        if (const int backIndex = AutoFlow::indexOf (juce::String::fromUTF8 (step.back)); backIndex >= 0)
            back = [safe, backIndex]
            {
                if (auto* self = safe.getComponent())
                    self->goToAutoStep (backIndex);
            };

    std::function<void()> first = firstGoesOn ? std::function<void()> (next) : std::function<void()> (openScreen);

    AutoGuideContent::show (step, current, numAutoSteps(), verdict, std::move (first), std::move (next), std::move (back));
}

void MainComponent::showAutoSteps()
{
    if (! isShowing())
        return;

    const auto& states = model.getAutoProgress().states;
    std::vector<AutoFlow::Verdict::State> shown;
    shown.reserve (states.size());

    for (const int s : states)
        shown.push_back (s >= AutoFlow::Verdict::Pass && s <= AutoFlow::Verdict::Unknown ? static_cast<AutoFlow::Verdict::State> (s)
                                                                                         : AutoFlow::Verdict::Unknown);

    AutoStepList::show (getAutoStep(), shown, [safe = juce::Component::SafePointer<MainComponent> (this)] (int row)
    {
        if (auto* self = safe.getComponent())
            self->goToAutoStep (row);
    });
}

void MainComponent::finishAutoMode()
{
    // The states stay in memory (a session saved now carries them); the file forgets the flow.
    auto progress = model.getAutoProgress();
    progress.step = numAutoSteps() - 1;
    model.setAutoProgress (progress);

    AutoProgressFile::clear (autoProgressFile());

    setAutoActive (false);
    refreshNavigation();

    if (! isShowing())
        return;

    completionAlert.reset (lookAndFeel.createAlertWindow (u8 ("AUTO 모드 완료"),
                                                          u8 ("모든 단계를 마쳤습니다. 리포트 › 저장 · 리포트에서 세션과 PDF 리포트를 저장해 두면 "
                                                              "다음 작업 때 오늘과 비교할 수 있습니다."),
                                                          TRANS ("OK"), {}, {}, juce::MessageBoxIconType::InfoIcon, 1, this));
    completionAlert->setLookAndFeel (&lookAndFeel);

    completionAlert->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe = juce::Component::SafePointer<MainComponent> (this)] (int)
        {
            if (auto* self = safe.getComponent())
                self->completionAlert.reset();
        }), false);
}

juce::String MainComponent::autoBadgeText() const
{
    return autoActive ? "AUTO " + juce::String (getAutoStep() + 1) + "/" + juce::String (numAutoSteps()) : juce::String();
}
