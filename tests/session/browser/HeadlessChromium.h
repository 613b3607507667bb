#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Debian's chromium run headless on a local file, without a shell and without a display (DISPLAY
// is taken out of its environment), sandbox off (the tests may run as root), scroll bars hidden,
// a private profile in a temporary folder and the sRGB colour profile, so pixels keep the colours
// of the page.
namespace headlesschromium
{
    struct Run
    {
        bool started = false;     // the program was found and spawned
        bool finished = false;    // it ended within the hang guard (else it was killed)
        int exitCode = -1;
        std::string out;          // its standard output
        std::string err;          // its standard error, for messages
    };

    // The DOM after loading (--dump-dom).
    Run dumpDom (const juce::File& page);

    // A PNG of the window's first `width` x `height` pixels (--screenshot).
    Run screenshot (const juce::File& page, const juce::File& png, int width, int height);
}
