#include "shell/KoreanFonts.h"
#include "tests/support/CrashReport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
    // A test process started without DISPLAY is a headless run. JUCE would still try ":0.0" and,
    // on a machine where some other Xvfb happens to own that number, put the tests' windows there
    // (and die with it when it goes). A name no X server can have keeps the run headless.
    void keepHeadlessRunsHeadless()
    {
        const char* display = std::getenv ("DISPLAY");

        if (display == nullptr || *display == '\0')
            setenv ("DISPLAY", ":no-display", 1);
    }
}

int main (int argc, char** argv)
{
    testsupport::installCrashReport();
    testing::InitGoogleTest (&argc, argv);
    keepHeadlessRunsHeadless();
    testsupport::tolerateXErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    KoreanFonts::installAsDefaults();
    return RUN_ALL_TESTS();
}
