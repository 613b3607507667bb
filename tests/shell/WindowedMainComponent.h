#pragma once

#include "shell/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace shelltest
{
    // The main component in a window on screen, as the program has it: what it opens only for a
    // component the user sees (questions, AUTO mode's windows) opens here.
    struct WindowedMainComponent
    {
        WindowedMainComponent()
        {
            window.setContentNonOwned (&mc, true);
            window.addToDesktop();
            window.setVisible (true);
        }

        ~WindowedMainComponent() { window.clearContentComponent(); }

        MainComponent mc;
        juce::DocumentWindow window { "main", juce::Colours::black, 0, false };
    };
}
