#pragma once

// For the channel tests that need real windows: opening the editor's window, or editing a name,
// which moves the keyboard focus and so needs the label on screen. Such tests are named
// *OnDisplay*; without a display they are skipped, and ctest runs them under Xvfb
// (setup.WindowedUnitTests), where ZEL_REQUIRE_DISPLAY turns a missing display into a failure.

#include "setup/ChannelEditDialog.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace windowtest
{
    inline bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    inline bool displayRequired() { return std::getenv ("ZEL_REQUIRE_DISPLAY") != nullptr; }

    // For a fixture's SetUp: skips the test where there is no display, or fails it where one was
    // provided and is missing. The caller returns when the test is skipped or has failed.
    inline void skipWithoutDisplay()
    {
        if (hasDisplay())
            return;

        if (displayRequired())
            FAIL() << "no display, though one was provided";

        GTEST_SKIP() << "no display";
    }

    // An editor dialog in the window ChannelEditDialog::show opens, closed with the object.
    class ShownDialog
    {
    public:
        explicit ShownDialog (ChannelCatalogue& catalogue) : window (ChannelEditDialog::show (catalogue)) {}
        ~ShownDialog() { ChannelEditDialog::closeNow (window); }
        ShownDialog (const ShownDialog&) = delete;
        ShownDialog& operator= (const ShownDialog&) = delete;

        ChannelEditDialog& dialog()
        {
            return testsupport::deref (dynamic_cast<ChannelEditDialog*> (testsupport::deref (window.getComponent()).getContentComponent()));
        }

    private:
        juce::Component::SafePointer<juce::DocumentWindow> window;
    };
}
