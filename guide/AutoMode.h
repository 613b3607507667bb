#pragma once

#include "core/AnalysisWorker.h"
#include "guide/flow/AutoContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AutoStatusBar;
class SessionModel;

// AUTO mode: the installer led through the fixed steps of AutoFlow::steps one at a time, with a
// status bar under the shortened content area, a guide window per step and the progress kept in
// the progress file (AutoProgressFile.h) so that a later run can resume. The step and the recorded
// state of every step live in the session model, so that a saved session carries them.
//
// It reaches the window it runs in only through Frame. A step's check runs on a worker of its own:
// the message thread takes the check's sources (AutoFlow::sourcesOf, the takes shared rather than
// copied), the worker builds the context and judges, and the verdict lands on the message thread,
// where it is dropped when the installer has moved to another step or left the mode meanwhile.
//
//   AutoMode autoMode { frame };     // frame: the main component
//   autoMode.start (-1);             // resume where the progress file left off
//
// Message thread.
class AutoMode
{
public:
    // What AUTO mode needs of the window.
    class Frame
    {
    public:
        virtual ~Frame() = default;

        // The component the bar sits in and the windows open over. Windows open only while it is
        // on screen (the capture mode's component never is).
        virtual juce::Component& autoParent() = 0;

        virtual SessionModel& autoModel() = 0;

        // Shows the screen of a key.
        virtual void showAutoScreen (const juce::String& key) = 0;

        // The key of the screen shown now.
        virtual juce::String currentAutoScreen() const = 0;

        // The content area is shortened for the bar while the mode is on (isActive) and given back
        // after: lay everything out again.
        virtual void autoBarSpaceChanged() = 0;

        // The step or a state changed: the badge and the stages' completion follow.
        virtual void autoProgressChanged() = 0;

        // The running audio device, for the checks.
        virtual AutoFlow::DeviceInfo autoDevice() const = 0;
    };

    explicit AutoMode (Frame& frame);
    ~AutoMode();

    // Enters the mode: a step of 0 or more starts afresh there (every state unknown), a negative
    // one resumes the saved progress (step 0 when there is none or it names no step).
    void start (int step);

    // Makes a step current: its screen shown, the progress saved, its guide opened (judged only for
    // the preparation checklist, when the verdict lands). An index past the last step finishes the
    // flow: the progress keys go, the mode ends and the completion alert opens. Below 0 means the
    // first step.
    void goToStep (int index);

    // Runs the current step's check ("확인하고 다음 ▶"); the verdict is recorded when it lands.
    void confirm();

    // Shows or hides the bar and has the frame shorten the content area for it.
    void setActive (bool active);
    bool isActive() const noexcept { return active; }
    int getStep() const;

    // A check submitted whose verdict has neither landed nor been dropped.
    bool isJudging() const noexcept { return worker.isBusy(); }

    // For the tests, any thread: the worker is inside a check now (a dropped one included).
    bool isCheckRunning() const noexcept { return worker.isRunningJob(); }

    // "AUTO 3/19" on step 3 while the mode is on, else nothing.
    juce::String badgeText() const;

    // Places the bar 8 px below the content area, as wide as it.
    void layoutBar (juce::Rectangle<int> content);

    // Writes the step and states from the session model into the progress file and saves it.
    void saveProgress();

    // The progress file, opened on first use.
    juce::PropertiesFile& progressFile();

    // The status bar (null before the first start) and the completion alert while it is open.
    AutoStatusBar* getBar() const noexcept { return bar.get(); }
    juce::AlertWindow* getCompletionAlert() const noexcept { return completionAlert.get(); }

    static constexpr int barSpace = 64;   // the bar and the gap above it
    static constexpr int barHeight = 56;
    static constexpr int barGap = 8;

private:
    void showGuide (bool evaluate);
    void judgeCurrent (std::function<void (int step, const AutoFlow::Verdict&)> land);
    void recordVerdict (int step, const AutoFlow::Verdict& verdict);
    void openGuide (const AutoFlow::Verdict& verdict, bool confirmed);
    void showSteps();
    void finish();

    Frame& frame;
    bool active = false;
    std::unique_ptr<juce::PropertiesFile> progress;
    std::unique_ptr<AutoStatusBar> bar;

    // Owned here rather than by the framework, so that it goes with the mode and its answer can
    // never reach a mode that no longer exists.
    std::unique_ptr<juce::AlertWindow> completionAlert;

    // Last: it goes first, before anything a landing verdict touches.
    AnalysisWorker worker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoMode)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoMode)
};
