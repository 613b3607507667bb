#pragma once

#include "shell/MainComponent.h"

#include "guide/AutoProgressFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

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

    // Ends every modal window the main component opened (AUTO mode's guide, a question) and delivers
    // what that posts: for a fixture's TearDown, so that a window a failed test left open blocks no
    // later test.
    inline void closeModalWindows()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<juce::TopLevelWindow*> (desktop.getComponent (i)); w != nullptr && w->isCurrentlyModal (false))
                w->exitModalState (0);
        testsupport::runPendingMessages();
    }

    // A fixture for tests of the main component in a window: skipped without a display, settings in
    // a temporary folder, no AUTO progress saved before the test, and no modal window left after it.
    // A derived SetUp returns when the test was skipped or has failed.
    struct MainWindowOnDisplay : viewpictures::OnDisplay
    {
        void SetUp() override
        {
            viewpictures::OnDisplay::SetUp();
            if (IsSkipped() || HasFailure())
                return;

            testsupport::tolerateXErrors();
            testsupport::useTemporarySettingsFolder();
            AutoProgressFile::location().deleteFile();
        }

        void TearDown() override { closeModalWindows(); }
    };
}
