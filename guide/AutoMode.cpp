// AUTO mode: moves between steps, opens the step's screen and guide, runs the step's check when the
// installer confirms it, and keeps the progress file in step.
#include "guide/AutoMode.h"

#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "guide/AutoGuideContent.h"
#include "guide/AutoProgressFile.h"
#include "guide/AutoStatusBar.h"
#include "guide/AutoStepList.h"
#include "session/model/SessionModel.h"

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
AutoMode::AutoMode (Frame& f) : frame (f)
{
}

AutoMode::~AutoMode()
{
    // No verdict may land on a mode that is going.
    worker.cancel();
    completionAlert.reset();
}

int AutoMode::getStep() const
{
    return frame.autoModel().getAutoProgress().step;
}

void AutoMode::setActive (bool isOn)
{
    active = isOn;

    if (! active)
        worker.cancel();   // a verdict for a step of the mode left is not wanted

    if (bar != nullptr)
        bar->setVisible (active);

    auto& model = frame.autoModel();

    if (model.getAutoProgress().active != active)
    {
        auto p = model.getAutoProgress();
        p.active = active;
        model.setAutoProgress (p);
    }

    frame.autoProgressChanged();
    frame.autoBarSpaceChanged();
}

void AutoMode::start (int step)
{
    if (bar == nullptr)
    {
        bar = std::make_unique<AutoStatusBar>();

        // The bar belongs to this mode, so its buttons may call straight back into it.
        bar->onPrevious = [this] { goToStep (getStep() - 1); };
        bar->onConfirmNext = [this] { confirm(); };
        bar->onShowGuide = [this] { showGuide (false); };
        bar->onShowSteps = [this] { showSteps(); };
        bar->onExit = [this]
        {
            // The progress stays, in memory and in the file, for a later resume.
            setActive (false);
        };

        frame.autoParent().addChildComponent (*bar);
    }

    auto& model = frame.autoModel();
    auto p = model.getAutoProgress();

    if (step >= 0)
    {
        p.states = allUnknown();
    }
    else
    {
        // A missing file, a step that names none and damaged states all read safely (AutoProgressFile).
        const auto saved = AutoProgressFile::read (progressFile());
        p.states = saved.states;
        step = std::max (0, saved.step);
    }

    p.step = std::clamp (step, 0, std::max (0, numAutoSteps() - 1));
    model.setAutoProgress (p);

    setActive (true);
    goToStep (step);
}

void AutoMode::goToStep (int index)
{
    const int n = numAutoSteps();

    if (n == 0)
        return;

    // A verdict still on its way belongs to the step being left.
    worker.cancel();

    if (index >= n)
    {
        finish();
        return;
    }

    auto& model = frame.autoModel();
    auto p = model.getAutoProgress();
    p.step = std::clamp (index, 0, n - 1);
    model.setAutoProgress (p);

    const auto& step = autoStepAt (p.step);

    if (bar != nullptr)
    {
        bar->setStep (p.step, n, juce::String::fromUTF8 (step.title), step.required);
        bar->setState (AutoFlow::Verdict::Unknown);
    }

    frame.autoProgressChanged(); // the badge at once, not at the badge timer's next tick

    if (*step.screen != 0)
        frame.showAutoScreen (juce::String::fromUTF8 (step.screen));

    saveProgress();

    // Only the checklist before the work is judged on arrival; every other guide opens unjudged.
    showGuide (step.check == AutoFlow::Preparation);
}

//==================================================================================================
void AutoMode::judgeCurrent (std::function<void (int, const AutoFlow::Verdict&)> land)
{
    const int current = getStep();

    // The sources are taken now, on this thread: the takes are shared with the model, the rest is
    // small. The process catalogue is edited on this thread too; the worker reads a copy of it.
    auto sources = AutoFlow::sourcesOf (frame.autoModel(), ReferenceLevels::instance(), MicCalibration::instance(),
                                        frame.autoDevice());
    auto catalogue = std::make_shared<ChannelCatalogue> (juce::File());
    catalogue->channels = ChannelCatalogue::instance().channels;

    worker.submit ([safe = juce::WeakReference<AutoMode> (this), sources, catalogue, current, land = std::move (land)] (
                       const std::atomic<bool>&)
    {
        auto verdict = AutoFlow::evaluate (autoStepAt (current), AutoFlow::contextOf (*sources), *catalogue);

        return AnalysisWorker::Landing ([safe, current, verdict = std::move (verdict), land]
        {
            // Landed only while the worker, and so this mode, exists; still the installer may have
            // moved on without the worker hearing of it.
            if (auto* self = safe.get(); self != nullptr && self->active && self->getStep() == current)
                land (current, verdict);
        });
    });
}

void AutoMode::confirm()
{
    const int current = getStep();

    if (current < 0 || current >= numAutoSteps())
        return;

    judgeCurrent ([this] (int step, const AutoFlow::Verdict& verdict) { recordVerdict (step, verdict); });
}

void AutoMode::recordVerdict (int current, const AutoFlow::Verdict& verdict)
{
    if (bar != nullptr)
        bar->setState (verdict.state);

    auto& model = frame.autoModel();
    auto p = model.getAutoProgress();
    if (current < static_cast<int> (p.states.size()))
        p.states[static_cast<size_t> (current)] = verdict.state;
    model.setAutoProgress (p);

    saveProgress();
    frame.autoProgressChanged();

    if (verdict.state == AutoFlow::Verdict::Unknown)
        goToStep (current + 1);
    else
        // A required step that fails offers its screen first; after any other verdict the flow
        // goes on, or the installer stays to fix what it names (AutoFlow::guideButtons).
        openGuide (verdict, true);
}

void AutoMode::showGuide (bool evaluate)
{
    const int current = getStep();

    if (current < 0 || current >= numAutoSteps())
        return;

    // Only a window the user sees opens the guide, so only there is it worth judging.
    if (! frame.autoParent().isShowing())
        return;

    // Shown, never recorded: neither the states nor the bar's stripe change, nothing is saved.
    if (evaluate)
        judgeCurrent ([this] (int, const AutoFlow::Verdict& verdict) { openGuide (verdict, false); });
    else
        openGuide ({}, false);
}

void AutoMode::openGuide (const AutoFlow::Verdict& verdict, bool confirmed)
{
    // Only a window the user sees opens windows (as with the channel question).
    if (! frame.autoParent().isShowing())
        return;

    const int current = getStep();
    const auto& step = autoStepAt (current);
    const juce::WeakReference<AutoMode> safe (this);

    // The window closes itself before any of these runs; by then this mode may be gone. The next
    // and back choices read the current step when they run.
    auto stay = [safe, screen = juce::String::fromUTF8 (step.screen)]
    {
        if (auto* self = safe.get(); self != nullptr && screen.isNotEmpty())
            self->frame.showAutoScreen (screen);
    };

    auto next = [safe]
    {
        if (auto* self = safe.get())
            self->goToStep (self->getStep() + 1);
    };

    std::function<void()> back;

    if (step.back != nullptr)
        if (const int backIndex = AutoFlow::indexOf (juce::String::fromUTF8 (step.back)); backIndex >= 0)
            back = [safe, backIndex]
            {
                if (auto* self = safe.get())
                    self->goToStep (backIndex);
            };

    // Each button does what its text says (AutoFlow::guideButtons).
    auto buttons = AutoFlow::guideButtons (step, verdict.state, confirmed);
    const auto callbackFor = [&] (const AutoFlow::GuideButton& b) -> std::function<void()>
    {
        switch (b.action)
        {
            case AutoFlow::GuideAction::NextStep: return next;
            case AutoFlow::GuideAction::BackStep: return back;
            case AutoFlow::GuideAction::StayOnStep: break;
        }
        return stay;
    };

    auto onPrimary = callbackFor (buttons.primary);
    auto onSecondary = callbackFor (buttons.secondary);
    auto onBack = buttons.back.has_value() ? callbackFor (*buttons.back) : std::function<void()>();

    AutoGuideContent::show (step, current, numAutoSteps(), verdict, std::move (buttons), std::move (onPrimary), std::move (onSecondary),
                            std::move (onBack));
}

void AutoMode::showSteps()
{
    if (! frame.autoParent().isShowing())
        return;

    const auto& states = frame.autoModel().getAutoProgress().states;
    std::vector<AutoFlow::Verdict::State> shown;
    shown.reserve (states.size());

    for (const int s : states)
        shown.push_back (s >= AutoFlow::Verdict::Pass && s <= AutoFlow::Verdict::Unknown ? static_cast<AutoFlow::Verdict::State> (s)
                                                                                         : AutoFlow::Verdict::Unknown);

    AutoStepList::show (getStep(), shown, [safe = juce::WeakReference<AutoMode> (this)] (int row)
    {
        if (auto* self = safe.get())
            self->goToStep (row);
    });
}

void AutoMode::finish()
{
    // The states stay in memory (a session saved now carries them); the file forgets the flow.
    auto& model = frame.autoModel();
    auto p = model.getAutoProgress();
    p.step = numAutoSteps() - 1;
    model.setAutoProgress (p);

    AutoProgressFile::clear (progressFile());

    setActive (false);

    auto& parent = frame.autoParent();

    if (! parent.isShowing())
        return;

    // A required step postponed with its check failed is named here, not passed over in silence.
    const auto& states = model.getAutoProgress().states;
    const bool allThrough = AutoFlow::failedRequired (states).empty();
    auto& lookAndFeel = parent.getLookAndFeel();
    completionAlert.reset (lookAndFeel.createAlertWindow (u8 ("AUTO 모드 완료"), AutoFlow::completionMessage (states),
                                                          TRANS ("OK"), {}, {},
                                                          allThrough ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon,
                                                          1, &parent));
    completionAlert->setLookAndFeel (&lookAndFeel);

    completionAlert->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe = juce::WeakReference<AutoMode> (this)] (int)
        {
            if (auto* self = safe.get())
                self->completionAlert.reset();
        }), false);
}

//==================================================================================================
juce::String AutoMode::badgeText() const
{
    return active ? "AUTO " + juce::String (getStep() + 1) + "/" + juce::String (numAutoSteps()) : juce::String();
}

void AutoMode::layoutBar (juce::Rectangle<int> content)
{
    if (bar != nullptr)
        bar->setBounds (content.getX(), content.getBottom() + barGap, content.getWidth(), barHeight);
}

juce::PropertiesFile& AutoMode::progressFile()
{
    if (progress == nullptr)
        progress = AutoProgressFile::open();

    return *progress;
}

void AutoMode::saveProgress()
{
    const auto& p = frame.autoModel().getAutoProgress();
    AutoProgressFile::write (progressFile(), p.step, p.states);
}
