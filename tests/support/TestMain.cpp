#include "shell/KoreanFonts.h"
#include "tests/support/CrashReport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <dlfcn.h>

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

    // The program, a standalone application, gets JUCE's X error handlers; a test binary does not,
    // and Xlib's default handler ends the process on the harmless BadAtom errors that windows raise
    // on a virtual display without a window manager. Install the same kind of handler.
    void tolerateXErrors()
    {
        using Handler = int (*) (void*, void*);

        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
            if (auto* set = reinterpret_cast<Handler (*) (Handler)> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }
}

int main (int argc, char** argv)
{
    testsupport::installCrashReport();
    testing::InitGoogleTest (&argc, argv);
    keepHeadlessRunsHeadless();
    tolerateXErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    KoreanFonts::installAsDefaults();
    return RUN_ALL_TESTS();
}
