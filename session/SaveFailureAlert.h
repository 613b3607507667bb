#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The alert a refused write raises: a file the installer believes saved and is not must not pass as
// one more line of grey status text. Modal over the window of the component it is shown for, with
// the writer's own message (which names a full disk when that was the cause) and one "확인" button,
// as the program's other alerts are. A component that is not on screen (the capture mode, a
// headless test) raises none, since an alert window needs a display, and only keeps the message.
//
// One alert at a time: a second failure while one is open replaces its text. Message thread only.
class SaveFailureAlert
{
public:
    SaveFailureAlert() = default;
    ~SaveFailureAlert();

    void show (juce::Component& over, const juce::String& message);

    // The open alert, or null once it was answered (or when none could be raised); the message of
    // the last refusal (the framework's alert does not give its text back).
    juce::AlertWindow* get() const noexcept { return alert.get(); }
    const juce::String& message() const noexcept { return shown; }

    static juce::String title();

private:
    std::unique_ptr<juce::AlertWindow> alert;
    juce::String shown;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (SaveFailureAlert)
};
