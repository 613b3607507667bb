#pragma once

// Shared by the shell's widget tests: the process-wide animation switch and reference levels, a
// press on one of the top bar's buttons, reading rendered images, and the program's Korean table.

#include "core/ReferenceLevels.h"
#include "shell/Motion.h"
#include "shell/TopBar.h"
#include "shell/Translations.h"
#include "tests/support/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace shelltest
{
    // The program's Korean table for one test, and whatever was installed before put back afterwards.
    struct ScopedKorean
    {
        ScopedKorean()
        {
            if (auto* current = juce::LocalisedStrings::getCurrentMappings())
                previous = std::make_unique<juce::LocalisedStrings> (*current);
            Translations::installKorean();
        }

        ~ScopedKorean() { juce::LocalisedStrings::setCurrentMappings (previous.release()); }

        ScopedKorean (const ScopedKorean&) = delete;
        ScopedKorean& operator= (const ScopedKorean&) = delete;

        std::unique_ptr<juce::LocalisedStrings> previous;
    };

    // The switch is process-wide; every test leaves it as it found it.
    struct ScopedAnimations
    {
        explicit ScopedAnimations (bool enabled) : previous (Motion::animationsEnabled.load())
        {
            Motion::animationsEnabled = enabled;
        }
        ~ScopedAnimations() { Motion::animationsEnabled = previous; }
        bool previous;
    };

    // The process-wide reference levels' microphone calibration, put back as it was (and saved) when
    // the test ends.
    struct KeptCalibration
    {
        ReferenceLevels& levels = ReferenceLevels::instance();
        const bool calibrated = levels.micCalibrated.load();
        const float offset = levels.micCalOffset.load();

        ~KeptCalibration()
        {
            levels.micCalibrated.store (calibrated);
            levels.micCalOffset.store (offset);
            levels.save();
        }
    };

    // A press in the middle of the top bar's first item of a kind (TopBar::assistantButton, ...), as
    // the user makes it; false when the bar has no such item.
    inline bool pressTopBarItem (TopBar& bar, int kind)
    {
        for (const auto& item : bar.layoutItems())
            if (item.kind == kind)
            {
                bar.mouseDown (testsupport::mouseAt (bar, item.bounds().getCentre().toFloat()));
                return true;
            }
        return false;
    }

    // Pixels anything was drawn on (alpha above 0), in an image cleared to transparent.
    inline int opaquePixels (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    }

    // Whether two images of the same size are the same, pixel for pixel.
    inline bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}
