#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

// The capture mode: pictures of the screens of a main component, written without a window, for
// documentation. The program starts it with "--shot DIR [keys]" (Application.cpp) on a main
// component never shown.
//
//   const auto report = ScreenShots (mainComponent).write (folder, { "device", "sweep" });
class ScreenShots
{
public:
    struct Report
    {
        juce::StringArray written; // file names, in the order written
        juce::StringArray errors;  // one message per failure, for the user

        bool succeeded() const noexcept { return errors.isEmpty(); }
    };

    explicit ScreenShots (MainComponent& main) : mc (main) {}

    // Renders one 1440 x 900 PNG per key into the folder (made when missing), named after the key.
    // No keys means every key of the navigation table in table order, then "guide": the AUTO
    // guide's window for each step, as it opens and with its check (GuideShots). Animation is switched off
    // for the rest of the process. "demo" stands for "eq_recommend" and "compare" at the end of the
    // list and writes the demonstration's report as demo-report.pdf (an error when it cannot),
    // "assistant" pictures the sweep screen with the assistant open. A key that is not a plain
    // file name is refused; a key naming no screen pictures the live-EQ screen under its own name.
    // Failures do not stop the other keys; they are listed in the report.
    Report write (const juce::File& folder, const juce::StringArray& keys);

    // Writes the image as a PNG file, replacing what was there; false when it could not.
    static bool writePng (const juce::Image& image, const juce::File& file);

    // Whether a key can become "<key>.png" inside the capture folder and nowhere else.
    static bool isSafeName (const juce::String& key);

private:
    MainComponent& mc;
};
