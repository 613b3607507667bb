#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// Debian's chromium run headless on a local file, started without a shell and without a display
// (env takes DISPLAY out of its environment), sandbox off (the tests may run as root), scroll bars
// hidden, a private profile in a temporary folder and the sRGB colour profile, so pixels keep the
// colours of the page.
namespace headlesschromium
{
    struct Run
    {
        std::optional<int> exitCode;   // none: it did not end within the hang guard and was killed
        std::string out;               // its standard output
        std::string err;               // its standard error, for messages

        bool notInstalled() const { return exitCode == 127; }   // env found no chromium
    };

    // The DOM after loading (--dump-dom).
    Run dumpDom (const juce::File& page);

    // A PNG of the window's first `width` x `height` pixels (--screenshot).
    Run screenshot (const juce::File& page, const juce::File& png, int width, int height);

    // The texts of every element named `tag` in a dumped DOM, in order (markup inside removed).
    std::vector<std::string> elementTexts (const std::string& dom, const std::string& tag);
}
