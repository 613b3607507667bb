#pragma once

#include "guide/flow/AutoFlow.h"
#include "shell/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What AUTO mode's windows and bar share: the colour of a step's state, the secondary buttons'
// look, and how a button of a guide window hands over to the main component.
namespace AutoLook
{
    // Pass, warning, fail and not known (any other value) in the palette's step colours.
    juce::Colour stateColour (AutoFlow::Verdict::State state);

    // A button beside the main action: the secondary fill with bright text.
    void styleSecondaryButton (juce::TextButton& button);

    // Ends the modal state of the dialog window that holds `inside` (which closes and deletes it
    // with its content), then runs the callback, when there is one. The callback runs from the
    // message loop after the window is gone, so it may open another window or change the current
    // step freely, and nothing of the closed window runs after it.
    void closeWindowThen (juce::Component& inside, std::function<void()> callback);

    // JUCE cannot open a window without a display, and a capture without one must never pop one.
    bool canOpenWindows();

    // The background under the guide window and the step list: the screens' own, not the top-level
    // windows' one.
    const juce::Colour windowBackground = Palette::background;
}
